/*
 * Passes the program's waits on to the machine's host.
 */
#include "platform/timer.h"

#include "platform/machine.h"

namespace platform {

void Delay(uint16_t ms) {
  TheMachine().host->Delay(ms);
}

}  // namespace platform
