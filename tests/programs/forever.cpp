// forever: a line, one frame, then a loop that never calls the PC again.
#include "MCGA/MCGA.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/program.h"

namespace {

volatile uint32_t Turns;

void MainSequence() {
  platform::WriteLn("A loop that never ends");
  Gmode();
  PutPixel(160, 100, 15, VGA);
  platform::KeyPressed();  // the frame is shown
  for (;;) Turns = Turns + 1;
}

}  // namespace

SCALER_PROGRAM("forever", nullptr, MainSequence);
