// The timer: wait a number of milliseconds. The wait belongs to the host,
// which keeps the program's clock (virtual when headless, its own in a
// window).
#pragma once

#include <cstdint>

namespace platform {

void Delay(uint16_t ms);

}  // namespace platform
