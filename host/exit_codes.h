// The exit codes of the programs and of the tools (pcxtool, scaler-frames),
// named once here with what each means. --help lists them from this table;
// the manual pages and the README list the same (a test holds them to it).
// The program's own codes (its end, its run-time errors) are the program's;
// the host adds the rest, in the meanings of BSD's sysexits where one fits.
#pragma once

#include <span>
#include <string>

namespace host {

enum class ExitCode : int {
  kOk = 0,             // the program's end; the tool did what it was asked
  kFailure = 1,        // pcxtool failed; scaler-frames: the run differs
  kRunFailed = 2,      // scaler-frames: the program could not be run
  kUsage = 64,         // a bad option or argument, or no screen to show it on
  kNoInput = 66,       // an input (a PICTURE) cannot be read or converted
  kCannotCreate = 73,  // an output (a capture, a recording) cannot be created
  kIoError = 74,       // writing an output fails (a full disk, a closed pipe)
  kKeysRanOut = 124,   // headless: the keyboard script ran out
  kCannotExec = 127,   // a program that could not be started, as a shell says
  kBreak = 255,        // Ctrl-Break, SIGINT, SIGTERM, SIGHUP
};

constexpr int ToInt(ExitCode code) {
  return static_cast<int>(code);
}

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
