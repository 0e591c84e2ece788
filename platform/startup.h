// The run-time's start-up order and the program's end: the program's and
// its libraries' global variables set to zero, the console and keyboard made
// ready, the libraries' own start-up, then the main sequence. The exit code
// is the one the program ended with, 0 when the main sequence returns.
#pragma once

namespace platform {

struct Program {
  void (*zero_globals)() = nullptr;
  void (*library_start_up)() = nullptr;
  void (*main_sequence)() = nullptr;
};

int RunProgram(const Program& program);

}  // namespace platform
