// A demo as the run-time starts it: every global of MCGA, of the common
// module and of the program zero, then MCGA's start-up, then the program's
// main sequence.
#include "MCGA/MCGA.h"
#include "demos/scaler.h"

namespace {

void (*g_zero_program_globals)();

void ZeroGlobals() {
  MCGA_ZeroGlobals();
  Scaler_ZeroGlobals();
  if (g_zero_program_globals) g_zero_program_globals();
}

}  // namespace

platform::Program DemoProgram(const Demo& demo) {
  g_zero_program_globals = demo.zero_globals;
  return platform::Program{ZeroGlobals, MCGA_StartUp, demo.main_sequence};
}
