// main() of every program: parse the host options, open the backend and the
// recorders, switch the machine on, run the program, and finish the host's
// work whatever the ending. Returns the exit code: the program's own, or
// the host's (exit_codes.h: a usage error, a PICTURE that cannot be read, an
// output that cannot be created or written).
#pragma once

#include <filesystem>

#include "platform/startup.h"

namespace host {

// What a program tells the host about itself, for --help and PICTURE.
struct ProgramInfo {
  const char* name;     // "stretch1"
  const char* picture;  // the picture on drive C: that PICTURE stands in for; null: none
  const char* summary;  // what it shows, one line; null: none
  const char* keys;     // what it waits for, one line; null: none
  const char* manual;   // its manual page, "stretch1(6)"; null: none
};

// `shipped_drive_c` is the drive C: that ships with the program, under the
// user's own drive unless --drive C=DIR names another.
int RunHosted(int argc, const char* const* argv, const ProgramInfo& info,
              const platform::Program& program, const std::filesystem::path& shipped_drive_c);

}  // namespace host
