// I/O ports of the running machine: the DAC's ports 3C7h, 3C8h and 3C9h,
// and the VGA's input status 3DAh (read only, vga.h), whose read is a sample
// point of the host's. A write to any other port is ignored, a read returns
// FFh.
#pragma once

#include <cstdint>

namespace platform {

void PortOut(uint16_t port, uint8_t value);
uint8_t PortIn(uint16_t port);

}  // namespace platform
