// Decodes a PNG (libpng), JPEG (libjpeg) or GIF (giflib, first frame) held in memory into
// 8-bit RGBA, telling the format by its first bytes.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace pcxkit {

struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;  // row-major, 4 bytes a pixel, alpha not premultiplied
};

// Pictures beyond this many pixels are refused rather than decoded.
inline constexpr long long kMaxSourcePixels = 100'000'000;
inline constexpr int kMaxSourceSide = 30'000;

// Throws Error with a short reason ("not a PNG, JPEG or GIF image", "truncated PNG data").
RgbaImage DecodeImage(std::span<const uint8_t> bytes);

}  // namespace pcxkit
