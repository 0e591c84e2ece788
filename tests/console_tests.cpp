// The text console: start-up colour, clearing, lines at the cursor,
// scrolling, and what it does in mode 13h and after a mode switch.
#include <gtest/gtest.h>

#include <string>

#include "platform/console.h"
#include "platform/video_bios.h"
#include "tests/machine_fixture.h"

namespace {

using platform::kTextSegment;
using platform::Mem;
using platform::WriteLn;
using unit::TextRow;

uint8_t Attribute(int row, int col) {
  return Mem(kTextSegment, static_cast<uint16_t>((row * 80 + col) * 2 + 1));
}

platform::Console& TheConsole() {
  return platform::TheMachine().console;
}

class ConsoleTest : public testing::Test {
 protected:
  void SetUp() override { unit::FreshMachine(host_); }
  unit::RecordingHost host_;
};

TEST_F(ConsoleTest, StartUpTakesTheColourUnderTheCursorWithoutBlink) {
  struct Case {
    uint8_t under_cursor, colour;
  };
  const Case cases[] = {{0x07, 0x07}, {0x1E, 0x1E}, {0x9E, 0x1E}, {0xF0, 0x70}};
  for (const Case& c : cases) {
    unit::FreshMachine(host_);
    Mem(kTextSegment, 1) = c.under_cursor;
    TheConsole().Init();
    platform::ClrScr();
    WriteLn("x");
    EXPECT_EQ(Attribute(0, 0), c.colour) << int{c.under_cursor};
    EXPECT_EQ(Attribute(24, 79), c.colour) << int{c.under_cursor};
  }
  // Started in graphics mode, it selects 80 x 25 text.
  platform::Int10h(0x0013);
  TheConsole().Init();
  EXPECT_EQ(platform::TheMachine().vga.mode, platform::kMode3);
  EXPECT_EQ(TheConsole().attribute(), 0x07);
}

TEST_F(ConsoleTest, ClrScrBlanksTheScreenAndHomesTheCursor) {
  WriteLn("one");
  WriteLn("two");
  Mem(kTextSegment, 3998) = 'z';
  platform::ClrScr();
  for (int row = 0; row < 25; ++row) EXPECT_EQ(TextRow(row), "") << row;
  EXPECT_EQ(TheConsole().row(), 0);
  EXPECT_EQ(TheConsole().col(), 0);
  EXPECT_EQ(host_.lines.size(), 2u);  // clearing writes no line
}

TEST_F(ConsoleTest, LinesAreWrittenAtTheCursorAndReachTheHost) {
  WriteLn("Start To The Bitmap Scaler");
  WriteLn();
  WriteLn("24.05.96");
  EXPECT_EQ(TextRow(0), "Start To The Bitmap Scaler");
  EXPECT_EQ(TextRow(1), "");
  EXPECT_EQ(TextRow(2), "24.05.96");
  EXPECT_EQ(Attribute(2, 0), 0x07);
  EXPECT_EQ(TheConsole().row(), 3);
  EXPECT_EQ(TheConsole().col(), 0);
  EXPECT_EQ(host_.lines, (std::vector<std::string>{"Start To The Bitmap Scaler", "", "24.05.96"}));
  // A line longer than a row goes on in the next one.
  const std::string wide = std::string(80, 'a') + "bc";
  WriteLn(wide);
  EXPECT_EQ(TextRow(3), std::string(80, 'a'));
  EXPECT_EQ(TextRow(4), "bc");
  EXPECT_EQ(TheConsole().row(), 5);
  EXPECT_EQ(host_.lines.back(), wide);
}

TEST_F(ConsoleTest, TheScreenScrollsAtTheBottom) {
  Mem(kTextSegment, 1) = 0x1E;
  TheConsole().Init();
  for (int i = 0; i < 27; ++i) WriteLn("line " + std::to_string(i));
  // The 25th line end scrolled the first line out, and so on.
  EXPECT_EQ(TextRow(0), "line 3");
  EXPECT_EQ(TextRow(23), "line 26");
  EXPECT_EQ(TextRow(24), "");
  EXPECT_EQ(Attribute(24, 0), 0x1E);  // the new row in the console's colour
  EXPECT_EQ(TheConsole().row(), 24);
  EXPECT_EQ(host_.lines.size(), 27u);
}

TEST_F(ConsoleTest, Mode13hShowsNothingButTheHostGetsTheLine) {
  platform::Int10h(0x0013);
  const auto before = unit::MemorySnapshot();
  WriteLn("Runtime error 203 at 0000:0000.");
  platform::ClrScr();
  EXPECT_EQ(unit::ChangedOutside(before, {}), std::nullopt);
  EXPECT_EQ(host_.lines, std::vector<std::string>{"Runtime error 203 at 0000:0000."});
  EXPECT_EQ(platform::TheMachine().vga.mode, platform::kMode13h);
}

TEST_F(ConsoleTest, AfterTmodeTheMessageStandsOnTheFirstRow) {
  // The title screen, then graphics, then back to text.
  for (int i = 0; i < 6; ++i) WriteLn("title line");
  Gmode();
  Tmode();
  WriteLn("PCX Not Found");
  EXPECT_EQ(platform::TheMachine().vga.mode, platform::kMode3);
  EXPECT_EQ(TextRow(0), "PCX Not Found");
  EXPECT_EQ(Attribute(0, 0), 0x07);
  for (int row = 1; row < 25; ++row) EXPECT_EQ(TextRow(row), "") << row;
  EXPECT_EQ(TheConsole().row(), 1);
}

}  // namespace
