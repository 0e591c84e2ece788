// The video BIOS's interrupt 10h, function 00h (set video mode), for the two
// modes the machine has. Mode 13h clears the 64 KiB at A000h and loads the
// standard VGA palette; mode 3 fills the text page with blanks in light grey
// on black and puts the cursor at the top left. Other functions and modes
// are ignored.
#pragma once

#include <cstdint>

namespace platform {

void Int10h(uint16_t ax);

}  // namespace platform
