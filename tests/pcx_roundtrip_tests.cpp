// A picture the picture tool converted loads back through the demos' own
// loader with the tool's indices and its palette cut to six bits.
#include <gtest/gtest.h>

#include <cmath>

#include "MCGA/MCGA.h"
#include "platform/machine.h"
#include "tests/support/images.h"
#include "tests/support/run_program.h"
#include "tools/convert/convert.h"

namespace {

using namespace testing_support;

// The noise comes from a fixed seed, so every run converts the same picture. Red is a wave across
// the columns with noise, while green and blue climb with x and y.
pcxkit::RgbaImage Photo(int width, int height) {
  pcxkit::RgbaImage image{width, height, std::vector<uint8_t>(size_t(width * height) * 4)};
  uint32_t noise = 12345;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Unsigned arithmetic wraps at 32 bits. The top four bits, 0 to 15, less 8 shift red by -8
      // to 7; a generator of this kind repeats soonest in its low bits.
      noise = noise * 1103515245u + 12345u;
      uint8_t* px = &image.rgba[size_t(y * width + x) * 4];
      px[0] = uint8_t(127 + 120 * std::sin(x * 0.03) + int(noise >> 28) - 8);
      px[1] = uint8_t(x * 255 / width);
      px[2] = uint8_t(y * 255 / height);
      px[3] = 255;
    }
  }
  return image;
}

TEST(PcxRoundTrip, AConvertedPictureLoadsWithTheToolsIndicesAndPalette) {
  for (bool dither : {true, false}) {
    SCOPED_TRACE(dither ? "dithered" : "not dithered");
    const pcxkit::Converted converted =
        pcxkit::ConvertForDemos(Photo(400, 300), {.dither = dither});
    ASSERT_LE(converted.pcx.size(), 65535u);
    TempDir drive;
    WriteBytes(drive.path() / "PIC.PCX", converted.pcx);

    platform::MachineConfig config;
    config.drives['C'] = drive.path();
    platform::ResetMachine(config);
    MCGA_ZeroGlobals();
    MCGA_StartUp();
    Gmode();
    // The lower-case name must find PIC.PCX, as DOS names ignore case.
    LoadPcx("C:\\pic.pcx", VirAddr);

    const uint8_t* surface = platform::TheMemory().Ptr(VirAddr, 0);
    EXPECT_TRUE(std::equal(converted.image.pixels.begin(), converted.image.pixels.end(), surface));
    const auto& dac = platform::TheMachine().dac.components();
    // 256 colours of three components each. The shift takes 8 bits to the DAC's 6: 255 becomes 63,
    // 200 becomes 50.
    for (int i = 0; i < 768; ++i) {
      ASSERT_EQ(Colors[i], converted.image.palette[size_t(i)] >> 2) << i;
      ASSERT_EQ(dac[size_t(i)], Colors[i]) << i;
    }
  }
}

}  // namespace
