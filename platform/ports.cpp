/*
 * Routes the program's port reads and writes to the emulated DAC and the VGA's input status. A
 * status read asks the host for the time, and InputStatusAt derives the bits from it.
 * NextRetraceChange relies on the same division of a refresh into lines, so the two have to change
 * together.
 */
#include "platform/ports.h"

#include "platform/machine.h"

namespace platform {

void PortOut(uint16_t port, uint8_t value) {
  Dac& dac = TheMachine().dac;
  switch (port) {
    case Dac::kWriteIndexPort:
      dac.SelectWrite(value);
      break;
    case Dac::kReadIndexPort:
      dac.SelectRead(value);
      break;
    case Dac::kDataPort:
      dac.WriteData(value);
      break;
    default:
      break;
  }
}

uint8_t InputStatusAt(DisplayTime t) {
  // The line of the frame the display is on, 0 the retrace's first.
  const uint64_t line = t.ticks % t.refresh * kFrameLines / t.refresh;
  uint8_t status = 0;
  if (line < kRetraceLines) status |= kStatusRetrace;
  if (line < kBlankLinesAfter || line >= kFrameLines - kBlankLinesBefore) status |= kStatusBlank;
  return status;
}

uint64_t NextRetraceChange(DisplayTime t) {
  // The retrace ends at the first tick of line kRetraceLines.
  const uint64_t start = t.ticks - t.ticks % t.refresh;
  const uint64_t end = start + (kRetraceLines * t.refresh + kFrameLines - 1) / kFrameLines;
  return t.ticks < end ? end : start + t.refresh;
}

uint8_t PortIn(uint16_t port) {
  Machine& machine = TheMachine();
  switch (port) {
    case Dac::kDataPort:
      return machine.dac.ReadData();
    case kInputStatusPort: {
      const DisplayTime t = machine.host->BeforeStatusRead();
      if (t.refresh > 0) return InputStatusAt(t);
      // Flipping at each read ends a loop that waits for either state within two reads.
      machine.vga.retrace = !machine.vga.retrace;
      return machine.vga.retrace ? kStatusRetrace | kStatusBlank : 0;
    }
    default:
      return 0xFF;
  }
}

}  // namespace platform
