// The palette (DAC) ports 3C7h, 3C8h and 3C9h, MCGA's SetPal and GetPal on
// top of them, and the palette that mode 13h loads.
#include <gtest/gtest.h>

#include <array>

#include "platform/ports.h"
#include "platform/video_bios.h"
#include "tests/machine_fixture.h"

namespace {

using platform::PortIn;
using platform::PortOut;
using Rgb = std::array<uint8_t, 3>;

// An index written to 3C7h or 3C8h picks the entry; red, green and blue then pass one byte at a
// time through 3C9h.
constexpr uint16_t kReadIndex = 0x3C7, kWriteIndex = 0x3C8, kData = 0x3C9;

class DacTest : public testing::Test {
 protected:
  void SetUp() override { unit::FreshMachine(host_); }

  // Looks at the stored components, three bytes an entry, instead of reading through the ports, so
  // a check moves neither index. `n` must be 0 to 255.
  static Rgb Entry(int n) {
    const auto& rgb = platform::TheMachine().dac.components();
    return {rgb[n * 3], rgb[n * 3 + 1], rgb[n * 3 + 2]};
  }

  unit::RecordingHost host_;
};

TEST_F(DacTest, TheWriteIndexMovesOnAfterTheThirdComponent) {
  PortOut(kWriteIndex, 5);
  for (int v : {1, 2, 3, 4, 5, 6, 7}) PortOut(kData, static_cast<uint8_t>(v));
  EXPECT_EQ(Entry(5), (Rgb{1, 2, 3}));
  EXPECT_EQ(Entry(6), (Rgb{4, 5, 6}));
  // A component is stored as soon as it is written: the seventh byte is already entry 7's red,
  // though its green and blue never follow.
  EXPECT_EQ(Entry(7)[0], 7);
  // Entry 255 is followed by entry 0.
  PortOut(kWriteIndex, 255);
  for (int v : {10, 11, 12, 13}) PortOut(kData, static_cast<uint8_t>(v));
  EXPECT_EQ(Entry(255), (Rgb{10, 11, 12}));
  EXPECT_EQ(Entry(0)[0], 13);
  // Selecting an entry starts again at its red.
  PortOut(kWriteIndex, 9);
  // Leaves entry 9 one component in. If the second index write did not start again at red, the
  // entry would end as 20, 30, 31.
  PortOut(kData, 20);
  PortOut(kWriteIndex, 9);
  for (int v : {30, 31, 32}) PortOut(kData, static_cast<uint8_t>(v));
  EXPECT_EQ(Entry(9), (Rgb{30, 31, 32}));
}

TEST_F(DacTest, ReadAndWriteIndexAreSeparate) {
  // Gives entry 21 a known red for the fourth read below, which runs on past entry 20.
  SetPal(21, 7, 8, 9);
  PortOut(kWriteIndex, 20);
  for (int v : {40, 41, 42}) PortOut(kData, static_cast<uint8_t>(v));
  PortOut(kWriteIndex, 10);
  PortOut(kReadIndex, 20);
  PortOut(kData, 50);  // goes to entry 10, not to the read position
  EXPECT_EQ(PortIn(kData), 40);
  PortOut(kData, 51);
  EXPECT_EQ(PortIn(kData), 41);
  EXPECT_EQ(PortIn(kData), 42);
  // The read index moved on to entry 21 after three reads.
  EXPECT_EQ(PortIn(kData), 7);
  // Completes entry 10 after four reads have gone by, so the place within an entry must be kept
  // apart for reading and writing too, not just the entry number.
  PortOut(kData, 52);
  EXPECT_EQ(Entry(10), (Rgb{50, 51, 52}));
  EXPECT_EQ(Entry(20), (Rgb{40, 41, 42}));
}

TEST_F(DacTest, ComponentsKeepSixBits) {
  struct Case {
    uint8_t written, kept;
  };
  // The top two bits are dropped, not clamped or scaled: 0xC1 keeps 0x01, and 0x40 becomes 0.
  const Case cases[] = {{0x3F, 0x3F}, {0x40, 0x00}, {0xFF, 0x3F}, {0x80, 0x00}, {0xC1, 0x01}};
  for (const Case& c : cases) {
    SetPal(77, c.written, c.written, c.written);
    EXPECT_EQ(Entry(77), (Rgb{c.kept, c.kept, c.kept})) << int{c.written};
  }
}

TEST_F(DacTest, GetPalReadsBackWhatSetPalWrote) {
  for (int entry : {0, 1, 128, 254, 255}) {
    for (int v = 0; v <= 63; ++v) {
      // The three values run differently, so swapped components would show: v = 13 gives 13, 50
      // and 65 % 64 = 1.
      const auto r = static_cast<uint8_t>(v), g = static_cast<uint8_t>(63 - v),
                 b = static_cast<uint8_t>((v * 5) % 64);
      SetPal(static_cast<uint8_t>(entry), r, g, b);
      // 99 is beyond six bits, so a component that GetPal left alone could not match.
      uint8_t R = 99, G = 99, B = 99;
      GetPal(static_cast<uint8_t>(entry), R, G, B);
      ASSERT_EQ((Rgb{R, G, B}), (Rgb{r, g, b})) << "entry " << entry << ", value " << v;
    }
  }
  // Writing another entry does not disturb a read in between.
  SetPal(3, 1, 2, 3);
  SetPal(4, 4, 5, 6);
  uint8_t R, G, B;
  GetPal(3, R, G, B);
  EXPECT_EQ((Rgb{R, G, B}), (Rgb{1, 2, 3}));
}

TEST_F(DacTest, Mode13hLoadsTheStandardPalette) {
  // Entry 0 turns white first, so the black expected below must come from the mode switch.
  SetPal(0, 63, 63, 63);
  SetPal(100, 1, 2, 3);
  platform::Int10h(0x0013);
  // Bits 0, 1 and 2 of the number add 0x2A to blue, green and red, and bit 3 adds 0x15 to all
  // three. Entry 6 is the exception: its green is 0x15, which makes brown.
  const Rgb text[16] = {
      {0x00, 0x00, 0x00}, {0x00, 0x00, 0x2A}, {0x00, 0x2A, 0x00}, {0x00, 0x2A, 0x2A},
      {0x2A, 0x00, 0x00}, {0x2A, 0x00, 0x2A}, {0x2A, 0x15, 0x00}, {0x2A, 0x2A, 0x2A},
      {0x15, 0x15, 0x15}, {0x15, 0x15, 0x3F}, {0x15, 0x3F, 0x15}, {0x15, 0x3F, 0x3F},
      {0x3F, 0x15, 0x15}, {0x3F, 0x15, 0x3F}, {0x3F, 0x3F, 0x15}, {0x3F, 0x3F, 0x3F}};
  for (int n = 0; n < 16; ++n) EXPECT_EQ(Entry(n), text[n]) << "entry " << n;
  const uint8_t greys[16] = {0x00, 0x05, 0x08, 0x0B, 0x0E, 0x11, 0x14, 0x18,
                             0x1C, 0x20, 0x24, 0x28, 0x2D, 0x32, 0x38, 0x3F};
  for (int n = 0; n < 16; ++n)
    EXPECT_EQ(Entry(16 + n), (Rgb{greys[n], greys[n], greys[n]})) << "entry " << 16 + n;
  // The hue blocks: each starts at blue and walks the circle.
  const struct {
    int entry;
    Rgb rgb;
  } blocks[] = {
      {32, {0x00, 0x00, 0x3F}},  {33, {0x10, 0x00, 0x3F}},  {36, {0x3F, 0x00, 0x3F}},
      {37, {0x3F, 0x00, 0x2F}},  {40, {0x3F, 0x00, 0x00}},  {44, {0x3F, 0x3F, 0x00}},
      {48, {0x00, 0x3F, 0x00}},  {52, {0x00, 0x3F, 0x3F}},  {55, {0x00, 0x10, 0x3F}},
      {56, {0x1F, 0x1F, 0x3F}},  {80, {0x2D, 0x2D, 0x3F}},  {104, {0x00, 0x00, 0x1C}},
      {128, {0x0E, 0x0E, 0x1C}}, {152, {0x14, 0x14, 0x1C}}, {176, {0x00, 0x00, 0x10}},
      {200, {0x08, 0x08, 0x10}}, {224, {0x0B, 0x0B, 0x10}}, {247, {0x0B, 0x0C, 0x10}},
  };
  // Nine blocks of 24 hues start at 32, 56, 80 and so on; 247 is the last hue of the ninth.
  for (const auto& b : blocks) EXPECT_EQ(Entry(b.entry), b.rgb) << "entry " << b.entry;
  // The blocks end at 32 + 9 * 24 = 248, and the eight entries left over are black.
  for (int n = 248; n < 256; ++n) EXPECT_EQ(Entry(n), (Rgb{0, 0, 0})) << "entry " << n;
}

}  // namespace
