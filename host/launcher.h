// main() of every program: parse the host options, open the backend and the
// recorders, switch the machine on, run the program, and finish the host's
// work whatever the ending. Returns the exit code: the program's own, 64
// for a usage error, 73 when a capture cannot be created, 74 when the host
// fails to write.
#pragma once

#include <filesystem>

#include "platform/startup.h"

namespace host {

int RunHosted(int argc, const char* const* argv, const char* name, const platform::Program& program,
              const std::filesystem::path& default_drive_c);

}  // namespace host
