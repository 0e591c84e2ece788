// How a program declares itself to the run-time: its name, the function
// that sets its own global variables to zero, and its main sequence. One of
// its files says, at namespace scope,
//
//   SCALER_PROGRAM("plasma", ZeroGlobals, MainSequence);
//
// and its main() (main/program_main.h) runs it on the emulated PC: every
// global zero (MCGA's, then the program's), the console and keyboard made
// ready, MCGA's start-up, then the main sequence. The exit code is the one
// the program ends with (platform/runtime.h), 0 when the main sequence
// returns.
#pragma once

namespace platform {

struct ProgramDeclaration {
  const char* name;        // for messages and --help
  void (*zero_globals)();  // null when the program has no globals of its own
  void (*main_sequence)();
};

// The running program's declaration: SCALER_PROGRAM defines it. Named so
// that a program linked without one fails with a message that says what
// is missing ("undefined reference to platform::kDeclaredBy_SCALER_PROGRAM").
extern const ProgramDeclaration kDeclaredBy_SCALER_PROGRAM;

}  // namespace platform

#define SCALER_PROGRAM(NAME, ZERO_GLOBALS, MAIN_SEQUENCE)                     \
  const ::platform::ProgramDeclaration platform::kDeclaredBy_SCALER_PROGRAM { \
    NAME, ZERO_GLOBALS, MAIN_SEQUENCE                                         \
  }
