/*
 * Checks how a picture of any shape is brought to the 320x200 screen, in two steps. The first test
 * compares the computed rectangles alone, without pixels. The second builds small pictures with
 * Filled, runs them through FitToScreen and reads single pixels back with At, where the expected
 * colours follow from the same geometry.
 */
#include "tools/convert/fit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

namespace {

using pcxkit::FitMode;

TEST(Fit, KeepsTheSourceShapeOnA4To3Screen) {
  // The 320x200 screen is shown at 4:3, so its pixels are taller than wide. A 1600x900 source at
  // full width needs 200 * (4/3) / (16/9) = 150 rows, which leaves 25 above. For 320x200 it is
  // 166.7, rounded to 167, with (200 - 167) / 2 = 16 above. Filling from 1600x900 keeps 900 * 4/3
  // = 1200 columns and cuts 200 from each side.
  const struct {
    const char* what;
    int w, h;
    FitMode mode;
    // The part of the source that is used comes first, then where it lands on the screen.
    pcxkit::Placement want;
  } cases[] = {
      {"4:3 fills the screen", 640, 480, FitMode::kFit, {0, 0, 640, 480, 0, 0, 320, 200}},
      {"16:9 gets bars above and below",
       1600,
       900,
       FitMode::kFit,
       {0, 0, 1600, 900, 0, 25, 320, 150}},
      {"320x200 of square pixels is wider than 4:3",
       320,
       200,
       FitMode::kFit,
       {0, 0, 320, 200, 0, 16, 320, 167}},
      {"3:4 gets bars left and right", 300, 400, FitMode::kFit, {0, 0, 300, 400, 70, 0, 180, 200}},
      {"a sliver still covers a pixel", 10000, 1, FitMode::kFit, {0, 0, 10000, 1, 0, 99, 320, 1}},
      {"fill crops a wide source's sides",
       1600,
       900,
       FitMode::kFill,
       {200, 0, 1200, 900, 0, 0, 320, 200}},
      {"fill crops a tall source's top and bottom",
       300,
       400,
       FitMode::kFill,
       {0, 87.5, 300, 225, 0, 0, 320, 200}},
      {"stretch takes all of it", 1600, 900, FitMode::kStretch, {0, 0, 1600, 900, 0, 0, 320, 200}},
  };
  for (const auto& c : cases) {
    const pcxkit::Placement p = pcxkit::PlaceOnScreen(c.w, c.h, c.mode);
    // Source edges may fall inside a pixel: (400 - 225) / 2 = 87.5. The screen's side is in whole
    // pixels.
    EXPECT_DOUBLE_EQ(p.sx, c.want.sx) << c.what;
    EXPECT_DOUBLE_EQ(p.sy, c.want.sy) << c.what;
    EXPECT_DOUBLE_EQ(p.sw, c.want.sw) << c.what;
    EXPECT_DOUBLE_EQ(p.sh, c.want.sh) << c.what;
    EXPECT_EQ(p.dx, c.want.dx) << c.what;
    EXPECT_EQ(p.dy, c.want.dy) << c.what;
    EXPECT_EQ(p.dw, c.want.dw) << c.what;
    EXPECT_EQ(p.dh, c.want.dh) << c.what;
  }
}

// colour_at(x, y) must return a std::array of four bytes: red, green, blue, alpha.
pcxkit::RgbaImage Filled(int w, int h, auto colour_at) {
  pcxkit::RgbaImage image{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h * 4)};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::array<uint8_t, 4> c = colour_at(x, y);
      // Rows lie one after another, four bytes a pixel: in a picture 4 wide, pixel (1, 2) starts
      // at (2 * 4 + 1) * 4 = 36.
      std::copy(c.begin(), c.end(), image.rgba.begin() + (static_cast<size_t>(y) * w + x) * 4);
    }
  return image;
}

std::array<uint8_t, 3> At(const pcxkit::RgbaImage& image, int x, int y) {
  const uint8_t* p = &image.rgba[(static_cast<size_t>(y) * image.width + x) * 4];
  return {p[0], p[1], p[2]};
}

TEST(Fit, ResamplesInLinearLight) {
  using Rgba = std::array<uint8_t, 4>;
  {
    SCOPED_TRACE("the same size under --stretch is an exact copy");
    // The cast wraps x past 255, so column 300 holds red 44.
    const auto source = Filled(320, 200, [](int x, int y) {
      return Rgba{static_cast<uint8_t>(x), static_cast<uint8_t>(y), 77, 255};
    });
    const auto screen = pcxkit::FitToScreen(source, FitMode::kStretch);
    EXPECT_EQ(screen.rgba, source.rgba);
  }
  {
    SCOPED_TRACE("black and white pixels halved average their light, not their codes");
    const auto source = Filled(640, 400, [](int x, int y) {
      const uint8_t v = (x + y) % 2 ? 255 : 0;
      return Rgba{v, v, v, 255};
    });
    const auto screen = pcxkit::FitToScreen(source, FitMode::kStretch);
    // Half the light of white is sRGB code 188; averaging the codes 0 and 255 would give about
    // 128.
    EXPECT_EQ(At(screen, 100, 100), (std::array<uint8_t, 3>{188, 188, 188}));
  }
  {
    SCOPED_TRACE("enlarging blends neighbours; transparent parts come out black");
    // 4x3 fills the screen, each source pixel 80 columns wide, so the opaque half ends at column
    // 160. The transparent half is white underneath, which must not show.
    const auto source = Filled(4, 3, [](int x, int) {
      return x < 2 ? Rgba{200, 100, 50, 255} : Rgba{255, 255, 255, 0};
    });
    const auto screen = pcxkit::FitToScreen(source, FitMode::kFit);
    EXPECT_EQ(At(screen, 10, 100), (std::array<uint8_t, 3>{200, 100, 50}));
    EXPECT_EQ(At(screen, 310, 100), (std::array<uint8_t, 3>{0, 0, 0}));
    // At the seam red lies strictly between black and 200. White leaking in from the transparent
    // side could push it above 200.
    const auto middle = At(screen, 160, 100);
    EXPECT_GT(middle[0], 0);
    EXPECT_LT(middle[0], 200);
  }
  {
    SCOPED_TRACE("the bars of --fit are black");
    // 8:3 is twice as wide as 4:3, so the picture takes 100 rows, 50 to 149. The checks sit on
    // both sides of each edge.
    const auto source = Filled(8, 3, [](int, int) { return Rgba{90, 90, 90, 255}; });
    const auto screen = pcxkit::FitToScreen(source, FitMode::kFit);
    EXPECT_EQ(At(screen, 160, 49), (std::array<uint8_t, 3>{0, 0, 0}));
    EXPECT_EQ(At(screen, 160, 50), (std::array<uint8_t, 3>{90, 90, 90}));
    EXPECT_EQ(At(screen, 160, 149), (std::array<uint8_t, 3>{90, 90, 90}));
    EXPECT_EQ(At(screen, 160, 150), (std::array<uint8_t, 3>{0, 0, 0}));
  }
}

}  // namespace
