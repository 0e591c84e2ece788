// The text of a program's -h/--help; --version's and the writing of both
// (a failed write an exit code, not silence) are every tool's
// (command_line.h).
#pragma once

#include <string>

#include "host/command_line.h"
#include "host/launcher.h"

namespace host {

// What the program does, its options, its keys in each backend, its exit
// codes and where it finds drive C:.
std::string ProgramHelp(const ProgramInfo& info);

}  // namespace host
