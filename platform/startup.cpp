#include "platform/startup.h"

#include "platform/machine.h"
#include "platform/runtime.h"

namespace platform {

int RunProgram(const Program& program) {
  try {
    if (program.zero_globals) program.zero_globals();
    TheMachine().console.Init();
    if (program.library_start_up) program.library_start_up();
    if (program.main_sequence) program.main_sequence();
    TheMachine().console.FlushLine();
    return 0;
  } catch (const ProgramExit& exit) {
    // Text written without a line end is not lost at the end.
    TheMachine().console.FlushLine();
    return exit.code;
  }
}

}  // namespace platform
