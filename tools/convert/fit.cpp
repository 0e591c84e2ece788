#include "tools/convert/fit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "tools/convert/pcx_image.h"

namespace pcxkit {
namespace {

constexpr double kPixelAspect = 1.2;                                 // height / width of a pixel
constexpr double kScreenAspect = kWidth / (kHeight * kPixelAspect);  // 4:3

// Source pixels and weights that make up one destination pixel along one axis.
struct Taps {
  int first = 0;
  std::vector<float> weights;
};

std::vector<Taps> AxisTaps(double start, double length, int source_size, int count) {
  std::vector<Taps> taps(count);
  const double scale = length / count;
  for (int i = 0; i < count; ++i) {
    std::vector<std::pair<int, double>> parts;
    if (scale > 1.0) {  // area average over [lo, hi)
      const double lo = start + i * scale, hi = lo + scale;
      for (int j = static_cast<int>(std::floor(lo)); j < hi; ++j)
        parts.emplace_back(j, std::min<double>(hi, j + 1) - std::max<double>(lo, j));
    } else {  // bilinear between the two nearest pixel centres
      const double centre = start + (i + 0.5) * scale - 0.5;
      const int j = static_cast<int>(std::floor(centre));
      const double f = centre - j;
      parts = {{j, 1.0 - f}, {j + 1, f}};
    }
    // Clamp to the picture; clamped taps merge into the edge pixel.
    int lo = source_size, hi = -1;
    for (auto& [j, w] : parts) {
      j = std::clamp(j, 0, source_size - 1);
      lo = std::min(lo, j), hi = std::max(hi, j);
    }
    double total = 0;
    for (const auto& part : parts) total += part.second;
    taps[i].first = lo;
    taps[i].weights.assign(hi - lo + 1, 0.0f);
    for (const auto& [j, w] : parts) taps[i].weights[j - lo] += static_cast<float>(w / total);
  }
  return taps;
}

const std::array<float, 256>& ToLinear() {
  static const std::array<float, 256> table = [] {
    std::array<float, 256> t{};
    for (int i = 0; i < 256; ++i) {
      const double v = i / 255.0;
      t[i] = static_cast<float>(v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
    }
    return t;
  }();
  return table;
}

uint8_t ToSrgb(float linear) {
  const double v = std::clamp<double>(linear, 0.0, 1.0);
  const double s = v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
  return static_cast<uint8_t>(std::lround(s * 255.0));
}

}  // namespace

Placement PlaceOnScreen(int width, int height, FitMode mode) {
  const double aspect = static_cast<double>(width) / height;
  Placement p{0, 0, static_cast<double>(width), static_cast<double>(height), 0, 0, kWidth, kHeight};
  if (mode == FitMode::kFit) {
    if (aspect >= kScreenAspect)
      p.dh = std::clamp(static_cast<int>(std::lround(kWidth / aspect / kPixelAspect)), 1, kHeight);
    else
      p.dw = std::clamp(static_cast<int>(std::lround(kHeight * kPixelAspect * aspect)), 1, kWidth);
    p.dx = (kWidth - p.dw) / 2;
    p.dy = (kHeight - p.dh) / 2;
  } else if (mode == FitMode::kFill) {
    if (aspect > kScreenAspect) {
      p.sw = height * kScreenAspect;
      p.sx = (width - p.sw) / 2;
    } else {
      p.sh = width / kScreenAspect;
      p.sy = (height - p.sh) / 2;
    }
  }
  return p;
}

RgbaImage FitToScreen(const RgbaImage& source, FitMode mode) {
  const Placement p = PlaceOnScreen(source.width, source.height, mode);
  const auto& linear = ToLinear();
  const std::vector<Taps> xs = AxisTaps(p.sx, p.sw, source.width, p.dw);
  const std::vector<Taps> ys = AxisTaps(p.sy, p.sh, source.height, p.dh);

  // Each source row that the vertical taps use, once: a horizontal pass to premultiplied
  // linear red, green and blue (over black, the colour itself), added at once into every
  // screen row that takes it. Only one source row is held, never a whole column of them.
  std::vector<float> row(static_cast<size_t>(p.dw) * 3);
  std::vector<float> sums(static_cast<size_t>(p.dh) * p.dw * 3, 0.0f);
  const int row_lo = ys.front().first;
  const int row_hi = ys.back().first + static_cast<int>(ys.back().weights.size());
  // The taps' first rows only grow down the screen, so the screen rows using row y
  // begin at `first_user` and end before the first whose taps begin below y.
  const auto end = [&ys](int d) { return ys[d].first + static_cast<int>(ys[d].weights.size()); };
  int first_user = 0;
  for (int y = row_lo; y < row_hi; ++y) {
    while (first_user < p.dh && end(first_user) <= y) ++first_user;
    const uint8_t* in = source.rgba.data() + static_cast<size_t>(y) * source.width * 4;
    std::fill(row.begin(), row.end(), 0.0f);
    for (int x = 0; x < p.dw; ++x) {
      const Taps& t = xs[x];
      for (size_t k = 0; k < t.weights.size(); ++k) {
        const uint8_t* px = in + (t.first + k) * 4;
        const float w = t.weights[k] * (px[3] / 255.0f);
        for (int ch = 0; ch < 3; ++ch) row[3 * x + ch] += w * linear[px[ch]];
      }
    }
    for (int d = first_user; d < p.dh && ys[d].first <= y; ++d) {
      if (y >= end(d)) continue;
      const float w = ys[d].weights[static_cast<size_t>(y - ys[d].first)];
      float* sum = sums.data() + static_cast<size_t>(d) * p.dw * 3;
      for (size_t i = 0; i < row.size(); ++i) sum[i] += w * row[i];
    }
  }

  RgbaImage screen{kWidth, kHeight, std::vector<uint8_t>(kPixelCount * 4, 0)};
  for (size_t i = 3; i < screen.rgba.size(); i += 4) screen.rgba[i] = 255;
  for (int y = 0; y < p.dh; ++y) {
    uint8_t* out = screen.rgba.data() + (static_cast<size_t>(p.dy + y) * kWidth + p.dx) * 4;
    const float* sum = sums.data() + static_cast<size_t>(y) * p.dw * 3;
    for (int x = 0; x < p.dw; ++x)
      for (int ch = 0; ch < 3; ++ch) out[4 * x + ch] = ToSrgb(sum[3 * x + ch]);
  }
  return screen;
}

}  // namespace pcxkit
