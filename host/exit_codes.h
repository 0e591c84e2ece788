// The exit codes of the programs and of the tools (pcxtool, scaler-frames),
// named once in tools/convert/error.h, their meanings here. --help lists them from this table;
// the manual pages and the README list the same (a test holds them to it).
// The program's own codes (its end, its run-time errors) are the program's;
// the host adds the rest, in the meanings of BSD's sysexits where one fits.
#pragma once

#include <span>
#include <string>

#include "tools/convert/error.h"

namespace host {

using scaler::ExitCode;
using scaler::ToInt;

// Who returns a code, for the help of each.
enum ExitCodeUser : unsigned {
  kPrograms = 1,
  kPcxtool = 2,
  kScalerFrames = 4,
};

// Which programs a row of kPrograms is for: a program that opens a picture
// (a PICTURE argument, "PCX Not Found") has rows that others have not.
enum class ForPictures { kAny, kWith, kWithout };

struct ExitCodeRow {
  ExitCode code;
  unsigned users;  // ExitCodeUser bits
  const char* meaning;
  const char* codes = nullptr;  // shown instead of `code`: the program's own
  ForPictures pictures = ForPictures::kAny;
};

// In the order --help lists them.
std::span<const ExitCodeRow> ExitCodeTable();

// "Exit codes:" and one line for each of `user`'s, within 80 columns; for
// a program, those of one that opens a picture or of one that does not.
std::string ExitCodeHelp(ExitCodeUser user, bool pictures = true);

}  // namespace host
