// The text console: start-up colour, clearing, lines at the cursor,
// scrolling, and what it does in mode 13h and after a mode switch; the
// colours, the cursor and text without a line end of a DOS run-time's
// console, and what of it reaches the host.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "platform/console.h"
#include "platform/runtime.h"
#include "platform/startup.h"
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

// TextColor keeps the background and takes colour and blink; TextBackground
// keeps colour and blink and takes three bits, as a DOS run-time's did.
TEST_F(ConsoleTest, ColoursSetTheAttributeAsADosRunTimeDid) {
  struct Case {
    uint8_t start;
    void (*set)(uint8_t);
    uint8_t colour, attribute;
  };
  using platform::TextBackground;
  using platform::TextColor;
  const Case cases[] = {
      {0x07, TextColor, platform::Yellow, 0x0E},
      {0x1E, TextColor, platform::LightRed | platform::Blink, 0x9C},
      {0x9C, TextColor, platform::Black, 0x10},
      {0x1E, TextColor, 0x30, 0x10},  // bits 4-6 are not the text colour's
      {0x07, TextBackground, platform::Blue, 0x17},
      {0x9C, TextBackground, platform::Cyan, 0xBC},
      {0x0E, TextBackground, platform::White, 0x7E},  // no bright backgrounds
  };
  for (const Case& c : cases) {
    TheConsole().set_attribute(c.start);
    c.set(c.colour);
    EXPECT_EQ(TheConsole().attribute(), c.attribute) << int{c.start} << " " << int{c.colour};
  }
  // Text, a line end's new rows and a clear take the colours set.
  TheConsole().set_attribute(0x07);
  platform::TextBackground(platform::Blue);
  platform::TextColor(platform::Yellow);
  platform::ClrScr();
  EXPECT_EQ(Attribute(24, 79), 0x1E);
  WriteLn("x");
  platform::TextColor(platform::White);
  for (int i = 0; i < 30; ++i) WriteLn("scroll");
  EXPECT_EQ(Attribute(23, 0), 0x1F);
  EXPECT_EQ(Attribute(24, 0), 0x1F);  // the row scrolling made
  EXPECT_EQ(Attribute(0, 79), 0x1E);  // a row of the clear, scrolled up
}

TEST_F(ConsoleTest, GotoXYIsOneBasedAndIgnoresPlacesOffTheScreen) {
  platform::GotoXY(30, 12);
  platform::Write("ab");
  EXPECT_EQ(TextRow(11), std::string(29, ' ') + "ab");
  EXPECT_EQ(platform::WhereX(), 32);
  EXPECT_EQ(platform::WhereY(), 12);
  for (const auto& [x, y] : {std::pair{0, 1}, {1, 0}, {81, 1}, {1, 26}, {255, 255}}) {
    platform::GotoXY(static_cast<uint8_t>(x), static_cast<uint8_t>(y));
    EXPECT_EQ(platform::WhereX(), 32) << x << "," << y;
    EXPECT_EQ(platform::WhereY(), 12) << x << "," << y;
  }
  platform::GotoXY(1, 1);
  EXPECT_EQ(TheConsole().row(), 0);
  EXPECT_EQ(TheConsole().col(), 0);
  // The last cell: the text wraps, the screen scrolls, the cursor stands
  // at the start of the new bottom row.
  platform::GotoXY(80, 25);
  platform::Write("yz");
  EXPECT_EQ(TextRow(23), std::string(79, ' ') + "y");
  EXPECT_EQ(TextRow(24), "z");
  EXPECT_EQ(platform::WhereX(), 2);
  EXPECT_EQ(platform::WhereY(), 25);
}

TEST_F(ConsoleTest, WriteTakesTheControlCharactersAsDosDid) {
  platform::Write("abc\b\bX\rY\nZ\a");
  EXPECT_EQ(TextRow(0), "YXc");  // BS back two, X over b, CR to the start
  EXPECT_EQ(TextRow(1), " Z");   // LF down a row, in the same column; BEL draws nothing
  EXPECT_EQ(platform::WhereX(), 3);
  EXPECT_EQ(platform::WhereY(), 2);
  platform::GotoXY(1, 3);
  platform::Write("\b");  // not past the first column
  EXPECT_EQ(platform::WhereX(), 1);
}

// The host gets what is written a line at a time: a line end ends one,
// and so do a cursor move, a clear and the program's end, so that nothing
// written is lost or run together.
TEST_F(ConsoleTest, TheHostGetsWhatIsWrittenALineAtATime) {
  platform::Write("Score: ");
  platform::Write("10");
  EXPECT_TRUE(host_.lines.empty());
  WriteLn("!");
  platform::Write("one\ntwo");
  platform::GotoXY(1, 10);
  platform::Write("cleared");
  platform::ClrScr();
  platform::GotoXY(1, 1);  // nothing written since: no empty line
  EXPECT_EQ(host_.lines, (std::vector<std::string>{"Score: 10!", "one", "two", "cleared"}));

  struct Case {
    const char* what;
    void (*main_sequence)();
  };
  const Case endings[] = {
      {"returns", [] { platform::Write("last words"); }},
      {"halts",
       [] {
         platform::Write("last words");
         platform::Halt(3);
       }},
  };
  for (const Case& c : endings) {
    unit::FreshMachine(host_);
    host_.lines.clear();
    platform::RunProgram({nullptr, nullptr, c.main_sequence});
    EXPECT_EQ(host_.lines, std::vector<std::string>{"last words"}) << c.what;
  }
  // In mode 13h nothing is drawn, and the host gets the same lines.
  unit::FreshMachine(host_);
  host_.lines.clear();
  platform::Int10h(0x0013);
  const auto before = unit::MemorySnapshot();
  platform::GotoXY(5, 5);
  platform::Write("A");
  WriteLn("B");
  EXPECT_EQ(unit::ChangedOutside(before, {}), std::nullopt);
  EXPECT_EQ(host_.lines, std::vector<std::string>{"AB"});
}

}  // namespace
