// Drawing on an IndexedImage for the generated pictures: clipped pixels, rectangles,
// lines, ellipses, text, palette ramps, and a small deterministic random source.
// Everything is integer arithmetic, so the pictures come out the same on every machine.
#pragma once

#include <cstdint>
#include <string_view>

#include "tools/convert/pcx_image.h"

namespace pcxkit {

struct Rgb {
  int r, g, b;  // 0..63, the VGA's range
};

class Canvas {
 public:
  explicit Canvas(IndexedImage& image) : image_(image) {}

  void Plot(int x, int y, int colour);
  void FillRect(int x, int y, int w, int h, int colour);
  void FrameRect(int x, int y, int w, int h, int colour);
  void Line(int x0, int y0, int x1, int y1, int colour);
  // The outline of the ellipse with half-axes rx, ry around (cx, cy).
  void Ellipse(int cx, int cy, int rx, int ry, int colour);
  // Text in the 5x7 font, each font pixel scale x scale; returns the width drawn.
  int Text(int x, int y, std::string_view text, int colour, int scale = 1);
  static int TextWidth(std::string_view text, int scale = 1);
  // Text with a one-pixel shadow down and to the right.
  void ShadowText(int x, int y, std::string_view text, int colour, int shadow, int scale = 1);

  // Colours first..first+count-1 step evenly from `from` to `to`.
  void Ramp(int first, int count, Rgb from, Rgb to);
  void SetColour(int index, Rgb c);

  IndexedImage& image() { return image_; }

 private:
  IndexedImage& image_;
};

// xorshift32: the same numbers on every machine and compiler.
class Random {
 public:
  explicit Random(uint32_t seed) : state_(seed ? seed : 1) {}
  uint32_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }
  // 0..n-1
  int Below(int n) { return static_cast<int>(Next() % static_cast<uint32_t>(n)); }

 private:
  uint32_t state_;
};

// Smooth value noise in 0..255 at (x, y) for a lattice of cell pixels.
int ValueNoise(int x, int y, int cell, uint32_t seed);

// Integer square root, rounded down.
int Isqrt(long long n);

}  // namespace pcxkit
