// Mode 13h as one sixel image, exactly: the 256 colour registers are the
// DAC's colours and every pixel of the image is one of the screen's,
// scaled by nearest pixel. (A general image encoder has to find a palette
// and may miss some of the 256 colours; this one has the screen's own.)
#pragma once

#include <string>

#include "platform/screen.h"

namespace host {

// Appends DCS ... ST: the screen at `width` x `height` pixels.
void AppendSixelImage(const platform::Screen& screen, int width, int height, std::string& out);

// A register's component as sixel's percentage, and as a terminal reads
// it back into 8 bits.
constexpr int SixelPercent(int v8) {
  return (v8 * 100 + 127) / 255;
}

}  // namespace host
