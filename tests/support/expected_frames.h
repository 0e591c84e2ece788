// What a frame must show, worked out from the picture alone: the texture
// fetch and the scaled draw as the programs describe them, for comparing
// with captured frames.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "tests/support/images.h"

namespace testing_support {

// The byte the texture holds at (200 i + j - 201) mod 65536, 0 past it.
inline uint8_t Fetch(const Picture& p, uint32_t i, uint32_t j) {
  const uint32_t offset = (200 * i + j - 201) & 0xFFFF;
  if (offset >= 64000) return 0;
  return p.pixels[(offset % 200) * 320 + offset / 200];
}

// Draws the picture reduced into `screen` (64000 bytes) as the programs do.
inline void ModelDraw(std::vector<uint8_t>& screen, const Picture& p, int xscale, int yscale,
                      int xstep, int ystep, int midx, int midy) {
  for (int y = 1; y <= yscale; ++y) {
    for (int x = 1; x <= xscale; ++x) {
      const int16_t col = static_cast<int16_t>(x + midx);
      const int16_t row = static_cast<int16_t>(y + midy);
      if (row < 0 || row > 199) continue;
      const uint32_t offset = static_cast<uint32_t>(320 * row + col) & 0xFFFF;
      if (offset >= 64000) continue;
      screen[offset] = Fetch(p, static_cast<uint32_t>(xstep * x) & 0xFFFF,
                             static_cast<uint32_t>(ystep * y) & 0xFFFF);
    }
  }
}

// The PNG palette of a DAC that holds `six_bit` components.
inline std::array<uint8_t, 768> Shown(const std::array<uint8_t, 768>& six_bit) {
  std::array<uint8_t, 768> out{};
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<uint8_t>((six_bit[i] << 2) | (six_bit[i] >> 4));
  return out;
}

// The picture's palette as the loader keeps it: each component >> 2.
inline std::array<uint8_t, 768> SixBit(const Picture& p) {
  std::array<uint8_t, 768> out{};
  for (size_t i = 0; i < out.size(); ++i) out[i] = p.palette[i] >> 2;
  return out;
}

}  // namespace testing_support
