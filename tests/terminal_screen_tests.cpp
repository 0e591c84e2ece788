// The terminal backend's drawing without a terminal: cells written as
// bytes (only the changed ones), text mode as characters and colours, the
// picture's place, the terminal's capabilities from the environment and
// its answers, the nearest-pixel scaling.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "host/terminal/cells.h"
#include "host/terminal/chafa_picture.h"
#include "host/terminal/layout.h"
#include "host/terminal/sixel.h"
#include "host/terminal/term_caps.h"
#include "host/terminal/text_cells.h"

namespace {

using namespace host;

// Builds a grid from literal rows. The width comes from the first row, so there must be at least
// one and none may be shorter than it. The colours stay at a cell's defaults, which the writer
// below puts out as 37;40.
CellGrid Grid(const std::vector<std::u32string>& rows) {
  CellGrid grid;
  grid.Resize(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()));
  for (int r = 0; r < grid.rows; ++r)
    for (int c = 0; c < grid.cols; ++c)
      grid.at(c, r).ch = rows[static_cast<size_t>(r)][static_cast<size_t>(c)];
  return grid;
}

TEST(CellWriter, WritesAllThenOnlyWhatChanged) {
  CellWriter writer;
  const CellGrid first = Grid({U"ab", U"cd"});
  std::string out;
  writer.Write(first, nullptr, 0, 0, out);
  // Positions on the wire count from 1. The colours go out once before "a" and are not repeated
  // for the second row, because the writer remembers what it last set.
  EXPECT_EQ(out, "\x1b[1;1H\x1b[37;40mab\x1b[2;1Hcd");

  CellGrid second = first;
  second.at(1, 1).ch = U'\u2554';
  second.at(1, 1).fg = 0xFFFF55;
  out.clear();
  writer.Write(second, &first, 0, 0, out);
  // Only the foreground is sent, 0xFFFF55 as 255;255;85: the background is still the one this same
  // writer set in its first call. A new writer would have to send both, so the calls must share
  // one.
  EXPECT_EQ(out, "\x1b[2;2H\x1b[38;2;255;255;85m\xe2\x95\x94");

  out.clear();
  writer.Write(second, &second, 0, 0, out);
  EXPECT_EQ(out, "") << "nothing changed";
}

TEST(CellWriter, RewritesAShortGapRatherThanJumping) {
  CellWriter writer;
  const CellGrid before = Grid({U"abcdefghij"});
  std::string out;
  writer.Write(before, nullptr, 2, 3, out);
  CellGrid after = before;
  after.at(0, 0).ch = U'A';
  after.at(3, 0).ch = U'D';  // two unchanged cells between
  after.at(9, 0).ch = U'J';  // five unchanged: a jump
  out.clear();
  writer.Write(after, &before, 2, 3, out);
  // The offsets are top 2 and left 3, so cell (0, 0) lands at row 3, column 4, and cell 9 at
  // column 9 + 3 + 1 = 13. The unchanged "bc" is sent again to bridge the gap of two, while the
  // gap of five is jumped. No colours appear, as the first call left them set.
  EXPECT_EQ(out, "\x1b[3;4HAbcD\x1b[3;13HJ");
}

TEST(CellWriter, IndexedColours) {
  CellWriter writer;
  CellGrid grid = Grid({U"xyz"});
  grid.at(0, 0) = {U'x', Indexed(9), Indexed(4)};
  grid.at(1, 0) = {U'y', Indexed(200), Indexed(15)};
  grid.at(2, 0) = {U'z', Indexed(200), Indexed(15)};
  std::string out;
  writer.Write(grid, nullptr, 0, 0, out);
  // Indexes 8 to 15 use the bright codes: foreground 9 is 90 + 1 = 91, background 15 is 100 + 7 =
  // 107. Index 200 needs the 38;5;n form. "z" has the colours of "y", so nothing is sent between
  // them.
  EXPECT_EQ(out, "\x1b[1;1H\x1b[91;44mx\x1b[38;5;200;107myz");
}

TEST(TextCells, CodePage437AndTheVgaColours) {
  platform::Screen screen;
  screen.mode = platform::kMode3;
  const uint8_t chars[] = {0x01, 0xC9, 0xB0, 0xDB, 'A', 0x00, 0xFE};
  for (size_t i = 0; i < std::size(chars); ++i) {
    // Text memory holds pairs: the character at the even offset, its attribute at the odd one.
    screen.text[2 * i] = chars[i];
    screen.text[2 * i + 1] = 0x07;
  }
  screen.text[1] = 0x1E;  // yellow on blue
  // The low four bits are the foreground, the next three the background, and the top bit is blink.
  // 0x9C gives foreground 12 on background 1, so the blue expected below is the same as for 0x1E
  // and not a bright one.
  screen.text[3] = 0x9C;  // blinking light red on blue: shown steadily
  CellGrid grid;
  TextToCells(screen, TermColours::kTrue, grid);
  ASSERT_EQ(grid.cols, 80);
  ASSERT_EQ(grid.rows, 25);
  const std::u32string expected = U"\u263A\u2554\u2591\u2588A \u25A0";
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(grid.at(static_cast<int>(i), 0).ch, expected[i]) << i;
  EXPECT_EQ(grid.at(0, 0).fg, 0xFFFF55u);
  EXPECT_EQ(grid.at(0, 0).bg, 0x0000AAu);
  EXPECT_EQ(grid.at(1, 0).fg, 0xFF5555u);
  EXPECT_EQ(grid.at(1, 0).bg, 0x0000AAu);
  EXPECT_EQ(grid.at(4, 0).fg, 0xAAAAAAu);
  EXPECT_EQ(grid.at(4, 24).ch, U' ');

  TextToCells(screen, TermColours::k16, grid);
  // VGA has blue in bit 0 and red in bit 2, ANSI the other way round, so these two bits swap and
  // green and brightness stay. Yellow 14 (1110) becomes 11 (1011), and blue 1 becomes 4.
  EXPECT_EQ(grid.at(0, 0).fg, Indexed(11)) << "bright yellow";
  EXPECT_EQ(grid.at(0, 0).bg, Indexed(4)) << "blue";
  EXPECT_EQ(grid.at(1, 0).fg, Indexed(9)) << "bright red";
  EXPECT_EQ(VgaColour(6, TermColours::k16), Indexed(3)) << "brown is ANSI yellow";
  EXPECT_EQ(VgaColour(3, TermColours::k16), Indexed(6)) << "cyan";
}

TEST(PicturePlace, LargestThatFitsCentred) {
  struct Case {
    const char* what;
    TermSize size;
    bool pixels, four_by_three;
    // Top, left, columns, rows, then the size in pixels, which is 0 for symbols. A cell size of 0
    // counts as 1:2: 24 rows are 48 units high, 4:3 makes that 64 columns, and (80 - 64) / 2 = 8
    // is the left edge. Pixel pictures round up to whole cells: 450 / 13 gives 35 rows. With 25
    // rows of 16 pixels the picture is 384 high, 24 rows, not 400.
    PicturePlace place;
  } cases[] = {
      {"symbols, cells 1:2", {80, 24, 0, 0}, false, true, {0, 8, 64, 24, 0, 0}},
      {"symbols, wide cells", {80, 24, 10, 10}, false, true, {0, 24, 32, 24, 0, 0}},
      {"symbols, narrow terminal", {40, 50, 8, 16}, false, true, {17, 0, 40, 15, 0, 0}},
      {"symbols, square pixels", {80, 24, 10, 20}, false, false, {0, 2, 76, 24, 0, 0}},
      {"pixels, width bound", {100, 40, 6, 13}, true, true, {2, 0, 100, 35, 600, 450}},
      {"pixels, height bound", {200, 25, 8, 16}, true, true, {0, 68, 64, 24, 512, 384}},
      {"pixels, square", {100, 40, 6, 13}, true, false, {5, 0, 100, 29, 600, 375}},
  };
  for (const Case& c : cases) {
    const PicturePlace p = FitPicture(c.size, c.pixels, c.four_by_three);
    EXPECT_EQ(p.top, c.place.top) << c.what;
    EXPECT_EQ(p.left, c.place.left) << c.what;
    EXPECT_EQ(p.cols, c.place.cols) << c.what;
    EXPECT_EQ(p.rows, c.place.rows) << c.what;
    EXPECT_EQ(p.width, c.place.width) << c.what;
    EXPECT_EQ(p.height, c.place.height) << c.what;
  }
}

TEST(TermCaps, FromTheEnvironment) {
  using Env = std::map<std::string, std::string>;
  // A terminal that may take kitty's graphics is asked (and for sixel, in
  // case it says no): what the environment claims is not taken on trust.
  struct Case {
    Env env;
    TermGraphics graphics;
    TermColours colours;
    bool ask;
    // Defaults to false, so only the rows that expect kitty's question give a fifth value.
    bool ask_kitty = false;
  } cases[] = {
      {{{"TERM", "xterm"}}, TermGraphics::kSymbols, TermColours::k16, true},
      {{{"TERM", "xterm-256color"}}, TermGraphics::kSymbols, TermColours::k256, true},
      {{{"TERM", "xterm-256color"}, {"COLORTERM", "truecolor"}},
       TermGraphics::kSymbols,
       TermColours::kTrue,
       true},
      {{{"TERM", "xterm"}, {"XTERM_VERSION", "XTerm(379)"}},
       TermGraphics::kSymbols,
       TermColours::kTrue,
       true},
      {{{"TERM", "xterm-kitty"}}, TermGraphics::kSymbols, TermColours::kTrue, true, true},
      {{{"TERM", "xterm-256color"}, {"KITTY_WINDOW_ID", "1"}},
       TermGraphics::kSymbols,
       TermColours::kTrue,
       true,
       true},
      {{{"TERM", "foot"}}, TermGraphics::kSixel, TermColours::kTrue, false},
      {{{"TERM", "xterm-256color"}, {"TERM_PROGRAM", "WezTerm"}},
       TermGraphics::kSymbols,
       TermColours::kTrue,
       true,
       true},
      {{{"TERM", "screen-256color"}, {"KITTY_WINDOW_ID", "1"}},
       TermGraphics::kSymbols,
       TermColours::k256,
       false},
      {{{"TERM", "xterm"}, {"TMUX", "/tmp/tmux-0/default,1,0"}},
       TermGraphics::kSymbols,
       TermColours::k16,
       false},
      {{{"TERM", "linux"}}, TermGraphics::kSymbols, TermColours::k16, false},
      {{}, TermGraphics::kSymbols, TermColours::k16, false},
  };
  // Inside screen or tmux nothing is asked, even with KITTY_WINDOW_ID set, and the colours follow
  // TERM. The "foot" row is the one that gets sixel without a question.
  for (const Case& c : cases) {
    const TermCaps caps = CapsFromEnvironment([&](const char* name) -> const char* {
      auto it = c.env.find(name);
      // An unset variable must give null, as getenv does. The pointer returned for a set one
      // points into the case's own map, which outlives the call.
      return it == c.env.end() ? nullptr : it->second.c_str();
    });
    // The label is the value of the first variable in the map's sorted order, so the COLORTERM
    // case is reported as "truecolor" and not by its TERM.
    const std::string what = c.env.empty() ? "nothing" : c.env.begin()->second;
    EXPECT_EQ(caps.graphics, c.graphics) << what;
    EXPECT_EQ(caps.colours, c.colours) << what;
    EXPECT_EQ(caps.ask_for_sixel, c.ask) << what;
    EXPECT_EQ(caps.ask_for_kitty, c.ask_kitty) << what;
  }
}

TEST(TermCaps, SixelFromTheDeviceAttributes) {
  // The first field is the terminal's class and the later ones are its features, where 4 means
  // sixel. A 4 therefore counts only after the first semicolon.
  EXPECT_TRUE(AnswerHasSixel("\x1b[?63;1;2;4;6;9;15;22c"));  // xterm as a VT340
  EXPECT_TRUE(AnswerHasSixel("typed\x1b[?62;4c"));
  EXPECT_FALSE(AnswerHasSixel("\x1b[?1;2c"));  // a VT100 with options
  EXPECT_FALSE(AnswerHasSixel("\x1b[?4;6c"));  // 4 as the class is no sixel
  EXPECT_FALSE(AnswerHasSixel("\x1b[?64;14c"));
  EXPECT_FALSE(AnswerHasSixel("\x1b[?62;4"));  // unfinished
  EXPECT_FALSE(AnswerHasSixel(""));
  // A reply with an empty, negative or absurd field says nothing.
  EXPECT_FALSE(AnswerHasSixel("\x1b[?62;;4c"));
  EXPECT_FALSE(AnswerHasSixel("\x1b[?62;-4;4c"));
  // The 4 has already been read when the overlong field arrives, yet the whole reply is refused:
  // no field is believed unless all of them are well formed.
  EXPECT_FALSE(AnswerHasSixel("\x1b[?62;4;1234567c"));
  EXPECT_FALSE(AnswerHasSixel("\x1b[?62;4;c"));
  // Whether a reply has come is judged apart from what it says, so a malformed one still counts as
  // complete.
  EXPECT_TRUE(AnswerComplete("\x1b[?62;-4;4c")) << "answered all the same";
}

TEST(TermCaps, KittyOnlyWhenItAnsweredOk) {
  EXPECT_TRUE(AnswerTakesKitty("\x1b_Gi=31;OK\x1b\\\x1b[?62;22c"));
  // The reply may follow another one and may carry more keys than the image id; it is the id 31
  // and the text OK that count.
  EXPECT_TRUE(AnswerTakesKitty("\x1b[?2;0;1000;1000S\x1b_Gi=31,p=1;OK\x1b\\"));
  struct {
    const char* what;
    const char* answer;
  } no[] = {
      {"no answer but the attributes", "\x1b[?62;22c"},
      {"an error", "\x1b_Gi=31;ENOTSUPPORTED:no images\x1b\\"},
      {"an answer to another image", "\x1b_Gi=3;OK\x1b\\"},
      {"an unfinished answer", "\x1b_Gi=31;OK"},
      {"OK in another string", "\x1bPi=31;OK\x1b\\"},
      {"nothing", ""},
  };
  for (const auto& c : no) EXPECT_FALSE(AnswerTakesKitty(c.answer)) << c.what;
}

// Whatever size the terminal reports, the picture stays within its caps
// and the terminal's own largest image, centred in the whole terminal.
TEST(PicturePlace, BoundedWhateverTheTerminalReports) {
  struct Case {
    const char* what;
    TermSize size;
    bool pixels;
    PixelSize limit;
    // The same order as in the test above. For the last case 175x57 cells of 9x19 are 1575x1083
    // pixels, and the limit cuts the picture to 1000x750. That covers 112 columns (1000 / 9
    // rounded up) and 40 rows, so left is (175 - 112) / 2 = 31 and top (57 - 40) / 2 = 8.
    PicturePlace place;
  } cases[] = {
      {"symbols, 65535 cells", {65535, 65535, 0, 0}, false, {}, {32707, 32607, 320, 120, 0, 0}},
      {"pixels, 65535 cells", {65535, 65535, 0, 0}, true, {}, {32747, 32714, 107, 40, 1066, 799}},
      {"pixels, a cell of 65535 pixels", {1, 1, 65535, 65535}, true, {}, {0, 0, 1, 1, 256, 192}},
      {"pixels, within the limit", {100, 40, 6, 13}, true, {1000, 1000}, {2, 0, 100, 35, 600, 450}},
      {"pixels, past the limit", {175, 57, 9, 19}, true, {1000, 1000}, {8, 31, 112, 40, 1000, 750}},
  };
  for (const Case& c : cases) {
    const PicturePlace p = FitPicture(c.size, c.pixels, true, c.limit);
    EXPECT_EQ(p.top, c.place.top) << c.what;
    EXPECT_EQ(p.left, c.place.left) << c.what;
    EXPECT_EQ(p.cols, c.place.cols) << c.what;
    EXPECT_EQ(p.rows, c.place.rows) << c.what;
    EXPECT_EQ(p.width, c.place.width) << c.what;
    EXPECT_EQ(p.height, c.place.height) << c.what;
  }
}

TEST(TermCaps, LargestImageFromXtsmgraphics) {
  struct Case {
    const char* answer;
    PixelSize limit;
    // True once the device attributes, the reply ending in "c", have come. A graphics reply ending
    // in "S" does not complete the answer, even when its limit is usable.
    bool complete;
  } cases[] = {
      {"\x1b[?2;0;1000;1000S\x1b[?63;1;2;4c", {1000, 1000}, true},
      {"\x1b[?2;0;4096;2048S", {4096, 2048}, false},
      {"\x1b[?2;3;0S\x1b[?62;4c", {}, true},    // an error status
      {"\x1b[?1;0;256S\x1b[?62;4c", {}, true},  // colour registers, not geometry
      {"\x1b[?62;4c", {}, true},
      // Fields empty, negative (malformed: '-' is no parameter byte) or
      // absurd: the reply is dropped whole.
      {"\x1b[?2;0;99999;99999S", {}, false},
      {"\x1b[?2;0;000001000;1000S", {}, false},
      {"\x1b[?2;0;-5;-5S\x1b[?62;4c", {}, true},
      {"\x1b[?2;0;;480S", {}, false},
      {"\x1b[?2;0;640;S", {}, false},
      {"\x1b[?2;0;640;480;S", {}, false},
      {"\x1b[?2;0;640;480;7S", {}, false},
  };
  for (const Case& c : cases) {
    // The label leaves out the leading escape byte, so that a failure message is not taken as a
    // control sequence by the terminal it is printed on.
    EXPECT_EQ(AnswerGraphicsLimit(c.answer), c.limit) << c.answer + 1;
    EXPECT_EQ(AnswerComplete(c.answer), c.complete) << c.answer + 1;
  }
}

TEST(ScaleNearest, EachPixelIsOneOfTheScreens) {
  platform::Screen screen;
  screen.mode = platform::kMode13h;
  for (size_t i = 0; i < screen.pixels.size(); ++i) screen.pixels[i] = static_cast<uint8_t>(i % 7);
  // Sets only red, the first of each entry's three bytes. The largest value, 9 * 6 = 54, fits the
  // DAC's six bits.
  for (int c = 0; c < 7; ++c) screen.dac[static_cast<size_t>(3 * c)] = static_cast<uint8_t>(9 * c);
  std::vector<uint8_t> rgb, scaled;
  ScreenToRgb(screen, rgb);
  // Pixel 6 has colour 6, whose red is 54. The top bits are repeated at the bottom: 216 | 3 = 219,
  // so that 63 would become a full 255.
  EXPECT_EQ(rgb[3 * 6], 54 << 2 | 54 >> 4) << "six bits widened";
  // A 640x480 picture in a 646x481 canvas leaves six columns on the right and one row below, which
  // the last two checks look at.
  ScaleNearest(rgb, 640, 480, 646, 481, scaled);
  ASSERT_EQ(scaled.size(), 646u * 481 * 3);
  for (int y : {0, 1, 2, 3, 239, 479})
    for (int x : {0, 1, 2, 639}) {
      // Columns are exactly doubled, but rows grow by 2.4, so the division must round down: y =
      // 239 shows source row 99 and y = 479 shows row 199.
      const size_t from =
          (static_cast<size_t>(y * 200 / 480) * 320 + static_cast<size_t>(x / 2)) * 3;
      EXPECT_EQ(scaled[(static_cast<size_t>(y) * 646 + static_cast<size_t>(x)) * 3], rgb[from])
          << x << "," << y;
    }
  EXPECT_EQ(scaled[(480u * 646 + 5) * 3], 0) << "the canvas beyond is black";
  EXPECT_EQ(scaled[(10u * 646 + 642) * 3], 0);
}

// Symbols drawn frame after frame, only the changed cells again, are the
// cells drawn afresh from each frame alone: a frame with a box moved, the
// palette changed everywhere, the same frame again, another size. In each
// colour mode the terminal may have.
TEST(ChafaSymbols, OnlyTheChangedCellsDrawnGiveTheWholeFramesCells) {
  platform::Screen screen;
  screen.mode = platform::kMode13h;
  for (size_t i = 0; i < screen.dac.size(); ++i) screen.dac[i] = static_cast<uint8_t>(i * 5 % 64);
  // Fills 50x40 pixels without clipping, so the caller keeps the box within 320x200.
  const auto box = [&](int left, int top, uint8_t colour) {
    for (int y = top; y < top + 40; ++y)
      for (int x = left; x < left + 50; ++x)
        screen.pixels[static_cast<size_t>(y * 320 + x)] = colour;
  };
  // The left half is flat colour 0, so painting the box with 0 later erases it. In the right half
  // the colour climbs by 7 a row and starts at 3, which puts colour 3, altered by the palette
  // step, on the screen.
  for (size_t i = 0; i < screen.pixels.size(); ++i)
    screen.pixels[i] = static_cast<uint8_t>(i % 320 < 160 ? 0 : i * 7 / 320 % 256);
  struct Step {
    const char* what;
    std::function<void()> change;
    int cols, rows;
  };
  const Step steps[] = {
      {"first frame", [] {}, 100, 40},
      {"a box drawn", [&] { box(20, 30, 200); }, 100, 40},
      {"the box moved", [&] { box(20, 30, 0), box(27, 33, 200); }, 100, 40},
      {"the palette changed", [&] { screen.dac[3 * 200] ^= 0x20, screen.dac[3 * 3 + 1] ^= 0x11; },
       100, 40},
      {"the same frame again", [] {}, 100, 40},
      {"another size", [] {}, 37, 19},
      {"a pixel at the corner", [&] { screen.pixels[64000 - 1] ^= 0xFF; }, 37, 19},
  };
  std::string term = "TERM=xterm-256color";
  // The environment block is an array of writable strings ended by null; it points into `term`,
  // which must stay alive as long as the pictures use it.
  char* env[] = {term.data(), nullptr};
  for (const TermColours colours : {TermColours::kTrue, TermColours::k256, TermColours::k16}) {
    // The steps change the one shared screen through their captures. It is put back after each
    // colour mode, so that every mode starts from the same first frame.
    const platform::Screen start = screen;
    ChafaPicture drawn(TermGraphics::kSymbols, colours, env);
    for (const Step& step : steps) {
      step.change();
      const PicturePlace place{0, 0, step.cols, step.rows};
      CellGrid incremental, afresh;
      drawn.Symbols(screen, place, incremental);
      // A new picture for each step, with no earlier frame to build on and, by the final 0, no
      // table of kept cells. It is the reference for `drawn`, which lives through all the steps.
      ChafaPicture(TermGraphics::kSymbols, colours, env, 0).Symbols(screen, place, afresh);
      // Both sizes must hold before the loop below uses one index for both grids.
      ASSERT_EQ(incremental.cols, step.cols);
      ASSERT_EQ(incremental.rows, step.rows);
      int differing = 0;
      for (size_t i = 0; i < afresh.cells.size(); ++i)
        differing += !(incremental.cells[i] == afresh.cells[i]);
      EXPECT_EQ(differing, 0) << step.what << ", colours " << static_cast<int>(colours);
    }
    screen = start;
  }
}

// A sixel image read back as a terminal reads it: register numbers per pixel.
struct SixelImage {
  int width = 0, height = 0;
  std::map<int, std::array<int, 3>> registers;
  std::vector<int> pixels;  // -1 where nothing was drawn
};

// Reads the image in one pass, with `i` as the position shared with `number`. It expects
// well-formed output: the size must come before the first data, because that is where the pixels
// are allocated.
SixelImage DecodeSixel(const std::string& s) {
  SixelImage image;
  size_t i = s.find('q') + 1;
  // Leaves `i` on the first character that is not a digit, and gives 0 if there was none. Callers
  // step over the separators themselves.
  const auto number = [&] {
    int n = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') n = n * 10 + (s[i++] - '0');
    return n;
  };
  int colour = 0, x = 0, band = 0;
  while (i < s.size() && s[i] != '\x1b') {
    const char c = s[i];
    if (c == '"') {
      ++i;
      // The first two numbers are the pixel's aspect ratio and are dropped; each ++i passes a
      // semicolon.
      number(), ++i, number(), ++i;
      image.width = number();
      ++i;
      image.height = number();
      image.pixels.assign(static_cast<size_t>(image.width * image.height), -1);
    } else if (c == '#') {
      ++i;
      colour = number();
      // "#5" alone selects a register, while "#5;2;r;g;b" also defines it. The first of the four
      // values is the colour system, so only the last three are stored.
      if (s[i] == ';') {
        std::array<int, 4> v{};
        for (int& k : v) ++i, k = number();
        image.registers[colour] = {v[1], v[2], v[3]};
      }
    } else if (c == '$' || c == '-') {
      // Both characters return to the left edge. "$" stays in the band, so that another colour can
      // be drawn over it, and "-" moves down six rows.
      x = 0;
      band += c == '-' ? 6 : 0;
      ++i;
    } else {
      int count = 1;
      if (c == '!') ++i, count = number();
      // A data character is six pixels in a column, offset by "?", with the lowest bit on top: "~"
      // is 63, all six set. Clear bits leave the pixel as it was, which lets several colours share
      // a band.
      const int bits = s[i++] - '?';
      for (int k = 0; k < count; ++k, ++x)
        for (int r = 0; r < 6; ++r)
          if (bits & (1 << r) && band + r < image.height && x < image.width)
            image.pixels[static_cast<size_t>((band + r) * image.width + x)] = colour;
    }
  }
  return image;
}

TEST(SixelImage, EveryPixelInItsOwnRegister) {
  platform::Screen screen;
  screen.mode = platform::kMode13h;
  // Blocks of 40x25 pixels take colours 0 to 63, and every seventh pixel is one higher, so there
  // are both long runs and single pixels to encode.
  for (size_t i = 0; i < screen.pixels.size(); ++i)
    screen.pixels[i] = static_cast<uint8_t>((i % 320) / 40 + (i / 320 / 25) * 8 + (i % 7 == 0));
  for (size_t i = 0; i < 768; ++i) screen.dac[i] = static_cast<uint8_t>((i * 37) % 64);
  std::string out;
  AppendSixelImage(screen, 643, 401, out);
  ASSERT_TRUE(out.starts_with("\x1bP"));
  ASSERT_TRUE(out.ends_with("\x1b\\"));
  // The character just before the closing escape and backslash must not be "-", which would open
  // an empty band.
  EXPECT_FALSE(out.substr(out.size() - 3).starts_with("-")) << "no band after the last";
  const SixelImage image = DecodeSixel(out);
  ASSERT_EQ(image.width, 643);
  ASSERT_EQ(image.height, 401);
  // The picture uses only colours 0 to 64, yet the whole palette must be defined.
  EXPECT_EQ(image.registers.size(), 256u);
  for (int n : {0, 1, 255}) {
    for (size_t k = 0; k < 3; ++k) {
      const int v8 = screen.dac[static_cast<size_t>(3 * n) + k] << 2 |
                     screen.dac[static_cast<size_t>(3 * n) + k] >> 4;
      // The DAC's six bits are widened to eight first and then turned into sixel's percentage, the
      // same two steps as for the image.
      EXPECT_EQ(image.registers.at(n)[k], SixelPercent(v8)) << n;
    }
  }
  int wrong = 0;
  // Register numbers are compared, not colours, so a pixel drawn in another register of equal
  // colour is still wrong. So is one never drawn, as -1 matches no byte. Neither 643 nor 401 is a
  // multiple of the screen's size, so source pixels repeat unevenly; the last column maps to 642 *
  // 320 / 643 = 319.
  for (int y = 0; y < 401; ++y)
    for (int x = 0; x < 643; ++x)
      wrong += image.pixels[static_cast<size_t>(y * 643 + x)] !=
               screen.pixels[static_cast<size_t>(y * 200 / 401 * 320 + x * 320 / 643)];
  EXPECT_EQ(wrong, 0);
}

}  // namespace
