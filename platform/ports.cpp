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

uint8_t PortIn(uint16_t port) {
  if (port == Dac::kDataPort) return TheMachine().dac.ReadData();
  return 0xFF;
}

}  // namespace platform
