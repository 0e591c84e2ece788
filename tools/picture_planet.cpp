// vornix1.pcx, for stretch3's centred zoom with its fade-in from white: a banded,
// ringed planet in the middle of a starfield, a nebula and a star chart's grid, in
// deep colours so that the fade has far to go.
#include <algorithm>
#include <cmath>

#include "tools/canvas.h"
#include "tools/pictures.h"

namespace pcxkit {
namespace {

enum : int {
  kSpace = 0,
  kBorder = 1,
  kTitle = 2,
  kShadow = 3,
  kGridDot = 4,
  kStars = 5,  // 8 star colours
  kLabel = 13,
  kNebula = 16,   // 32: faint to bright
  kHalo = 48,     // 8: the atmosphere's glow, inner to outer
  kRing = 80,     // 32: inner to outer edge of the rings
  kMoon = 112,    // 16: dark to lit
  kPlanet = 192,  // 4 bands of 16 levels, dark to lit
};

constexpr int kCx = 160, kCy = 100;
constexpr int kRx = 60, kRy = 50;  // round on a 4:3 screen

void SetPalette(Canvas& c) {
  c.SetColour(kSpace, {0, 0, 3});
  c.SetColour(kBorder, {63, 34, 0});
  c.SetColour(kTitle, {28, 58, 54});
  c.SetColour(kShadow, {0, 0, 8});
  c.SetColour(kGridDot, {8, 14, 28});
  const Rgb stars[] = {{60, 54, 28}, {34, 44, 63}, {63, 40, 14}, {56, 18, 12},
                       {18, 58, 58}, {63, 34, 48}, {18, 18, 30}, {32, 32, 44}};
  for (int i = 0; i < 8; ++i) c.SetColour(kStars + i, stars[i]);
  c.SetColour(kLabel, {63, 46, 18});
  c.Ramp(kNebula, 12, {1, 0, 6}, {14, 3, 24});
  c.Ramp(kNebula + 12, 10, {15, 4, 26}, {32, 10, 40});
  c.Ramp(kNebula + 22, 10, {30, 12, 42}, {14, 34, 46});
  c.Ramp(kHalo, 8, {20, 40, 63}, {2, 4, 16});
  c.Ramp(kRing, 16, {22, 16, 8}, {56, 44, 22});
  c.Ramp(kRing + 16, 16, {52, 38, 18}, {30, 20, 10});
  c.Ramp(kMoon, 16, {3, 4, 8}, {40, 44, 52});
  const Rgb bands[] = {{56, 36, 12}, {50, 20, 8}, {58, 48, 26}, {34, 18, 10}};
  for (int b = 0; b < 4; ++b) {
    const Rgb& lit = bands[b];
    c.Ramp(kPlanet + 16 * b, 16, {lit.r / 12, lit.g / 12, lit.b / 12 + 1}, lit);
  }
}

void Nebula(Canvas& c) {
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const int n =
          (4 * ValueNoise(x, y, 64, 11) + 2 * ValueNoise(x, y, 24, 12) + ValueNoise(x, y, 9, 13)) /
          7;
      // Strongest along a band from the top right to the bottom left.
      const int band = std::abs((x + 2 * y) - 330) / 3;
      const int level = std::clamp((n - 110 - band) * 32 / 90, 0, 31);
      c.Plot(x, y, level > 0 ? kNebula + level : kSpace);
    }
}

void StarChartGrid(Canvas& c) {
  for (int x = 40; x < kWidth; x += 40)
    for (int y = 1; y < kHeight; y += 3) c.Plot(x, y, kGridDot);
  for (int y = 20; y < kHeight; y += 40)
    for (int x = 1; x < kWidth; x += 3) c.Plot(x, y, kGridDot);
}

void Stars(Canvas& c, Random& rnd) {
  for (int i = 0; i < 260; ++i) {
    const int x = rnd.Below(kWidth), y = rnd.Below(kHeight);
    c.Plot(x, y, kStars + (i % 5 == 0 ? rnd.Below(6) : 6 + rnd.Below(2)));
  }
  for (int i = 0; i < 14; ++i) {
    const int x = 4 + rnd.Below(kWidth - 8), y = 4 + rnd.Below(kHeight - 8);
    const int colour = kStars + rnd.Below(6), arm = 1 + rnd.Below(3);
    c.FillRect(x - arm, y, 2 * arm + 1, 1, colour);
    c.FillRect(x, y - arm, 1, 2 * arm + 1, colour);
  }
}

// Brightness 0..1 of a sphere's surface at (u, v) on the unit disc, lit from the upper left.
double Light(double u, double v) {
  const double z = std::sqrt(std::max(0.0, 1.0 - u * u - v * v));
  return std::max(0.0, (-0.55 * u - 0.45 * v + 0.70 * z) / 1.0);
}

// Distance from the centre in units of the rings' inner edge, and whether the point
// lies on the half of the rings in front of the planet. The rings are tilted.
struct RingPoint {
  double r;
  bool front;
};

RingPoint OnRing(int x, int y) {
  const double dx = x - kCx, dy = (y - kCy) - 0.18 * (x - kCx);
  return {std::sqrt(dx * dx + (dy / 0.24) * (dy / 0.24)) / 78.0, dy > 0};
}

// The ring's colour at r, or -1 where the rings have a gap.
int RingColour(double r) {
  if (r < 1.0 || r >= 1.45 || (r > 1.21 && r < 1.25)) return -1;
  return kRing + std::min(31, static_cast<int>((r - 1.0) / 0.45 * 32));
}

void Planet(Canvas& c) {
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const double u = double(x - kCx) / kRx, v = double(y - kCy) / kRy;
      const double d = std::sqrt(u * u + v * v);
      const RingPoint ring = OnRing(x, y);
      const int ring_colour = RingColour(ring.r);
      if (ring_colour >= 0 && (ring.front || d > 1.0)) {
        c.Plot(x, y, ring_colour);
      } else if (d <= 1.0) {
        const int wobble = (ValueNoise(x, y, 14, 21) - 128) / 12;
        const int band = ((y - kCy) * 3 + wobble + 300) / 19 % 4;
        const int level = std::min(15, static_cast<int>(Light(u, v) * 17.0));
        c.Plot(x, y, kPlanet + 16 * band + level);
      } else if (d < 1.1) {
        c.Plot(x, y, kHalo + static_cast<int>((d - 1.0) / 0.1 * 8));
      }
    }
}

void Moon(Canvas& c) {
  const int cx = 270, cy = 150, rx = 22, ry = 18;
  for (int y = cy - ry; y <= cy + ry; ++y)
    for (int x = cx - rx; x <= cx + rx; ++x) {
      const double u = double(x - cx) / rx, v = double(y - cy) / ry;
      if (u * u + v * v > 1.0) continue;
      int level = std::min(15, static_cast<int>(Light(u, v) * 17.0));
      const struct { int x, y, r; } craters[] = {{-8, -6, 5}, {6, 3, 4}, {-3, 8, 3}, {9, -8, 3}};
      for (const auto& k : craters) {
        const int ex = x - (cx + k.x), ey = (y - (cy + k.y)) * 6 / 5;
        if (ex * ex + ey * ey <= k.r * k.r) level = std::max(0, level - 4);
      }
      c.Plot(x, y, kMoon + level);
    }
}

void Labels(Canvas& c) {
  c.ShadowText(6, 6, "VORNIX1.PCX", kTitle, kShadow, 2);
  c.ShadowText(6, kHeight - 12, "320x200  STRETCH3", kLabel, kShadow);
}

}  // namespace

IndexedImage MakePlanet() {
  IndexedImage image;
  Canvas c(image);
  Random rnd(0x7012A1u);
  SetPalette(c);
  Nebula(c);
  StarChartGrid(c);
  Stars(c, rnd);
  Planet(c);
  Moon(c);
  Labels(c);
  c.FrameRect(0, 0, kWidth, kHeight, kBorder);
  return image;
}

}  // namespace pcxkit
