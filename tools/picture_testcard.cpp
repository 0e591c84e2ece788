// gen3.pcx, for stretch1's full, half and quarter size: a test card whose gratings,
// checkerboards and one-pixel lines show what sampling every n-th pixel keeps.
#include "tools/canvas.h"
#include "tools/pictures.h"

namespace pcxkit {
namespace {

enum : int {
  kBlack = 0,
  kBackground = 1,
  kLightGrey = 2,
  kYellow = 3,
  kCyan = 4,
  kGreen = 5,
  kMagenta = 6,
  kRed = 7,
  kBlue = 8,
  kShadow = 9,
  kPanel = 10,
  kGreys = 16,    // 64 greys, black to light grey
  kWarm = 80,     // 30 steps, deep red to yellow
  kCool = 112,    // 30 steps, navy to cyan
  kHues = 192,    // 60 hues around the colour circle
  kBorder = 252,  // the one-pixel frame
  kGrid = 253,
  kCircle = 254,
  kCross = 255,
};

Rgb Hue(int h) {  // h in 0..59
  const int sector = h / 10, f = (h % 10) * 63 / 10;
  switch (sector) {
    case 0:
      return {63, f, 0};
    case 1:
      return {63 - f, 63, 0};
    case 2:
      return {0, 63, f};
    case 3:
      return {0, 63 - f, 63};
    case 4:
      return {f, 0, 63};
    default:
      return {63, 0, 63 - f};
  }
}

void SetPalette(Canvas& c) {
  c.SetColour(kBackground, {6, 8, 14});
  c.SetColour(kLightGrey, {50, 50, 48});
  c.SetColour(kYellow, {52, 50, 6});
  c.SetColour(kCyan, {6, 48, 50});
  c.SetColour(kGreen, {8, 46, 8});
  c.SetColour(kMagenta, {46, 8, 46});
  c.SetColour(kRed, {48, 6, 6});
  c.SetColour(kBlue, {6, 8, 48});
  c.SetColour(kShadow, {1, 1, 4});
  c.SetColour(kPanel, {2, 3, 8});
  c.Ramp(kGreys, 64, {0, 0, 0}, {54, 54, 54});
  c.Ramp(kWarm, 15, {24, 0, 2}, {63, 24, 0});
  c.Ramp(kWarm + 15, 15, {63, 27, 0}, {63, 60, 8});
  c.Ramp(kCool, 15, {0, 2, 22}, {0, 28, 50});
  c.Ramp(kCool + 15, 15, {0, 30, 52}, {16, 60, 63});
  for (int h = 0; h < 60; ++h) c.SetColour(kHues + h, Hue(h));
  c.SetColour(kBorder, {63, 63, 0});
  c.SetColour(kGrid, {20, 36, 44});
  c.SetColour(kCircle, {63, 36, 0});
  c.SetColour(kCross, {63, 0, 16});
}

void Grid(Canvas& c) {
  c.FillRect(0, 0, kWidth, kHeight, kBackground);
  for (int x = 20; x < kWidth; x += 20) c.FillRect(x, 0, 1, kHeight, kGrid);
  for (int y = 20; y < kHeight; y += 20) c.FillRect(0, y, kWidth, 1, kGrid);
}

// One coloured cell in each corner, so that a flipped or shifted picture is plain.
void Corners(Canvas& c) {
  const struct {
    int x, y, colour;
    const char* label;
  } corners[] = {
      {1, 1, kRed, "1"}, {300, 1, kGreen, "2"}, {1, 180, kBlue, "3"}, {300, 180, kYellow, "4"}};
  for (const auto& k : corners) {
    c.FillRect(k.x + 1, k.y + 1, 17, 17, k.colour);
    c.Text(k.x + 7, k.y + 6, k.label, kBlack);
  }
}

// Arrows at the middle of each edge, pointing at the border.
void EdgeArrows(Canvas& c) {
  for (int i = 0; i < 6; ++i) {
    c.FillRect(160 - i, 2 + i, 2 * i + 1, 1, kBorder);
    c.FillRect(160 - i, 197 - i, 2 * i + 1, 1, kBorder);
    c.FillRect(2 + i, 100 - i, 1, 2 * i + 1, kBorder);
    c.FillRect(317 - i, 100 - i, 1, 2 * i + 1, kBorder);
  }
}

void ColourBars(Canvas& c) {
  const int bars[] = {kLightGrey, kYellow, kCyan, kGreen, kMagenta, kRed, kBlue, kBlack};
  for (int i = 0; i < 8; ++i) c.FillRect(40 + 30 * i, 60, 30, 30, bars[i]);
}

void Ramps(Canvas& c) {
  for (int i = 0; i < 64; ++i) c.FillRect(32 + 4 * i, 90, 4, 10, kGreys + i);
  for (int i = 0; i < 60; ++i) c.FillRect(40 + 4 * i, 100, 4, 10, kHues + i);
  for (int i = 0; i < 30; ++i) {
    c.FillRect(21, 40 + 4 * i, 18, 4, kWarm + i);
    c.FillRect(281, 40 + 4 * i, 18, 4, kCool + 29 - i);
  }
}

// Vertical gratings of 1, 2, 3 and 4 pixels, then checkerboards of 1, 2, 4 and 8.
void Gratings(Canvas& c) {
  for (int k = 0; k < 4; ++k) {
    const int w = k + 1, x0 = 40 + 60 * k;
    for (int x = 0; x < 60; ++x) c.FillRect(x0 + x, 110, 1, 20, (x / w) % 2 ? kBlack : kLightGrey);
  }
  for (int k = 0; k < 4; ++k) {
    const int s = 1 << k, x0 = 40 + 60 * k;
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 60; ++x) c.Plot(x0 + x, 130 + y, (x / s + y / s) % 2 ? kBlack : kYellow);
  }
}

void Labels(Canvas& c) {
  c.FillRect(61, 21, 199, 39, kPanel);
  const char* title = "GEN3.PCX";
  c.ShadowText(160 - Canvas::TextWidth(title, 3) / 2, 26, title, kYellow, kShadow, 3);
  const char* sub = "STRETCH1 TEST CARD";
  c.Text(160 - Canvas::TextWidth(sub) / 2, 50, sub, kCyan);

  c.FillRect(41, 151, 239, 29, kPanel);
  const char* size = "320x200  256 COLOURS";
  c.ShadowText(160 - Canvas::TextWidth(size) / 2, 155, size, kLightGrey, kShadow);
  const char* steps = "1/1  1/2  1/4";
  c.ShadowText(160 - Canvas::TextWidth(steps, 1) / 2, 167, steps, kCircle, kShadow);
}

// A circle that is round on a 4:3 screen (its pixels are 1.2 times as high as wide).
void Circle(Canvas& c) {
  c.Ellipse(160, 100, 96, 80, kCircle);
  c.Ellipse(160, 100, 95, 79, kCircle);
  c.FillRect(150, 100, 21, 1, kCross);
  c.FillRect(160, 92, 1, 17, kCross);
}

}  // namespace

IndexedImage MakeTestCard() {
  IndexedImage image;
  Canvas c(image);
  SetPalette(c);
  Grid(c);
  Corners(c);
  Ramps(c);
  ColourBars(c);
  Gratings(c);
  Circle(c);
  Labels(c);
  EdgeArrows(c);
  c.FrameRect(0, 0, kWidth, kHeight, kBorder);
  return image;
}

}  // namespace pcxkit
