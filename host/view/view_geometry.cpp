/*
 * Does the integer arithmetic that fits a picture into windows, letterboxes and screenshots. A
 * shape counts only as a ratio, so {4, 3} and a size in pixels serve alike. DefaultScale searches
 * by calling WindowSize, and no function keeps state between calls.
 */
#include "host/view/view_geometry.h"

#include <algorithm>

#include "platform/vga.h"

namespace host {
namespace {

// Rounds up, for a non-negative `a` and a positive `b`: 1280 over 720 gives 2.
int CeilDiv(int a, int b) {
  return (a + b - 1) / b;
}

// The whole factor for one direction, within the largest texture.
int Factor(int picture, int shown, int max_texture) {
  // For 320 shown at 1000 the factor is 4; a texture limit of 1024 lowers it to 1024 / 320 = 3.
  int factor = std::max(1, CeilDiv(shown, picture));
  if (max_texture > 0) factor = std::max(1, std::min(factor, max_texture / picture));
  return factor;
}

}  // namespace

Size ShownShape(Size picture, bool aspect) {
  return aspect ? Size{4, 3} : picture;
}

Size WindowSize(int scale, bool aspect) {
  const Size shape = ShownShape({platform::kScreenWidth, platform::kScreenHeight}, aspect);
  return {scale * platform::kScreenWidth,
          scale * platform::kScreenWidth * shape.height / shape.width};
}

int DefaultScale(Size usable, bool aspect) {
  constexpr int kLargest = 16;
  int scale = 1;
  // With 1920x1080 usable at 4:3, scale 3 (960x720) fits, but 4 is 960 high, above 85% of 1080, so
  // the result is 3.
  while (scale < kLargest) {
    const Size next = WindowSize(scale + 1, aspect);
    if (next.width * 100 > usable.width * 85 || next.height * 100 > usable.height * 85) break;
    ++scale;
  }
  return scale;
}

Rect Letterbox(Size output, Size shape) {
  Rect r;
  // Wider than the shape: full height, bars left and right.
  if (static_cast<long>(output.width) * shape.height >
      static_cast<long>(output.height) * shape.width) {
    // Doubling both sides and adding the divisor's half rounds to nearest: 4:3 in 1000x500 gives
    // 4003 / 6 = 667 wide, with x at 166.
    r.height = output.height;
    r.width = static_cast<int>((static_cast<long>(output.height) * shape.width * 2 + shape.height) /
                               (2 * shape.height));
  } else {
    r.width = output.width;
    r.height = static_cast<int>((static_cast<long>(output.width) * shape.height * 2 + shape.width) /
                                (2 * shape.width));
  }
  r.x = (output.width - r.width) / 2;
  r.y = (output.height - r.height) / 2;
  return r;
}

Size PrescaleFactors(Size picture, Size shown, Size max_texture) {
  return {Factor(picture.width, shown.width, max_texture.width),
          Factor(picture.height, shown.height, max_texture.height)};
}

Size ScreenshotSize(Size picture, bool aspect) {
  // A width of 320 becomes 1280, and 720 becomes 1440, which at 4:3 is 1080 high.
  const int width = picture.width * CeilDiv(1280, picture.width);
  const Size shape = ShownShape(picture, aspect);
  return {width, width * shape.height / shape.width};
}

}  // namespace host
