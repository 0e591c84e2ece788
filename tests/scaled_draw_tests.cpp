// GetTexel's 16-bit fetch rule, and DrawScaled: its boxes checked pixel by
// pixel, and every box the three programs draw plus odd ones compared byte
// for byte with the pixel-by-pixel reference, with nothing written outside
// the frame buffer, for every kernel this machine can run, the portable one
// included.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "demos/scaler.h"
#include "tests/machine_fixture.h"

namespace {

using platform::TheMemory;

struct Box {
  uint16_t xscale, yscale, xstep, ystep;
  int16_t midx, midy;
};

// Never 0, so that a fetch outside the texture is told from a texel.
uint8_t TexturePattern(uint32_t offset) {
  return static_cast<uint8_t>(1 + (offset * 37 + offset / 200) % 255);
}
// What the frame buffer holds before a draw: unwritten bytes show it.
uint8_t FramePattern(uint32_t offset) {
  return static_cast<uint8_t>(offset * 11 + offset / 320);
}

uint8_t* Frame() {
  return TheMemory().Ptr(VirAddr, 0);
}
uint8_t Texel(int u, int v) {
  return TexturePattern((u - 1) * 200 + (v - 1));
}
uint8_t Pixel(int x, int y) {
  return Frame()[320 * y + x];
}

void Draw(void (*draw)(uint16_t, uint16_t, uint16_t, uint16_t, int16_t, int16_t), const Box& b) {
  draw(b.xscale, b.yscale, b.xstep, b.ystep, b.midx, b.midy);
}

class ScaledDrawTest : public testing::Test {
 protected:
  void SetUp() override {
    unit::FreshMachine(host_);
    Scaler_ZeroGlobals();
    Gmode();
    AllocTex();
    uint8_t* texture = TheMemory().Ptr(Tex.seg, Tex.ofs);
    for (uint32_t i = 0; i < 64000; ++i) texture[i] = TexturePattern(i);
    // Not 0 past the texture either, so that a read there would show.
    std::memset(texture + 64000, 0xA5, 65536 - 64000);
    for (uint32_t i = 0; i < 64000; ++i) Frame()[i] = FramePattern(i);
  }
  void TearDown() override { SetScaledDrawKernel(ScaledDrawKernels().back()); }

  static unit::Range FrameBuffer() {
    const uint32_t at = unit::Linear(VirAddr);
    return {at, at + 64000};
  }
  static void Restore(const std::vector<uint8_t>& snapshot) {
    std::memcpy(TheMemory().LinearPtr(0), snapshot.data(), snapshot.size());
  }

  // The reference's bytes, then DrawScaled's with each kernel from the
  // same start: the whole memory must agree, and only the frame buffer
  // may have changed. The memory is left as the reference drew it.
  void ExpectSameAsReference(const Box& box,
                             const std::vector<ScaledDrawKernel>& kernels = ScaledDrawKernels()) {
    const std::vector<uint8_t> before = unit::MemorySnapshot();
    Draw(DrawScaledReference, box);
    EXPECT_EQ(unit::ChangedOutside(before, {FrameBuffer()}), std::nullopt);
    const std::vector<uint8_t> reference = unit::MemorySnapshot();
    for (ScaledDrawKernel kernel : kernels) {
      ASSERT_TRUE(SetScaledDrawKernel(kernel));
      Restore(before);
      Draw(DrawScaled, box);
      const std::vector<uint8_t> fast = unit::MemorySnapshot();
      if (fast == reference) continue;
      uint32_t at = 0;
      while (fast[at] == reference[at]) ++at;
      const int32_t offset = static_cast<int32_t>(at - FrameBuffer().begin);
      ADD_FAILURE() << ScaledDrawKernelName(kernel) << ": first difference at frame buffer offset "
                    << offset << " (column " << offset % 320 << ", row " << offset / 320
                    << "): " << int{fast[at]} << " instead of " << int{reference[at]};
    }
    Restore(reference);
  }

  unit::RecordingHost host_;
};

TEST_F(ScaledDrawTest, GetTexelWrapsItsOffsetAtSixteenBits) {
  struct Case {
    uint16_t i, j;
    int u, v;  // the texel read; 0, 0 for an offset outside the texture
  };
  const Case cases[] = {
      {1, 1, 1, 1},        {320, 200, 320, 200}, {2, 0, 1, 200}, {1, 201, 2, 1},
      {640, 400, 314, 64}, {0, 0, 0, 0},         {1, 0, 0, 0},   {321, 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "GetTexel(" << c.i << ", " << c.j << ")");
    EXPECT_EQ(GetTexel(c.i, c.j), c.u == 0 ? 0 : Texel(c.u, c.v));
  }
}

TEST_F(ScaledDrawTest, AnEmptyBoxDrawsNothing) {
  const Box boxes[] = {{0, 200, 1, 1, 0, 0},
                       {320, 0, 1, 1, 0, 0},
                       {0, 0, 1, 1, 0, 0},
                       {0, 65535, 1, 1, 0, 0},
                       {65535, 0, 2, 2, -5, -5}};
  const std::vector<uint8_t> before = unit::MemorySnapshot();
  for (ScaledDrawKernel kernel : ScaledDrawKernels()) {
    ASSERT_TRUE(SetScaledDrawKernel(kernel));
    for (const Box& box : boxes) {
      Draw(DrawScaled, box);
      EXPECT_EQ(unit::ChangedOutside(before, {}), std::nullopt)
          << ScaledDrawKernelName(kernel) << ": " << box.xscale << " x " << box.yscale;
    }
  }
}

TEST_F(ScaledDrawTest, HalfSizeBoxCoversColumns81To240OfRows51To150) {
  const std::vector<uint8_t> before = unit::MemorySnapshot();
  for (ScaledDrawKernel kernel : ScaledDrawKernels()) {
    SCOPED_TRACE(ScaledDrawKernelName(kernel));
    ASSERT_TRUE(SetScaledDrawKernel(kernel));
    Restore(before);
    DrawScaled(160, 100, 2, 2, 80, 50);
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) {
        const bool inside = x >= 81 && x <= 240 && y >= 51 && y <= 150;
        ASSERT_EQ(Pixel(x, y),
                  inside ? Texel(2 * (x - 80), 2 * (y - 50)) : FramePattern(320 * y + x))
            << "column " << x << ", row " << y;
      }
    }
    EXPECT_EQ(unit::ChangedOutside(before, {FrameBuffer()}), std::nullopt);
  }
}

TEST_F(ScaledDrawTest, FullBoxAfterTheCaptureShiftsThePictureOnePixel) {
  CaptureTex();  // the picture is the frame buffer's pattern
  const auto picture = [](int x, int y) { return FramePattern(320 * y + x); };
  const std::vector<uint8_t> before = unit::MemorySnapshot();
  for (ScaledDrawKernel kernel : ScaledDrawKernels()) {
    SCOPED_TRACE(ScaledDrawKernelName(kernel));
    ASSERT_TRUE(SetScaledDrawKernel(kernel));
    Restore(before);
    DrawScaled(320, 200, 1, 1, 0, 0);
    for (int y = 1; y < 200; ++y)
      for (int x = 1; x < 320; ++x)
        ASSERT_EQ(Pixel(x, y), picture(x - 1, y - 1)) << "column " << x << ", row " << y;
    // Row y's pixel at x = 320 is column 0 of row y + 1; row 200 is
    // dropped, and so is the x = 320 pixel of row 199, which would lie
    // past the buffer.
    for (int y = 2; y < 200; ++y) EXPECT_EQ(Pixel(0, y), picture(319, y - 2)) << "row " << y;
    for (int x = 0; x < 320; ++x) EXPECT_EQ(Pixel(x, 0), picture(x, 0)) << "column " << x;
    EXPECT_EQ(Pixel(0, 1), picture(0, 1));
    EXPECT_EQ(unit::ChangedOutside(before, {FrameBuffer()}), std::nullopt);
  }
}

TEST_F(ScaledDrawTest, ThePortableKernelIsAlwaysThereAndOthersOnlyWhereTheyRun) {
  const std::vector<ScaledDrawKernel> kernels = ScaledDrawKernels();
  ASSERT_FALSE(kernels.empty());
  EXPECT_EQ(kernels.front(), ScaledDrawKernel::kPortable);
  // The draw starts with the best kernel there is.
  EXPECT_EQ(CurrentScaledDrawKernel(), kernels.back());
  for (ScaledDrawKernel kernel : {ScaledDrawKernel::kPortable, ScaledDrawKernel::kSse2,
                                  ScaledDrawKernel::kAvx2, ScaledDrawKernel::kWasmSimd}) {
    const bool there = std::find(kernels.begin(), kernels.end(), kernel) != kernels.end();
    const ScaledDrawKernel was = CurrentScaledDrawKernel();
    EXPECT_EQ(SetScaledDrawKernel(kernel), there) << ScaledDrawKernelName(kernel);
    EXPECT_EQ(CurrentScaledDrawKernel(), there ? kernel : was);
  }
}

// The bytes around the texture's end, which the wrapped fetches of steps
// 2 to 6 read, are taken from the texture at every call.
TEST_F(ScaledDrawTest, TextureWrittenBetweenDrawsIsReadAgain) {
  const Box box{320, 200, 3, 3, 0, 0};
  ExpectSameAsReference(box);
  uint8_t* texture = TheMemory().Ptr(Tex.seg, Tex.ofs);
  for (uint32_t i = 0; i < 200; ++i) {
    texture[i] = static_cast<uint8_t>(~texture[i]);
    texture[63800 + i] = static_cast<uint8_t>(~texture[63800 + i]);
  }
  ExpectSameAsReference(box);
}

// Eight pixels side by side whose bytes read as a signalling NaN, or as a
// NaN with every bit set, come out as they are: a kernel may move eight
// pixels at a time as a floating-point number, which must keep every bit.
TEST_F(ScaledDrawTest, PixelsThatReadAsNotANumberKeepTheirBytes) {
  const uint8_t nans[][8] = {{0x01, 0, 0, 0, 0, 0, 0xF0, 0x7F},
                             {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
  uint8_t* texture = TheMemory().Ptr(Tex.seg, Tex.ofs);
  for (const auto& nan : nans) {
    for (const uint16_t s : {uint16_t{1}, uint16_t{2}, uint16_t{4}}) {
      // Screen column x (from 1) reads texture column s * x - 1 until the
      // offsets wrap: the columns of every eight in a row make the NaN.
      for (uint32_t i = 0; i < 64000; ++i) texture[i] = nan[((i / 200 + 1) / s + 7) % 8];
      SCOPED_TRACE(testing::Message() << "step " << s << ", NaN ending " << int{nan[7]});
      ExpectSameAsReference({320, 200, s, s, 0, 0});
    }
  }
}

TEST_F(ScaledDrawTest, Stretch2FetchesOutsideTheTextureInItsBands) {
  const int outside_at_step[] = {64000, 0, 768, 1024, 1152, 1228, 1280};
  for (uint16_t s = 0; s <= 6; ++s) {
    int outside = 0;
    for (int Y = 1; Y <= 200; ++Y)
      for (int X = 1; X <= 320; ++X)
        outside += GetTexel(static_cast<uint16_t>(s * X), static_cast<uint16_t>(s * Y)) == 0;
    EXPECT_EQ(outside, outside_at_step[s]) << "step " << s;
  }
}

TEST_F(ScaledDrawTest, TextureLaidOverTheFrameBufferReadsBackDrawnPixels) {
  Tex = {VirScr.seg, VirScr.ofs};
  for (const Box& box : {Box{320, 200, 1, 1, 0, 0}, Box{160, 100, 2, 1, -3, 7}})
    ExpectSameAsReference(box);
}

TEST_F(ScaledDrawTest, RowsLandWhereTheRowTableSays) {
  for (int y = 0; y < 200; ++y) YTable[y] = static_cast<uint16_t>(320 * (199 - y));
  for (const Box& box : {Box{320, 200, 1, 1, 0, 0}, Box{320, 200, 4, 2, 0, 0},
                         Box{320, 200, 0, 0, 0, 0}, Box{100, 50, 0, 0, 10, 10}})
    ExpectSameAsReference(box);
}

// Every box the programs draw, and odd ones around them.
std::vector<Box> ProgramBoxes() {
  std::vector<Box> boxes = {
      {320, 200, 1, 1, 0, 0}, {160, 100, 2, 2, 80, 50}, {80, 50, 4, 4, 120, 75}};
  for (uint16_t s = 0; s <= 6; ++s) boxes.push_back({320, 200, s, s, 0, 0});
  for (uint16_t s = 1; s <= 20; ++s) {
    const auto xscale = static_cast<uint16_t>(320 / s);
    const auto yscale = static_cast<uint16_t>(200 / s);
    boxes.push_back({xscale, yscale, s, s, static_cast<int16_t>((320 - xscale) / 2),
                     static_cast<int16_t>((200 - yscale) / 2)});
  }
  return boxes;
}

std::vector<Box> OddBoxes() {
  std::vector<Box> boxes;
  for (uint16_t s = 7; s <= 40; ++s) boxes.push_back({320, 200, s, s, 0, 0});
  const Box more[] = {
      // Unequal and large steps: texel offsets that wrap at other rates, a
      // climb of 0 (8192) and of 64 (328) per column.
      {320, 200, 1, 2, 0, 0},
      {320, 200, 2, 1, 0, 0},
      {320, 200, 3, 5, 0, 0},
      {320, 200, 6, 4, 0, 0},
      {320, 200, 0, 1, 0, 0},
      {320, 200, 1, 0, 0, 0},
      {320, 200, 8192, 1, 0, 0},
      {320, 200, 328, 3, 0, 0},
      {320, 200, 65535, 65535, 0, 0},
      {320, 200, 1, 200, 0, 0},
      {320, 200, 1, 9143, 0, 0},
      {320, 200, 2, 32768, 0, 0},
      // Boxes past every edge of the screen.
      {320, 200, 1, 1, -1, -1},
      {320, 200, 1, 1, -160, -100},
      {320, 200, 2, 2, 400, 0},
      {320, 200, 1, 1, 0, 250},
      {320, 200, 1, 1, -320, -200},
      {100, 100, 1, 1, 300, 190},
      {50, 50, 3, 3, -40, -40},
      {320, 200, 1, 1, 1, 1},
      {320, 200, 4, 4, 319, 199},
      {320, 200, 2, 2, -5, 3},
      {1, 1, 1, 1, 319, 199},
      {1, 1, 1, 1, 320, 199},
      {320, 200, 1, 1, 32767, 32767},
      {320, 200, 1, 1, -32768, -32768},
      // Eight rows drawn together whose last ones reach the texture's end
      // (offset 64000 at row 201, column 320).
      {320, 300, 1, 1, 0, -194},
      {320, 300, 1, 2, 0, -194},
      // Heights that leave rows over after blocks of eight.
      {300, 9, 1, 1, 5, 5},
      {300, 15, 2, 2, 5, 5},
      {64, 17, 5, 3, 100, 100},
      {64, 17, 3, 6, 100, 100},
      // Rows longer than the screen, which overwrite the next row's start,
      // and rows that leave the frame buffer and come back at offset 0.
      {321, 200, 1, 1, 0, 0},
      {321, 1, 1, 1, 0, 0},
      {330, 210, 1, 1, -5, -5},
      {2000, 3, 1, 1, 0, 198},
      {1000, 3, 1, 1, 0, 0},
      {1000, 1000, 1, 1, -300, -300},
      {65535, 3, 1, 1, 0, 0},
      {65535, 2, 2, 3, -1000, 100},
      // Columns of the box that wrap past row 65535 back to the screen.
      {3, 65535, 1, 1, 0, 0},
      {5, 65535, 2, 1, 0, 100},
      {320, 65535, 1, 1, 0, 100},
      // Blocks of sixteen rows: widths below, at and past one to three
      // groups of eight columns and one or two vectors of sixteen, heights
      // that leave rows over, row steps 1 to 6 under other column steps, a
      // column step that runs backwards.
      {8, 16, 1, 1, 40, 40},
      {9, 32, 2, 2, 0, 0},
      {15, 40, 3, 3, 0, 0},
      {16, 16, 6, 6, 100, 100},
      {23, 16, 4, 4, 1, 1},
      {24, 17, 6, 6, 296, 0},
      {17, 33, 1, 1, 7, 9},
      {31, 31, 2, 2, 3, 3},
      {32, 32, 5, 5, -7, 9},
      {33, 17, 1, 1, 10, 10},
      {47, 49, 4, 4, 0, 0},
      {64, 47, 1, 6, 30, 30},
      {320, 200, 1, 6, 0, 0},
      {320, 200, 6, 1, 0, 0},
      {320, 200, 7, 3, 0, 0},
      {320, 200, 3, 4, -1, 0},
      {320, 200, 65535, 5, 0, 0},
      {320, 200, 65535, 2, 0, 0},
      {320, 17, 2, 2, 0, 183},
      {200, 199, 1, 1, 0, 0},
      {319, 200, 1, 1, 1, 0},
      {320, 200, 1, 1, 0, -3},
      // Both steps 0, one fill: boxes past the edges, rows longer than
      // the screen, rows apart.
      {330, 210, 0, 0, -5, -5},
      {1000, 3, 0, 0, 0, 198},
      {200, 100, 0, 0, 200, 150},
      {100, 50, 0, 0, 10, 10},
  };
  boxes.insert(boxes.end(), std::begin(more), std::end(more));
  return boxes;
}

using KernelAndBox = std::tuple<ScaledDrawKernel, Box>;

class SameAsReference : public ScaledDrawTest, public testing::WithParamInterface<KernelAndBox> {};

TEST_P(SameAsReference, EveryByteOfMemory) {
  ExpectSameAsReference(std::get<1>(GetParam()), {std::get<0>(GetParam())});
}

std::string BoxName(const testing::TestParamInfo<KernelAndBox>& info) {
  const auto signed_name = [](int v) {
    return v < 0 ? "m" + std::to_string(-v) : std::to_string(v);
  };
  const auto& [kernel, b] = info.param;
  return std::to_string(info.index) + "_" + ScaledDrawKernelName(kernel) + "_" +
         std::to_string(b.xscale) + "x" + std::to_string(b.yscale) + "_step" +
         std::to_string(b.xstep) + "x" + std::to_string(b.ystep) + "_at" + signed_name(b.midx) +
         "x" + signed_name(b.midy);
}

INSTANTIATE_TEST_SUITE_P(Programs, SameAsReference,
                         testing::Combine(testing::ValuesIn(ScaledDrawKernels()),
                                          testing::ValuesIn(ProgramBoxes())),
                         BoxName);
INSTANTIATE_TEST_SUITE_P(Odd, SameAsReference,
                         testing::Combine(testing::ValuesIn(ScaledDrawKernels()),
                                          testing::ValuesIn(OddBoxes())),
                         BoxName);

}  // namespace
