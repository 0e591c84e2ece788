/*
 * Keeps the exit codes and their meanings in one constant table and formats the part of it that
 * concerns one program or tool. A code may have several rows, since its meaning depends on who
 * returns it; the users bits and the pictures field of a row decide whose help shows it. Rows are
 * printed in table order, so moving one moves its help line.
 */
#include "host/exit_codes.h"

#include <iterator>

namespace host {
namespace {

constexpr ExitCodeRow kRows[] = {
    {ExitCode::kOk, kPrograms, "the program's end, also after \"PCX Not Found\"", nullptr,
     ForPictures::kWith},
    {ExitCode::kOk, kPrograms, "the program's end", nullptr, ForPictures::kWithout},
    {ExitCode::kOk, kPcxtool, "the picture was converted, installed, uninstalled or described"},
    {ExitCode::kOk, kScalerFrames, "the run matches the expected file (or --print wrote it)"},
    {ExitCode::kFailure, kScalerFrames, "the run differs from the expected file"},
    {ExitCode::kFailure, kPcxtool, "nothing to uninstall (or it cannot be removed), or no memory"},
    {ExitCode::kRunFailed, kScalerFrames, "the program could not be run, or ran out of time"},
    {ExitCode::kOk, kPrograms, "the program's run-time error (a failed read, no memory, ...)",
     "100, 203, 204, 2 ..."},
    {ExitCode::kBreak, kPrograms, "Ctrl-Break (\"^C\"), SIGINT, SIGTERM, SIGHUP"},
    {ExitCode::kUsage, kPrograms | kPcxtool | kScalerFrames, "a usage error"},
    {ExitCode::kNoInput, kPrograms, "PICTURE cannot be read or converted", nullptr,
     ForPictures::kWith},
    {ExitCode::kNoInput, kPcxtool, "the picture cannot be read or converted (info: not a PCX)"},
    {ExitCode::kNoInput, kScalerFrames, "the key script or the expected file cannot be read"},
    {ExitCode::kCannotCreate, kPrograms, "a capture or recording cannot be created"},
    {ExitCode::kCannotCreate, kPcxtool,
     "the output, or the picture in the drive, cannot be created"},
    {ExitCode::kCannotCreate, kScalerFrames, "no folder for the frames can be made"},
    {ExitCode::kIoError, kPrograms, "writing one fails (a full disk), or writing this text"},
    {ExitCode::kIoError, kPcxtool, "writing the picture or standard output fails"},
    {ExitCode::kIoError, kScalerFrames, "standard output (--print, this text) cannot be written"},
    {ExitCode::kKeysRanOut, kPrograms, "the keyboard script ran out (headless)"},
};

}  // namespace

std::span<const ExitCodeRow> ExitCodeTable() {
  return kRows;
}

std::string ExitCodeHelp(ExitCodeUser user, bool pictures) {
  std::string text = "Exit codes:\n";
  // The kind of row to leave out, so that kAny rows pass either way. Rows of the tools are all
  // kAny, and the flag changes nothing for them.
  const ForPictures other = pictures ? ForPictures::kWithout : ForPictures::kWith;
  for (const ExitCodeRow& row : kRows) {
    if (!(row.users & user) || row.pictures == other) continue;
    std::string code =
        "  " + (row.codes ? std::string(row.codes) : std::to_string(ToInt(row.code)));
    // Meanings start at column 12: "  0" is padded from 3 characters to 12. A longer text such as
    // "  100, 203, 204, 2 ..." has 22 and gets two spaces after it, so its meaning starts further
    // right.
    code.resize(code.size() < 12 ? 12 : code.size() + 2, ' ');
    text += code + row.meaning + "\n";
  }
  return text;
}

}  // namespace host
