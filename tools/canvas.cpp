/*
 * Draws shapes and text into an indexed image, sets its palette, and supplies noise and square
 * roots in integer arithmetic. Shapes and text all end in Plot, the one place that writes pixels
 * and clips, so coordinates may lie partly or wholly outside the picture. Palette components come
 * in as 6-bit values and are widened in SetColour. The noise and root functions keep no state, so
 * equal arguments give equal results.
 */
#include "tools/canvas.h"

#include <cstdlib>

#include "tools/font5x7.h"

namespace pcxkit {

void Canvas::Plot(int x, int y, int colour) {
  if (x >= 0 && x < kWidth && y >= 0 && y < kHeight) image_.at(x, y) = static_cast<uint8_t>(colour);
}

void Canvas::FillRect(int x, int y, int w, int h, int colour) {
  for (int j = y; j < y + h; ++j)
    for (int i = x; i < x + w; ++i) Plot(i, j, colour);
}

void Canvas::FrameRect(int x, int y, int w, int h, int colour) {
  FillRect(x, y, w, 1, colour);
  FillRect(x, y + h - 1, w, 1, colour);
  FillRect(x, y, 1, h, colour);
  FillRect(x + w - 1, y, 1, h, colour);
}

void Canvas::Line(int x0, int y0, int x1, int y1, int colour) {
  const int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
  const int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
  int err = dx + dy;
  for (;;) {
    Plot(x0, y0, colour);
    if (x0 == x1 && y0 == y1) break;
    // Taken before either step, so the y test does not see an err already changed by the x step.
    // From (0,0) to (3,1) the loop plots (0,0), (1,0), (2,1), (3,1).
    const int e2 = 2 * err;
    if (e2 >= dy) err += dy, x0 += sx;
    if (e2 <= dx) err += dx, y0 += sy;
  }
}

namespace {

// Half-width of an ellipse at row offset dy.
int HalfWidth(int rx, int ry, int dy) {
  const long long r2 = static_cast<long long>(ry) * ry;
  // With rx 10, ry 5 and dy 3 this is the root of 100 * 16 / 25 = 64, so 8.
  return Isqrt(static_cast<long long>(rx) * rx * (r2 - static_cast<long long>(dy) * dy) / r2);
}

}  // namespace

void Canvas::Ellipse(int cx, int cy, int rx, int ry, int colour) {
  for (int dy = -ry; dy <= ry; ++dy) {
    const int w = HalfWidth(rx, ry, dy);
    Plot(cx - w, cy + dy, colour);
    Plot(cx + w, cy + dy, colour);
  }
  // Stepping by row leaves gaps where the outline runs nearly flat, at top and bottom; stepping by
  // column closes them.
  for (int dx = -rx; dx <= rx; ++dx) {
    const int h = HalfWidth(ry, rx, dx);
    Plot(cx + dx, cy - h, colour);
    Plot(cx + dx, cy + h, colour);
  }
}

int Canvas::TextWidth(std::string_view text, int scale) {
  // The blank column after the last glyph is not counted.
  return text.empty() ? 0 : (static_cast<int>(text.size()) * kGlyphAdvance - 1) * scale;
}

int Canvas::Text(int x, int y, std::string_view text, int colour, int scale) {
  int pen = x;
  for (char c : text) {
    const auto& rows = Glyph(c);
    for (int row = 0; row < kGlyphHeight; ++row)
      for (int col = 0; col < kGlyphWidth; ++col)
        if (rows[row] & (0x10 >> col))
          FillRect(pen + col * scale, y + row * scale, scale, scale, colour);
    pen += kGlyphAdvance * scale;
  }
  return TextWidth(text, scale);
}

void Canvas::ShadowText(int x, int y, std::string_view text, int colour, int shadow, int scale) {
  // The shadow goes first so that the text covers it where they overlap.
  Text(x + 1, y + 1, text, shadow, scale);
  Text(x, y, text, colour, scale);
}

void Canvas::SetColour(int index, Rgb c) {
  image_.SetColour(index, From6Bit(c.r), From6Bit(c.g), From6Bit(c.b));
}

void Canvas::Ramp(int first, int count, Rgb from, Rgb to) {
  for (int i = 0; i < count; ++i) {
    // Dividing by count - 1 makes the last entry exactly `to`: 0 to 63 in four steps gives 0, 21,
    // 42, 63. A single entry gets `from`.
    const int d = count > 1 ? count - 1 : 1;
    SetColour(first + i, {from.r + (to.r - from.r) * i / d, from.g + (to.g - from.g) * i / d,
                          from.b + (to.b - from.b) * i / d});
  }
}

namespace {

int LatticeValue(int x, int y, uint32_t seed) {
  uint32_t h =
      seed ^ (static_cast<uint32_t>(x) * 0x9E3779B1u) ^ (static_cast<uint32_t>(y) * 0x85EBCA77u);
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  h *= 0x297A2D39u;
  h ^= h >> 15;
  return static_cast<int>(h & 0xFF);
}

// Smoothstep weight of t in 0..cell, scaled to 0..4096.
int Smooth(int t, int cell) {
  const long long c = cell;
  return static_cast<int>(4096LL * t * t * (3 * c - 2 * t) / (c * c * c));
}

// Rounds down, where plain division rounds towards zero: -1 / 8 gives -1 here. This keeps the
// offset within a cell non-negative left of and above the origin.
int FloorDiv(int a, int b) {
  return a >= 0 ? a / b : -((-a + b - 1) / b);
}

}  // namespace

int ValueNoise(int x, int y, int cell, uint32_t seed) {
  const int gx = FloorDiv(x, cell), gy = FloorDiv(y, cell);
  const int wx = Smooth(x - gx * cell, cell), wy = Smooth(y - gy * cell, cell);
  const int a = LatticeValue(gx, gy, seed), b = LatticeValue(gx + 1, gy, seed);
  const int c = LatticeValue(gx, gy + 1, seed), d = LatticeValue(gx + 1, gy + 1, seed);
  const int top = a * 4096 + (b - a) * wx;
  const int bottom = c * 4096 + (d - c) * wx;
  // Both weights are scaled by 4096, hence the shift by 24; the product can exceed 32 bits.
  return static_cast<int>(
      (static_cast<long long>(top) * 4096 + static_cast<long long>(bottom - top) * wy) >> 24);
}

int Isqrt(long long n) {
  if (n <= 0) return 0;
  long long r = 0;
  // The largest power of four in a signed 64-bit value; the root is then found one binary digit
  // per pass, with n keeping the remainder. For 10, bit starts at 4 and r goes 4, then 3.
  long long bit = 1LL << 62;
  while (bit > n) bit >>= 2;
  while (bit != 0) {
    if (n >= r + bit) {
      n -= r + bit;
      r = (r >> 1) + bit;
    } else {
      r >>= 1;
    }
    bit >>= 2;
  }
  return static_cast<int>(r);
}

}  // namespace pcxkit
