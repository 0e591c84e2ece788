// paced: 100 frames in mode 13h, each followed by a 20 ms timer wait, then
// the end. Every frame stands its wait, longer than a refresh.
#include "MCGA/MCGA.h"
#include "platform/program.h"
#include "platform/timer.h"

namespace {

void MainSequence() {
  Gmode();
  for (uint16_t Frame = 1; Frame <= 100; ++Frame) {
    PutPixel(static_cast<int16_t>(Frame), 0, static_cast<uint8_t>(Frame), VGA);
    platform::Delay(20);
  }
}

}  // namespace

SCALER_PROGRAM("paced", nullptr, MainSequence);
