// retrace: 100 frames in mode 13h, each shown at the next vertical retrace
// by the VGA's input status, then the end.
#include "MCGA/MCGA.h"
#include "platform/ports.h"
#include "platform/program.h"

namespace {

void WaitRetrace() {
  while (platform::PortIn(0x3DA) & 8) {
  }
  while (!(platform::PortIn(0x3DA) & 8)) {
  }
}

void MainSequence() {
  Gmode();
  for (uint16_t Frame = 1; Frame <= 100; ++Frame) {
    PutPixel(static_cast<int16_t>(Frame), 0, static_cast<uint8_t>(Frame), VGA);
    WaitRetrace();
  }
}

}  // namespace

SCALER_PROGRAM("retrace", nullptr, MainSequence);
