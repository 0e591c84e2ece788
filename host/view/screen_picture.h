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
// Draws again only the cell under the text cursor of `into`, a picture of
// the text screen `screen` drawn before with the cursor the other way, and
// returns that cell's rectangle; an empty one where there is nothing to
// draw (a graphics screen, the cursor outside the screen).
Rect DrawCursor(const platform::Screen& screen, bool cursor_on, Picture& into);

// `picture` at `size` as 8-bit RGB: enlarged by whole factors with
// nearest-neighbour, then brought to `size` with linear filtering.
std::vector<uint8_t> ScalePicture(const Picture& picture, Size size);

}  // namespace host
