/*
 * Switches the emulated display between its two modes: the mode's memory is refilled, then the set
 * is counted and the cursor sent home. Any other request returns before the machine is changed.
 */
#include "platform/video_bios.h"

#include <cstring>

#include "platform/machine.h"

namespace platform {

void Int10h(uint16_t ax) {
  if ((ax >> 8) != 0x00) return;  // only function 00h, set video mode
  Machine& m = TheMachine();
  // Bit 7 is dropped, so 0093h selects mode 13h just as 0013h does.
  const uint8_t mode = ax & 0x7F;
  if (mode == kMode13h) {
    m.vga.mode = kMode13h;
    std::memset(m.memory.Ptr(kGraphicsSegment, 0), 0, 0x10000);
    m.dac.LoadStandardPalette();
  } else if (mode == kMode3) {
    m.vga.mode = kMode3;
    uint8_t* text = m.memory.Ptr(kTextSegment, 0);
    for (int i = 0; i < 0x8000; i += 2) {
      text[i] = ' ';
      text[i + 1] = 0x07;
    }
  } else {
    return;
  }
  ++m.vga.mode_sets;
  m.console.Home();
}

}  // namespace platform
