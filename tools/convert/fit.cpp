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

// Source pixels and weights that make up each destination pixel along one axis.
std::vector<ScreenFitter::Taps> ScreenFitter::AxisTaps(double start, double length, int source_size,
                                                       int count) {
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

double ScaleNeeded(int width, int height, FitMode mode) {
  const Placement p = PlaceOnScreen(width, height, mode);
  return std::min(1.0, std::max(p.dw / p.sw, p.dh / p.sh));
}

void ScreenFitter::Begin(const DecodedSize& size) {
  // Placed as the declared picture, in the decoded one's pixels.
  p_ = PlaceOnScreen(size.declared_width, size.declared_height, mode_);
  p_.sx *= size.scale_x, p_.sw *= size.scale_x;
  p_.sy *= size.scale_y, p_.sh *= size.scale_y;
  source_width_ = size.width;
  xs_ = AxisTaps(p_.sx, p_.sw, size.width, p_.dw);
  ys_ = AxisTaps(p_.sy, p_.sh, size.height, p_.dh);
  row_.assign(static_cast<size_t>(p_.dw) * 3, 0.0f);
  sums_.assign(static_cast<size_t>(p_.dh) * p_.dw * 3, 0.0f);
  first_user_ = 0;
}

// Each source row that the vertical taps use: a horizontal pass to
// premultiplied linear red, green and blue (over black, the colour itself),
// added at once into every screen row that takes it.
void ScreenFitter::Row(int y, const uint8_t* in) {
  const int row_lo = ys_.front().first;
  const int row_hi = ys_.back().first + static_cast<int>(ys_.back().weights.size());
  if (y < row_lo || y >= row_hi) return;
  // The taps' first rows only grow down the screen, so the screen rows using row y
  // begin at `first_user_` and end before the first whose taps begin below y.
  const auto end = [this](int d) { return ys_[d].first + static_cast<int>(ys_[d].weights.size()); };
  while (first_user_ < p_.dh && end(first_user_) <= y) ++first_user_;
  const auto& linear = ToLinear();
  std::fill(row_.begin(), row_.end(), 0.0f);
  for (int x = 0; x < p_.dw; ++x) {
    const Taps& t = xs_[x];
    for (size_t k = 0; k < t.weights.size(); ++k) {
      const uint8_t* px = in + (t.first + k) * 4;
      const float w = t.weights[k] * (px[3] / 255.0f);
      for (int ch = 0; ch < 3; ++ch) row_[3 * x + ch] += w * linear[px[ch]];
    }
  }
  for (int d = first_user_; d < p_.dh && ys_[d].first <= y; ++d) {
    if (y >= end(d)) continue;
    const float w = ys_[d].weights[static_cast<size_t>(y - ys_[d].first)];
    float* sum = sums_.data() + static_cast<size_t>(d) * p_.dw * 3;
    for (size_t i = 0; i < row_.size(); ++i) sum[i] += w * row_[i];
  }
}

RgbaImage ScreenFitter::Screen() const {
  RgbaImage screen{kWidth, kHeight, std::vector<uint8_t>(kPixelCount * 4, 0)};
  for (size_t i = 3; i < screen.rgba.size(); i += 4) screen.rgba[i] = 255;
  for (int y = 0; y < p_.dh; ++y) {
    uint8_t* out = screen.rgba.data() + (static_cast<size_t>(p_.dy + y) * kWidth + p_.dx) * 4;
    const float* sum = sums_.data() + static_cast<size_t>(y) * p_.dw * 3;
    for (int x = 0; x < p_.dw; ++x)
      for (int ch = 0; ch < 3; ++ch) out[4 * x + ch] = ToSrgb(sum[3 * x + ch]);
  }
  return screen;
}

RgbaImage FitToScreen(const RgbaImage& source, FitMode mode) {
  ScreenFitter fitter(mode);
  fitter.Begin({source.width, source.height, source.width, source.height, 1.0, 1.0});
  for (int y = 0; y < source.height; ++y)
    fitter.Row(y, source.rgba.data() + static_cast<size_t>(y) * source.width * 4);
  return fitter.Screen();
}

}  // namespace pcxkit
