#include "host/terminal/sixel.h"

#include <array>
#include <vector>

#include "host/frames.h"

namespace host {
namespace {

constexpr int kWidth = 320, kHeight = 200;

// A run of `count` equal sixels.
void AppendRun(char sixel, int count, std::string& out) {
  if (count > 3) {
    out += '!';
    out += std::to_string(count);
    out += sixel;
  } else {
    out.append(static_cast<size_t>(count), sixel);
  }
}

}  // namespace

void AppendSixelImage(const platform::Screen& screen, int width, int height, std::string& out) {
  // P2 = 1: pixels no colour sets keep what is under them (there are none).
  out += "\x1bP0;1;0q\"1;1;";
  out += std::to_string(width) + ";" + std::to_string(height);
  const std::array<uint8_t, 768> palette = Palette8(screen);
  for (int n = 0; n < 256; ++n) {
    out += '#';
    out += std::to_string(n);
    out += ";2";
    for (int k = 0; k < 3; ++k) {
      out += ';';
      out += std::to_string(SixelPercent(palette[static_cast<size_t>(3 * n + k)]));
    }
  }
  std::vector<int> from_x(static_cast<size_t>(width));
  for (int x = 0; x < width; ++x) from_x[static_cast<size_t>(x)] = x * kWidth / width;
  // Per band of six rows: the bits each colour sets in each column.
  std::vector<uint8_t> bits(static_cast<size_t>(256 * width), 0);
  std::array<bool, 256> used{};
  std::vector<int> colours;
  for (int top = 0; top < height; top += 6) {
    colours.clear();
    for (int r = 0; r < 6 && top + r < height; ++r) {
      const uint8_t* row =
          &screen.pixels[static_cast<size_t>((top + r) * kHeight / height) * kWidth];
      for (int x = 0; x < width; ++x) {
        const uint8_t c = row[from_x[static_cast<size_t>(x)]];
        bits[static_cast<size_t>(c * width + x)] |= static_cast<uint8_t>(1 << r);
        if (!used[c]) {
          used[c] = true;
          colours.push_back(c);
        }
      }
    }
    for (size_t i = 0; i < colours.size(); ++i) {
      const int c = colours[i];
      uint8_t* line = &bits[static_cast<size_t>(c * width)];
      out += '#';
      out += std::to_string(c);
      // The columns up to the last this colour sets, in runs.
      int end = width;
      while (end > 0 && line[end - 1] == 0) --end;
      int x = 0;
      while (x < end) {
        const uint8_t b = line[x];
        int n = 1;
        while (x + n < end && line[x + n] == b) ++n;
        AppendRun(static_cast<char>('?' + b), n, out);
        x += n;
      }
      std::fill(line, line + width, 0);
      used[static_cast<size_t>(c)] = false;
      if (i + 1 < colours.size())
        out += '$';  // back to the band's start, for the next colour
      else if (top + 6 < height)
        out += '-';  // the next band
    }
  }
  out += "\x1b\\";
}

}  // namespace host
