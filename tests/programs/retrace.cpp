// retrace: frames in mode 13h until a key, each shown at the next vertical
// retrace by the VGA's input status.
#include "MCGA/MCGA.h"
#include "platform/keyboard.h"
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
  uint16_t Frame = 0;
  do {
    Frame = static_cast<uint16_t>(Frame + 1);
    PutPixel(static_cast<int16_t>(Frame % 320), 0, static_cast<uint8_t>(Frame), VGA);
    WaitRetrace();
  } while (!platform::KeyPressed());
  platform::ReadKey();
}

}  // namespace

SCALER_PROGRAM("retrace", nullptr, MainSequence);
