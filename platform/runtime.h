// The programs' run-time: program end with an exit code, and the error
// termination, which writes "Runtime error N at SSSS:OOOO." and ends the
// program with exit code N.
//
// Ending the program throws ProgramExit, so that it unwinds from any depth
// to the host, which then finishes its own work (files closed, terminal
// restored). Nothing between the program and the host catches it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/source_location.h"

namespace platform {

struct ProgramExit {
  int code;
};

[[noreturn]] void Halt(int code);
[[noreturn]] void RunError(uint16_t code, Where where = Where::current());

// "Runtime error 100 at 0ABC:002F." for an error raised at `where`: the
// place is a stable code address made from the source position.
std::string RunErrorMessage(uint16_t code, Where where);

}  // namespace platform
