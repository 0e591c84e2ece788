// I/O ports of the running machine. Only the DAC's ports 3C7h, 3C8h and 3C9h
// do anything; a write to any other port is ignored, a read returns FFh.
#pragma once

#include <cstdint>

namespace platform {

void PortOut(uint16_t port, uint8_t value);
uint8_t PortIn(uint16_t port);

}  // namespace platform
