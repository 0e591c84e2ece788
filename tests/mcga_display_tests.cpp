// MCGA's display half: the row table, PutPixel's offsets and limits, the
// frame buffer's life from Gmode to Tmode, Clscr and Flip.
#include <gtest/gtest.h>

#include <cstring>

#include "MCGA/MCGA.h"
#include "platform/dac.h"
#include "platform/heap.h"
#include "tests/machine_fixture.h"

namespace {

using platform::Mem;
using unit::ExitCode;
using unit::Linear;

// Rebuilds the emulated machine before each test, so memory, palette and heap left by one test
// don't reach the next. Buffer() looks up VirAddr at each call and is meant for use after Gmode,
// which points VirAddr at the frame buffer's segment.
class McgaDisplayTest : public testing::Test {
 protected:
  void SetUp() override { unit::FreshMachine(host_); }

  static uint8_t* Buffer() { return platform::TheMemory().Ptr(VirAddr, 0); }
  static uint8_t* Screen() { return platform::TheMemory().Ptr(VGA, 0); }
  // Neighbouring bytes differ by 7, or by 8 across a row's end: byte 319 is 185 and byte 320 is
  // 2241 mod 256 = 193. A copy shifted by a pixel or a row therefore doesn't compare equal.
  static void FillPattern(uint8_t* surface) {
    for (int i = 0; i < 64000; ++i) surface[i] = static_cast<uint8_t>(i * 7 + i / 320);
  }

  unit::RecordingHost host_;
};

TEST_F(McgaDisplayTest, TheRowTableHoldsEachRowsOffset) {
  EXPECT_EQ(YTable[0], 0);
  EXPECT_EQ(YTable[1], 320);
  EXPECT_EQ(YTable[199], 63680);
  for (int y = 0; y <= 199; ++y) ASSERT_EQ(YTable[y], 320 * y) << y;
  // Zero until the library's start-up fills it.
  MCGA_ZeroGlobals();
  // Row 199 is the telling one, since row 0 holds 0 whether or not the table is filled.
  EXPECT_EQ(YTable[199], 0);
  EXPECT_TRUE(VirScr.nil());
  EXPECT_EQ(VirAddr, 0);
}

TEST_F(McgaDisplayTest, PutPixelWritesTheByteOfItsOffset) {
  Gmode();
  struct Case {
    int16_t x, y;
    uint16_t offset;
  };
  // The offset is 320 * y + x with no check of x against the row, so (-5, 100) gives 32000 - 5 =
  // 31995, a byte of row 99.
  std::vector<Case> cases = {{0, 0, 0}, {319, 199, 63999}, {5, 1, 325}, {-5, 100, 31995}};
  // Column 320 is the first byte of the next row. Row 199 is left out because its offset would be
  // 64000, one past the surface.
  for (int16_t y = 0; y <= 198; ++y)
    cases.push_back({320, y, static_cast<uint16_t>(320 * (y + 1))});
  // Column -1 is the last byte of the row above, so row 0 has no such byte and the loop starts at
  // 1.
  for (int16_t y = 1; y <= 199; ++y)
    cases.push_back({-1, y, static_cast<uint16_t>(320 * (y - 1) + 319)});
  for (uint16_t where : {VirAddr, VGA}) {
    for (const Case& c : cases) {
      const auto before = unit::MemorySnapshot();
      PutPixel(c.x, c.y, 0xA5, where);
      const uint32_t at = Linear(where, c.offset);
      ASSERT_EQ(platform::TheMemory().LinearPtr(0)[at], 0xA5) << c.x << "," << c.y;
      // The range is half-open and names the one written byte; a change anywhere else in the
      // snapshot fails the case.
      ASSERT_EQ(unit::ChangedOutside(before, {{at, at + 1}}), std::nullopt) << c.x << "," << c.y;
      platform::TheMemory().LinearPtr(0)[at] = 0;
    }
  }
}

TEST_F(McgaDisplayTest, PutPixelOutsideTheSurfaceWritesNothing) {
  Gmode();
  // Offsets just past either end, and some that 16-bit arithmetic alone would let through: for y =
  // -32768, 320 * y is a multiple of 65536 and would wrap to offset 0, a visible pixel. The others
  // wrap to 64000 or above, as -536 does to 65000.
  const struct {
    int16_t x, y;
  } cases[] = {{0, -1},    {0, 200},    {100, 32767}, {0, -32768}, {320, 199},
               {400, 199}, {1600, 199}, {-1, 0},      {-320, 0},   {-536, 0}};
  for (uint16_t where : {VirAddr, VGA}) {
    const auto before = unit::MemorySnapshot();
    for (const auto& c : cases) PutPixel(c.x, c.y, 0xA5, where);
    EXPECT_EQ(unit::ChangedOutside(before, {}), std::nullopt) << "segment " << where;
  }
}

TEST_F(McgaDisplayTest, PutPixelToTheScreenShowsAtOnce) {
  Gmode();
  PutPixel(10, 20, 9, VGA);
  EXPECT_EQ(Mem(VGA, 20 * 320 + 10), 9);
  // The buffer keeps the 0 that Gmode put there, so a write to one surface doesn't reach the
  // other.
  EXPECT_EQ(Mem(VirAddr, 20 * 320 + 10), 0);
}

TEST_F(McgaDisplayTest, GmodeSwitchesToGraphicsWithAClearedBuffer) {
  // What the memory held before: the buffer's block and the screen.
  std::memset(platform::TheMemory().Ptr(platform::Heap::kOrgSegment, 0), 0x55, 64000);
  std::memset(Screen(), 0x66, 64000);
  // Alters one palette entry first, so that the comparison below shows Gmode loading the standard
  // palette again.
  SetPal(3, 1, 2, 3);
  Gmode();
  EXPECT_EQ(platform::TheMachine().vga.mode, platform::kMode13h);
  EXPECT_EQ(platform::TheMachine().dac.components(), platform::StandardVgaPalette());
  EXPECT_EQ(VirScr.ofs, 0);
  EXPECT_EQ(VirAddr, VirScr.seg);
  for (int i = 0; i < 64000; ++i) ASSERT_EQ(Buffer()[i], 0) << i;
  for (int i = 0; i < 64000; ++i) ASSERT_EQ(Screen()[i], 0) << i;
  // The buffer's element i is byte i - 1 of its segment.
  (*VirScr)[1] = 1;
  (*VirScr)[64000] = 2;
  EXPECT_EQ(Mem(VirAddr, 0), 1);
  EXPECT_EQ(Mem(VirAddr, 63999), 2);
}

TEST_F(McgaDisplayTest, ClscrAndFlip) {
  Gmode();
  FillPattern(Buffer());
  const auto before = unit::MemorySnapshot();
  Flip();
  EXPECT_EQ(std::memcmp(Screen(), Buffer(), 64000), 0);
  EXPECT_EQ(unit::ChangedOutside(before, {{Linear(VGA), Linear(VGA) + 64000}}), std::nullopt);
  // Twice the same: the copy leaves the buffer as it was.
  Flip();
  EXPECT_EQ(std::memcmp(Screen(), Buffer(), 64000), 0);
  EXPECT_EQ(std::memcmp(Buffer(), &before[Linear(VirAddr)], 64000), 0);

  // A new snapshot is needed because Flip has changed the screen since the first. Clscr must leave
  // the screen's pattern alone; only the Flip after it blanks the screen.
  const auto drawn = unit::MemorySnapshot();
  Clscr(0);
  for (int i = 0; i < 64000; ++i) ASSERT_EQ(Buffer()[i], 0) << i;
  EXPECT_EQ(unit::ChangedOutside(drawn, {{Linear(VirAddr), Linear(VirAddr) + 64000}}),
            std::nullopt);
  Flip();
  for (int i = 0; i < 64000; ++i) ASSERT_EQ(Screen()[i], 0) << i;
}

TEST_F(McgaDisplayTest, TmodeReturnsToTextAndReleasesTheBuffer) {
  const uint32_t free_before = platform::TheHeap().MemAvail();
  Gmode();
  // Copies the pointer while the buffer is allocated, to compare with what Tmode leaves in VirScr.
  const VScr buffer = VirScr;
  EXPECT_EQ(platform::TheHeap().MemAvail(), free_before - 64000);
  Tmode();
  EXPECT_EQ(platform::TheMachine().vga.mode, platform::kMode3);
  EXPECT_EQ(platform::TheHeap().MemAvail(), free_before);
  EXPECT_EQ(VirScr.seg, buffer.seg);  // keeps the released block's address
  EXPECT_EQ(VirAddr, buffer.seg);
}

TEST_F(McgaDisplayTest, FailuresAreRunTimeErrors) {
  struct Case {
    const char* what;
    uint32_t heap;
    void (*call)();
    int code;
    // Gmode's failures still end in mode 13h: the mode is switched although the buffer can't be
    // allocated, and isn't switched back.
    uint8_t mode_after;
  };
  const Case cases[] = {
      {"Gmode with too small a heap", 63992, [] { Gmode(); }, 203, platform::kMode13h},
      {"Gmode with no heap", 0, [] { Gmode(); }, 203, platform::kMode13h},
      {"Tmode without Gmode", platform::Heap::kMaxBytes, [] { Tmode(); }, 204, platform::kMode3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::MachineConfig config;
    config.heap_bytes = c.heap;
    // Each case needs its own heap size and a machine that no earlier failure has touched.
    unit::FreshMachine(host_, config);
    // The host outlives the cases, so its lines are dropped here for the count of exactly one
    // below to hold.
    host_.lines.clear();
    EXPECT_EQ(ExitCode(c.call), c.code);
    EXPECT_EQ(platform::TheMachine().vga.mode, c.mode_after);
    ASSERT_EQ(host_.lines.size(), 1u);
    EXPECT_TRUE(unit::IsRunErrorLine(host_.lines[0], c.code)) << host_.lines[0];
  }
  // Exactly enough heap is enough.
  platform::MachineConfig config;
  config.heap_bytes = 64000;
  unit::FreshMachine(host_, config);
  // No exit code means that the call returned normally.
  EXPECT_EQ(ExitCode([] { Gmode(); }), std::nullopt);
}

}  // namespace
