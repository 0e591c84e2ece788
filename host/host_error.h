// A failure of the host itself (a file it cannot write, a display it cannot
// open), as opposed to anything the program does. The launcher reports it
// in one line and ends with ExitCode::kIoError (exit_codes.h).
#pragma once

#include <stdexcept>

namespace host {

struct HostError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace host
