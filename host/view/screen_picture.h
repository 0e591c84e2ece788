// The screen as the window shows it: 32-bit pixels (0xAARRGGBB), 320x200 in
// mode 13h in the DAC's colours, 720x400 in text mode in the console font
// with the cursor when it is on; and the same picture scaled in software as
// the window scales it, for screenshots.
#pragma once

#include <cstdint>
#include <vector>

#include "host/view/view_geometry.h"
#include "platform/screen.h"

namespace host {

struct Picture {
  Size size;
  std::vector<uint32_t> pixels;  // row-major, 0xFFRRGGBB
};

void DrawPicture(const platform::Screen& screen, bool cursor_on, Picture& into);

// `picture` at `size` as 8-bit RGB: enlarged by whole factors with
// nearest-neighbour, then brought to `size` with linear filtering.
std::vector<uint8_t> ScalePicture(const Picture& picture, Size size);

}  // namespace host
