// The texts of -h/--help and --version, and writing them so that a failed
// write (a full device, a closed pipe) is an exit code, not silence.
#pragma once

#include <string>

#include "host/launcher.h"

namespace host {

// What the program does, its options, its keys in each backend, its exit
// codes and where it finds drive C:.
std::string ProgramHelp(const ProgramInfo& info);

// Name, version and licence.
std::string ProgramVersion(const std::string& name);

// Writes `text` to standard output and flushes it: kOk, or kIoError with a line on
// standard error naming why.
int WriteStandardOutput(const std::string& name, const std::string& text);

}  // namespace host
