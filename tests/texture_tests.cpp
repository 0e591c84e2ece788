// The texture: its block, the column-major capture of the frame buffer,
// and its release.
#include <gtest/gtest.h>

#include <cstring>

#include "MCGA/MCGA.h"
#include "demos/scaler.h"
#include "platform/heap.h"
#include "tests/machine_fixture.h"

namespace {

using unit::ExitCode;

uint8_t Pixel(int x, int y) {
  return static_cast<uint8_t>(x * 3 + y * 7 + (x * y) / 11);
}

class TextureTest : public testing::Test {
 protected:
  void SetUp() override {
    unit::FreshMachine(host_);
    Scaler_ZeroGlobals();
    Gmode();
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x)
        platform::Mem(VirAddr, static_cast<uint16_t>(320 * y + x)) = Pixel(x, y);
  }
  static uint8_t TexByte(int offset) {
    return platform::TheMemory().LinearPtr(Tex.linear())[offset];
  }

  unit::RecordingHost host_;
};

TEST_F(TextureTest, CaptureCopiesThePictureColumnByColumn) {
  AllocTex();
  const auto before = unit::MemorySnapshot();
  CaptureTex();
  const TMapper& tex = *Tex;
  EXPECT_EQ(tex[1][1], Pixel(0, 0));
  EXPECT_EQ(tex[1][200], Pixel(0, 199));
  EXPECT_EQ(tex[2][1], Pixel(1, 0));
  EXPECT_EQ(tex[320][200], Pixel(319, 199));
  for (int u = 1; u <= 320; ++u)
    for (int v = 1; v <= 200; ++v)
      ASSERT_EQ(TexByte((u - 1) * 200 + (v - 1)), Pixel(u - 1, v - 1)) << u << "," << v;
  // Only the texture was written: the frame buffer is as it was.
  EXPECT_EQ(unit::ChangedOutside(before, {{Tex.linear(), Tex.linear() + 64000}}), std::nullopt);
}

TEST_F(TextureTest, TheTextureIsABlockOf64000Bytes) {
  const uint32_t free_before = platform::TheHeap().MemAvail();
  AllocTex();
  EXPECT_EQ(Tex.ofs, 0);  // right after the frame buffer, on a paragraph
  EXPECT_EQ(Tex.linear(), VirScr.linear() + 64000);
  EXPECT_EQ(platform::TheHeap().MemAvail(), free_before - 64000);
  FreeTex();
  EXPECT_EQ(platform::TheHeap().MemAvail(), free_before);
  // Released twice, it was never allocated.
  EXPECT_EQ(ExitCode([] { FreeTex(); }), 204);
}

TEST_F(TextureTest, NoRoomForTheTextureIsRunTimeError203) {
  platform::MachineConfig config;
  config.heap_bytes = 64000 + 63992;
  unit::FreshMachine(host_, config);
  Gmode();
  EXPECT_EQ(ExitCode([] { AllocTex(); }), 203);
  ASSERT_EQ(host_.lines.size(), 1u);
  EXPECT_TRUE(unit::IsRunErrorLine(host_.lines[0], 203)) << host_.lines[0];
}

}  // namespace
