// The picture the demos show: 320x200 palette indices, row-major, and 256 colours of
// 8-bit red, green and blue. The demos keep the top 6 bits of each component.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pcxkit {

inline constexpr int kWidth = 320;
inline constexpr int kHeight = 200;
inline constexpr size_t kPixelCount = 64000;
inline constexpr size_t kHeaderSize = 128;
inline constexpr size_t kPaletteSize = 768;
inline constexpr uint8_t kPaletteMarker = 12;
// The demos read the whole file into one block of at most this many bytes.
inline constexpr size_t kMaxFileSize = 65535;

struct IndexedImage {
  std::vector<uint8_t> pixels = std::vector<uint8_t>(kPixelCount);
  std::array<uint8_t, kPaletteSize> palette{};

  uint8_t& at(int x, int y) { return pixels[static_cast<size_t>(y) * kWidth + x]; }
  uint8_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * kWidth + x]; }
  void SetColour(int index, uint8_t r, uint8_t g, uint8_t b) {
    palette[3 * index] = r;
    palette[3 * index + 1] = g;
    palette[3 * index + 2] = b;
  }
  bool operator==(const IndexedImage&) const = default;
};

// An 8-bit component whose top 6 bits are v (0..63), with the low bits filled so that
// viewers of the full 8-bit palette show the same colour as the VGA does.
constexpr uint8_t From6Bit(int v) {
  return static_cast<uint8_t>((v << 2) | (v >> 4));
}

}  // namespace pcxkit
