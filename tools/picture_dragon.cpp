// s_dragon.pcx, for stretch2's stepped zoom: a Heighway dragon curve over a striped
// sun, two mountain ranges and a perspective grid. The sky's bands and the grid's
// lines show the strips of reduced copies plainly.
#include <algorithm>
#include <array>
#include <initializer_list>
#include <vector>

#include "tools/canvas.h"
#include "tools/pictures.h"

namespace pcxkit {
namespace {

enum : int {
  kBorder = 1,
  kTitle = 2,
  kShadow = 3,
  kLabel = 4,
  kStar = 5,
  kFarRidge = 6,
  kNearRidge = 7,
  kFar = 16,      // 32: far range, lit top to dark foot
  kNear = 48,     // 32: near range
  kDragon = 80,   // 32: along the curve
  kSun = 112,     // 32: top to bottom of the sun
  kGround = 144,  // 32: horizon glow to dark foreground
  kLines = 176,   // 16: grid lines, far to near
  kSky = 192,     // 64: zenith to horizon
};

constexpr int kHorizon = 130;

void SetPalette(Canvas& c) {
  c.SetColour(kBorder, {0, 63, 63});
  c.SetColour(kTitle, {63, 50, 16});
  c.SetColour(kShadow, {8, 0, 12});
  c.SetColour(kLabel, {20, 56, 63});
  c.SetColour(kStar, {48, 44, 60});
  c.SetColour(kFarRidge, {63, 28, 52});
  c.SetColour(kNearRidge, {16, 48, 56});
  c.Ramp(kFar, 32, {30, 10, 40}, {10, 3, 20});
  c.Ramp(kNear, 32, {8, 14, 26}, {2, 3, 8});
  c.Ramp(kDragon, 16, {10, 63, 20}, {40, 63, 0});
  c.Ramp(kDragon + 16, 16, {42, 62, 0}, {63, 40, 0});
  c.Ramp(kSun, 32, {63, 60, 12}, {63, 8, 40});
  c.Ramp(kGround, 32, {24, 4, 34}, {3, 0, 8});
  c.Ramp(kLines, 16, {24, 4, 36}, {63, 20, 63});
  c.Ramp(kSky, 24, {1, 0, 10}, {18, 4, 32});
  c.Ramp(kSky + 24, 24, {19, 4, 32}, {50, 12, 34});
  c.Ramp(kSky + 48, 16, {52, 14, 32}, {63, 40, 12});
}

void Sky(Canvas& c, Random& rnd) {
  for (int y = 0; y < kHorizon; ++y) c.FillRect(0, y, kWidth, 1, kSky + y * 64 / kHorizon);
  for (int i = 0; i < 70; ++i) {
    const int x = rnd.Below(kWidth), y = rnd.Below(70);
    c.Plot(x, y, kStar);
  }
}

// A synthwave sun: rows shaded top to bottom, its lower half cut by widening gaps.
void Sun(Canvas& c) {
  const int cx = 148, cy = 92, rx = 56, ry = 47;
  for (int dy = -ry; dy <= ry && cy + dy < kHorizon; ++dy) {
    const int d = dy + ry / 4;
    if (d > 0 && d % 9 < 1 + d / 9) continue;
    const int w = Isqrt(static_cast<long long>(rx) * rx * (ry * ry - dy * dy) / (ry * ry));
    c.FillRect(cx - w, cy + dy, 2 * w + 1, 1, kSun + (dy + ry) * 32 / (2 * ry + 1));
  }
}

// A mountain range's ridge: its peaks (centre, half-width, height) roughened by
// midpoint displacement over 513 points, of which the first 320 are used.
struct Peak {
  int centre, half_width, height;
};

std::vector<int> Ridge(Random& rnd, int base, std::initializer_list<Peak> peaks, int roughness) {
  std::vector<int> h(513, 0);
  for (int step = 256, a = roughness; step > 1; step /= 2, a = std::max(1, a * 2 / 3)) {
    for (int i = step / 2; i < 512; i += step)
      h[i] = (h[i - step / 2] + h[i + step / 2]) / 2 + rnd.Below(2 * a + 1) - a;
  }
  for (int x = 0; x < 513; ++x) {
    h[x] = base - h[x];
    for (const Peak& p : peaks) {
      const int d = x - p.centre;
      const int w2 = p.half_width * p.half_width;
      if (d * d < w2) h[x] -= p.height * (w2 - d * d) / w2;
    }
  }
  return h;
}

void Mountains(Canvas& c, const std::vector<int>& ridge, int first, int ridge_colour) {
  for (int x = 0; x < kWidth; ++x) {
    const int top = std::clamp(ridge[x], 0, kHorizon - 1);
    for (int y = top + 1; y < kHorizon; ++y) {
      // Lit from the left: a slope facing left is brighter.
      const int slope = std::clamp(ridge[x] - ridge[std::max(0, x - 5)], -6, 6);
      c.Plot(x, y, first + std::clamp((y - top) / 2 + 8 - slope, 0, 31));
    }
    c.Plot(x, top, ridge_colour);
  }
}

void Ground(Canvas& c) {
  const int depth = kHeight - kHorizon;
  for (int y = kHorizon; y < kHeight; ++y)
    c.FillRect(0, y, kWidth, 1, kGround + (y - kHorizon) * 32 / depth);
  for (int k = 1; kHorizon + k * k < kHeight; ++k)
    c.FillRect(0, kHorizon + k * k, kWidth, 1, kLines + std::min(15, 2 * k));
  for (int i = -12; i <= 12; ++i)
    for (int y = kHorizon + 1; y < kHeight; ++y)
      c.Plot(160 + i * 64 * (y - kHorizon) / depth, y, kLines + (y - kHorizon) * 16 / depth);
}

// The Heighway dragon of 2^order segments, each `step` pixels, centred on (cx, cy).
void Dragon(Canvas& c, int order, int step, int cx, int cy) {
  const int segments = 1 << order;
  std::vector<std::array<int, 2>> points{{0, 0}};
  const int dx[] = {0, 1, 0, -1}, dy[] = {1, 0, -1, 0};
  int dir = 0;
  for (int n = 1; n <= segments; ++n) {
    const auto [x, y] = points.back();
    points.push_back({x + dx[dir], y + dy[dir]});
    dir = (dir + ((((n & -n) << 1) & n) ? 3 : 1)) % 4;  // the paper-folding sequence
  }
  int minx = 0, maxx = 0, miny = 0, maxy = 0;
  for (const auto& [x, y] : points) {
    minx = std::min(minx, x), maxx = std::max(maxx, x);
    miny = std::min(miny, y), maxy = std::max(maxy, y);
  }
  const int ox = cx - (minx + maxx) * step / 2, oy = cy - (miny + maxy) * step / 2;
  for (int n = 0; n < segments; ++n) {
    const auto [x0, y0] = points[n];
    const auto [x1, y1] = points[n + 1];
    c.Line(ox + x0 * step, oy + y0 * step, ox + x1 * step, oy + y1 * step,
           kDragon + n * 32 / segments);
  }
}

void Labels(Canvas& c) {
  c.ShadowText(6, 6, "S_DRAGON.PCX", kTitle, kShadow, 2);
  const char* size = "320x200  STRETCH2";
  c.ShadowText(kWidth - 6 - Canvas::TextWidth(size), kHeight - 12, size, kLabel, kShadow);
}

}  // namespace

IndexedImage MakeDragonLandscape() {
  IndexedImage image;
  Canvas c(image);
  Random rnd(0x5D7A64u);
  SetPalette(c);
  Sky(c, rnd);
  Sun(c);
  Dragon(c, 10, 3, 236, 54);
  Mountains(c, Ridge(rnd, 122, {{30, 90, 52}, {262, 110, 46}}, 8), kFar, kFarRidge);
  Mountains(c, Ridge(rnd, 128, {{80, 60, 14}, {200, 70, 12}, {320, 50, 20}}, 3), kNear, kNearRidge);
  Ground(c);
  Labels(c);
  c.FrameRect(0, 0, kWidth, kHeight, kBorder);
  return image;
}

}  // namespace pcxkit
