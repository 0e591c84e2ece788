#include "tools/convert/pcx_writer.h"

#include <algorithm>
#include <numeric>

namespace pcxkit {
namespace {

constexpr int kMaxRun = 63;

void Put16(std::array<uint8_t, kHeaderSize>& h, int offset, int value) {
  h[offset] = static_cast<uint8_t>(value & 0xFF);
  h[offset + 1] = static_cast<uint8_t>(value >> 8);
}

// Calls emit(value, count) for each run of one line as the encoder writes it.
template <typename Emit>
void ForEachRun(std::span<const uint8_t> line, Emit emit) {
  size_t i = 0;
  while (i < line.size()) {
    const uint8_t value = line[i];
    int count = 1;
    while (i + count < line.size() && count < kMaxRun && line[i + count] == value) ++count;
    emit(value, count);
    i += count;
  }
}

}  // namespace

std::array<uint8_t, kHeaderSize> MakeHeader() {
  std::array<uint8_t, kHeaderSize> h{};
  h[0] = 10;  // manufacturer: ZSoft
  h[1] = 5;   // version 3.0, with a 256-colour palette at the end
  h[2] = 1;   // run-length encoding
  h[3] = 8;   // bits per pixel
  Put16(h, 4, 0);
  Put16(h, 6, 0);
  Put16(h, 8, kWidth - 1);
  Put16(h, 10, kHeight - 1);
  Put16(h, 12, kWidth);  // resolution: the screen's, as paint programs of the time wrote it
  Put16(h, 14, kHeight);
  h[65] = 1;  // planes
  Put16(h, 66, kWidth);
  Put16(h, 68, 1);  // palette type: colour
  Put16(h, 70, kWidth);
  Put16(h, 72, kHeight);
  return h;
}

void EncodeLine(std::span<const uint8_t> line, std::vector<uint8_t>& out) {
  ForEachRun(line, [&out](uint8_t value, int count) {
    if (count == 1 && value < 0xC0) {
      out.push_back(value);
    } else {
      out.push_back(static_cast<uint8_t>(0xC0 | count));
      out.push_back(value);
    }
  });
}

std::vector<uint8_t> EncodePcx(const IndexedImage& image) {
  std::vector<uint8_t> out;
  out.reserve(kHeaderSize + kPixelCount + 1 + kPaletteSize);
  const auto header = MakeHeader();
  out.insert(out.end(), header.begin(), header.end());
  const std::span<const uint8_t> pixels(image.pixels);
  for (int y = 0; y < kHeight; ++y) EncodeLine(pixels.subspan(y * kWidth, kWidth), out);
  out.push_back(kPaletteMarker);
  out.insert(out.end(), image.palette.begin(), image.palette.end());
  return out;
}

void OrderPaletteForRle(IndexedImage& image) {
  std::array<long, 256> lone{};
  std::array<long, 256> used{};
  const std::span<const uint8_t> pixels(image.pixels);
  for (int y = 0; y < kHeight; ++y) {
    ForEachRun(pixels.subspan(y * kWidth, kWidth), [&](uint8_t value, int count) {
      if (count == 1) ++lone[value];
      used[value] += count;
    });
  }
  std::array<int, 256> order;  // order[new index] = old index
  std::iota(order.begin(), order.end(), 0);
  // Colour 0 stays: the background the programs clear the screen to.
  std::stable_sort(order.begin() + 1, order.end(), [&](int a, int b) {
    if ((used[a] > 0) != (used[b] > 0)) return used[a] > 0;
    if (lone[a] != lone[b]) return lone[a] > lone[b];
    return used[a] > used[b];
  });
  std::array<uint8_t, 256> new_index{};
  std::array<uint8_t, kPaletteSize> palette{};
  for (int n = 0; n < 256; ++n) {
    new_index[order[n]] = static_cast<uint8_t>(n);
    std::copy_n(image.palette.begin() + 3 * order[n], 3, palette.begin() + 3 * n);
  }
  image.palette = palette;
  for (auto& p : image.pixels) p = new_index[p];
}

}  // namespace pcxkit
