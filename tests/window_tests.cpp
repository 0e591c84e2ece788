// The window backend's parts that need no display: the keyboard mapping,
// the geometry of the presentation, the software scaling of screenshots and
// their file names.
#include <gtest/gtest.h>

#include "scaler/features.h"

#if SCALER_HAVE(WINDOW)

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "host/view/picture_scaler.h"
#include "host/view/screen_picture.h"
#include "host/view/view_geometry.h"
#include "host/window/sdl_key_codes.h"
#include "host/window/window_screenshot.h"
#include "platform/keyboard.h"
#include "tests/support/run_program.h"
#include "tests/support/skip.h"

namespace {

using namespace host;
namespace fs = std::filesystem;

// Calls the key mapping, geometry, drawing, scaling and screenshot functions directly and compares
// the results with fixed values or with a second way of computing them. Pictures follow one path:
// DrawPicture turns a Screen into 0xAARRGGBB pixels, then ScalePicture makes RGB bytes of them or
// PictureScaler writes 32-bit pixels into a buffer with a pitch. ScalePicture is the yardstick for
// PictureScaler, and a whole scaling is the yardstick for a partial one. Each test builds its own
// data, so the order of the tests does not matter.
constexpr HostModifiers kPlain{};
constexpr HostModifiers kShift{.shift = true};
constexpr HostModifiers kCtrl{.ctrl = true};
constexpr HostModifiers kAlt{.alt = true};
constexpr HostModifiers kCaps{.caps_lock = true};
constexpr HostModifiers kCapsShift{.shift = true, .caps_lock = true};
constexpr HostModifiers kNumLock{.num_lock = true};

// One row of the key table. The word counts only when the action is kType; the other rows hold 0
// there and it is not compared.
struct KeyCase {
  const char* what;
  SDL_Scancode key;
  HostModifiers mods;
  HostAction action;
  uint16_t word;
};

constexpr auto kType = HostAction::kType;
constexpr auto kNone = HostAction::kNone;

// The word is the scan code above the character. Z is 0x2C: Caps Lock gives 'Z' (0x5A), and Shift
// on top of it cancels out to 'z' (0x7A). Shift likewise inverts NumLock on the keypad, so 7 with
// Shift alone is the digit, 0x4737. Function keys change their scan code instead: F1 is 0x3B, 0x54
// with Shift and 0x68 with Alt.
const KeyCase kKeyCases[] = {
    {"letter", SDL_SCANCODE_A, kPlain, kType, 0x1E61},
    {"letter by position", SDL_SCANCODE_Q, kPlain, kType, 0x1071},
    {"Shift letter", SDL_SCANCODE_A, kShift, kType, 0x1E41},
    {"Caps Lock letter", SDL_SCANCODE_Z, kCaps, kType, 0x2C5A},
    {"Caps Lock and Shift letter", SDL_SCANCODE_Z, kCapsShift, kType, 0x2C7A},
    {"Caps Lock leaves digits", SDL_SCANCODE_1, kCaps, kType, 0x0231},
    {"Shift digit", SDL_SCANCODE_1, kShift, kType, 0x0221},
    {"Ctrl letter is its control code", SDL_SCANCODE_A, kCtrl, kType, 0x1E01},
    {"Ctrl+C is only the control code", SDL_SCANCODE_C, kCtrl, kType, 0x2E03},
    {"Alt letter", SDL_SCANCODE_X, kAlt, kType, 0x2D00},
    {"Alt digit", SDL_SCANCODE_1, kAlt, kType, 0x7800},
    {"Alt F1", SDL_SCANCODE_F1, kAlt, kType, 0x6800},
    {"Alt with a symbol key stores nothing", SDL_SCANCODE_COMMA, kAlt, kNone, 0},
    {"Enter", SDL_SCANCODE_RETURN, kPlain, kType, 0x1C0D},
    {"keypad Enter", SDL_SCANCODE_KP_ENTER, kPlain, kType, 0x1C0D},
    {"Esc", SDL_SCANCODE_ESCAPE, kPlain, kType, 0x011B},
    {"Space", SDL_SCANCODE_SPACE, kPlain, kType, 0x3920},
    {"Backspace", SDL_SCANCODE_BACKSPACE, kPlain, kType, 0x0E08},
    {"F1", SDL_SCANCODE_F1, kPlain, kType, 0x3B00},
    {"Shift F1", SDL_SCANCODE_F1, kShift, kType, 0x5400},
    {"Ctrl F10", SDL_SCANCODE_F10, kCtrl, kType, 0x6700},
    {"Up", SDL_SCANCODE_UP, kPlain, kType, 0x4800},
    {"Ctrl Left", SDL_SCANCODE_LEFT, kCtrl, kType, 0x7300},
    {"Del", SDL_SCANCODE_DELETE, kPlain, kType, 0x5300},
    {"PgDn", SDL_SCANCODE_PAGEDOWN, kPlain, kType, 0x5100},
    {"keypad 8 with NumLock", SDL_SCANCODE_KP_8, kNumLock, kType, 0x4838},
    {"keypad 8 without NumLock", SDL_SCANCODE_KP_8, kPlain, kType, 0x4800},
    {"keypad 7 with Shift, no NumLock", SDL_SCANCODE_KP_7, kShift, kType, 0x4737},
    {"keypad period without NumLock", SDL_SCANCODE_KP_PERIOD, kPlain, kType, 0x5300},
    {"keypad 5 without NumLock", SDL_SCANCODE_KP_5, kPlain, kNone, 0},
    {"keypad plus", SDL_SCANCODE_KP_PLUS, kPlain, kType, 0x4E2B},
    {"Ctrl+Pause", SDL_SCANCODE_PAUSE, kCtrl, HostAction::kCtrlBreak, 0},
    {"Ctrl+ScrollLock", SDL_SCANCODE_SCROLLLOCK, kCtrl, HostAction::kCtrlBreak, 0},
    {"Pause alone", SDL_SCANCODE_PAUSE, kPlain, kNone, 0},
    {"F11", SDL_SCANCODE_F11, kPlain, HostAction::kToggleFullscreen, 0},
    {"Shift F11 is the host's too", SDL_SCANCODE_F11, kShift, HostAction::kToggleFullscreen, 0},
    {"Alt+Enter", SDL_SCANCODE_RETURN, kAlt, HostAction::kToggleFullscreen, 0},
    {"F12", SDL_SCANCODE_F12, kPlain, HostAction::kScreenshot, 0},
    {"a key the PC lacks", SDL_SCANCODE_APPLICATION, kPlain, kNone, 0},
};

TEST(HostKeys, TypeAsThePcKeyboard) {
  // The checks in the loop do not stop the test, so one wrong row still lets the rest be reported
  // under their names.
  for (const KeyCase& c : kKeyCases) {
    const HostKey key = MapHostKey(c.key, c.mods);
    EXPECT_EQ(key.action, c.action) << c.what;
    if (c.action == kType) {
      EXPECT_EQ(key.word, c.word) << c.what << std::hex << " got " << key.word;
    }
  }
}

// Both keys are typed before anything is read, so the test also covers the order in which waiting
// keys come out. 0x3B00 and 0x4800 have a zero low byte, and each gives that 0 first and its high
// byte on the next read.
TEST(HostKeys, KeysWithoutCharacterAreReadAsTwoCharacters) {
  platform::Keyboard keyboard;
  for (SDL_Scancode key : {SDL_SCANCODE_F1, SDL_SCANCODE_UP})
    ASSERT_TRUE(keyboard.Type(MapHostKey(key, kPlain).word));
  const char expected[] = {0, 0x3B, 0, 0x48};
  for (char c : expected) {
    ASSERT_TRUE(keyboard.KeyWaiting());
    EXPECT_EQ(keyboard.TakeCharacter(), c);
  }
  // Four reads must use up two keys, with no half of a word left behind.
  EXPECT_FALSE(keyboard.KeyWaiting());
}

// One step of scale is 320x240 with the aspect correction and 320x200 without. On 3840x2100 the
// limit of 85% is 1785 rows: 7 x 240 = 1680 fits and 8 x 240 = 1920 does not, hence 7.
TEST(WindowGeometry, StartingSize) {
  EXPECT_EQ(WindowSize(3, true), (Size{960, 720}));
  EXPECT_EQ(WindowSize(2, false), (Size{640, 400}));
  struct Case {
    Size usable;
    bool aspect;
    int scale;
  } cases[] = {
      {{1920, 1050}, true, 3},   // 4 x 240 = 960 is more than 85% of 1050
      {{1920, 1050}, false, 4},  // 4 x 200 = 800 fits
      {{3840, 2100}, true, 7},
      {{640, 400}, true, 1},  // nothing fits: the smallest
  };
  for (const Case& c : cases)
    EXPECT_EQ(DefaultScale(c.usable, c.aspect), c.scale)
        << c.usable.width << "x" << c.usable.height;
}

// The box is the largest of the shown shape, centred, with fractions dropped: in 300x100 a 4:3 box
// is 133 wide and starts at (300 - 133) / 2 = 83. The factors are the box over the picture,
// rounded up: 1440 / 320 = 4.5 gives 5 and 1080 / 200 = 5.4 gives 6. A box smaller than the
// picture still gets 1.
TEST(WindowGeometry, LetterboxAndPrescale) {
  struct Case {
    Size output;
    Size picture;
    bool aspect;
    Rect box;
    Size factors;
  } cases[] = {
      {{640, 400}, {320, 200}, false, {0, 0, 640, 400}, {2, 2}},       // exact: no filtering
      {{640, 480}, {320, 200}, true, {0, 0, 640, 480}, {2, 3}},        // 600 rows to 480
      {{1920, 1080}, {320, 200}, true, {240, 0, 1440, 1080}, {5, 6}},  // bars left and right
      {{1280, 1200}, {320, 200}, true, {0, 120, 1280, 960}, {4, 5}},   // bars above and below
      {{960, 720}, {720, 400}, true, {0, 0, 960, 720}, {2, 2}},        // text 4:3
      {{300, 100}, {320, 200}, true, {83, 0, 133, 100}, {1, 1}},       // smaller than the picture
  };
  for (const Case& c : cases) {
    const Rect box = Letterbox(c.output, ShownShape(c.picture, c.aspect));
    EXPECT_EQ(box, c.box) << c.output.width << "x" << c.output.height;
    EXPECT_EQ(PrescaleFactors(c.picture, {box.width, box.height}), c.factors)
        << c.output.width << "x" << c.output.height;
  }
  // The third argument caps the enlarged picture. Unlimited, the factors would be 13 and 15; 2048
  // / 320 = 6.4 and 2048 / 200 = 10.24 are rounded down to 6 and 10, so that the result stays
  // within the cap.
  EXPECT_EQ(PrescaleFactors({320, 200}, {4000, 3000}, {2048, 2048}), (Size{6, 10}));
  // The width grows by a whole factor, 4 for 320 and 2 for 720, and with the aspect correction the
  // height is three quarters of it: 1440 x 3 / 4 = 1080.
  EXPECT_EQ(ScreenshotSize({320, 200}, true), (Size{1280, 960}));
  EXPECT_EQ(ScreenshotSize({320, 200}, false), (Size{1280, 800}));
  EXPECT_EQ(ScreenshotSize({720, 400}, true), (Size{1440, 1080}));
}

// A mode 13h screen whose even rows are colour 0, left at the default DAC entry, and whose odd
// rows are colour 1. Neighbouring rows differ strongly in red, which lets the scaling test tell a
// pure row from a blended one by that channel alone.
platform::Screen StripedScreen() {
  platform::Screen screen;
  screen.mode = platform::kMode13h;
  screen.dac[3 * 1 + 0] = 63;  // colour 1: (63, 32, 1)
  screen.dac[3 * 1 + 1] = 32;
  screen.dac[3 * 1 + 2] = 1;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) screen.pixels[320 * y + x] = (y % 2) ? 1 : 0;
  return screen;
}

TEST(WindowPicture, ModeThirteenInTheDacsColours) {
  Picture picture;
  DrawPicture(StripedScreen(), false, picture);
  ASSERT_EQ(picture.size, (Size{320, 200}));
  EXPECT_EQ(picture.pixels[0], 0xFF000000u);
  // Index 320 is the first pixel of row 1. Its 6-bit levels widen to 8 bits: 63 gives 252 | 3 =
  // 0xFF, 32 gives 128 | 2 = 0x82 and 1 gives 4 | 0 = 0x04.
  EXPECT_EQ(picture.pixels[320], 0xFFFF8204u);  // (v << 2) | (v >> 4)

  platform::Screen text;
  // The same Picture is used again on purpose: drawing must resize it. A default Screen is a text
  // screen, 80 cells of 9 pixels by 25 cells of 16.
  DrawPicture(text, true, picture);
  EXPECT_EQ(picture.size, (Size{720, 400}));
}

// Rows of the picture stay even: at 4:3 each of the 200 rows is 4.8 rows
// of the screenshot, so every row shows in at least 4 rows of its own pure
// colour, with at most one blended row at each edge. Square pixels are
// plain copies.
TEST(WindowPicture, ScaledRowsStayEven) {
  Picture picture;
  DrawPicture(StripedScreen(), false, picture);
  const std::vector<uint8_t> rgb = ScalePicture(picture, {1280, 960});
  ASSERT_EQ(rgb.size(), 1280u * 960 * 3);
  std::vector<int> pure_rows(200, 0);
  int blended = 0;
  for (int y = 0; y < 960; ++y) {
    // One sample for each output row is enough, since the stripes are the same across the whole
    // width. Red is 0 in one stripe and 0xFF in the other, so a value between them means a blend
    // of two rows.
    const uint8_t red = rgb[(static_cast<size_t>(y) * 1280 + 640) * 3];
    if (red == 0 || red == 0xFF)
      ++pure_rows[std::min(199, y * 200 / 960)];
    else
      ++blended;
  }
  for (int row = 0; row < 200; ++row) EXPECT_GE(pure_rows[row], 4) << "row " << row;
  EXPECT_LE(blended, 200);

  const std::vector<uint8_t> square = ScalePicture(picture, {1280, 800});
  // Each picture row fills exactly four output rows, so y / 4 names it: y = 6 lies in row 1, which
  // is red. Steps of 3 hit the bands at changing offsets.
  for (int y = 0; y < 800; y += 3)
    EXPECT_EQ(square[(static_cast<size_t>(y) * 1280 + 5) * 3], (y / 4) % 2 ? 0xFF : 0) << y;
}

// The window's one-pass scaling shows what the screenshot's reference
// scaling computes, within 1 in each channel, for the window's sizes and odd
// ones (shrinking within a factor, bars' sizes, pictures of odd sizes); it
// writes only its rows of the output, at its pitch.
TEST(WindowPicture, OnePassScalingMatchesTheReference) {
  struct Case {
    Size picture;
    Size size;
  } cases[] = {
      {{320, 200}, {320, 240}},   {{320, 200}, {640, 480}}, {{320, 200}, {960, 720}},
      {{320, 200}, {1280, 960}},  {{320, 200}, {640, 400}}, {{320, 200}, {133, 100}},
      {{320, 200}, {1440, 1080}}, {{720, 400}, {960, 720}}, {{720, 400}, {1280, 960}},
      {{7, 5}, {37, 23}},         {{7, 5}, {3, 2}},         {{5, 3}, {21, 12}},
  };
  for (const Case& c : cases) {
    Picture picture{c.picture, {}};
    uint32_t seed = 7;
    for (int i = 0; i < c.picture.width * c.picture.height; ++i) {
      // A fixed seed gives the same noise in every run, so a failure can be repeated. Unsigned
      // arithmetic wraps, and the shift leaves 24 bits for the colour below an opaque alpha.
      seed = seed * 1103515245u + 12345u;
      picture.pixels.push_back(0xFF000000u | seed >> 8);
    }
    const std::vector<uint8_t> reference = ScalePicture(picture, c.size);
    // The buffer has three spare pixels after each row and one after the last, all preset to
    // kGuard. A write past a row's end, or a scaler that takes the width for the pitch, changes
    // one of them.
    const size_t pitch = static_cast<size_t>(c.size.width) + 3;
    constexpr uint32_t kGuard = 0x12345678u;
    std::vector<uint32_t> out(pitch * static_cast<size_t>(c.size.height) + 1, kGuard);
    PictureScaler scaler(c.picture, c.size);
    scaler.Scale(picture, out.data(), pitch);
    int worst = 0;
    bool guards = out.back() == kGuard;
    for (int y = 0; y < c.size.height; ++y) {
      for (int x = 0; x < c.size.width + 3; ++x) {
        const uint32_t pixel = out[static_cast<size_t>(y) * pitch + static_cast<size_t>(x)];
        if (x >= c.size.width) {
          guards = guards && pixel == kGuard;
          continue;
        }
        // An alpha other than 0xFF counts as an error of 255, so it fails the same limit of 1 as
        // the colours do.
        worst = std::max(worst, pixel >> 24 == 0xFF ? 0 : 255);
        for (int ch = 0; ch < 3; ++ch) {
          const int want = reference[(static_cast<size_t>(y) * c.size.width + x) * 3 + ch];
          // Shifts of 16, 8 and 0 take red, green and blue, the order of the reference's bytes.
          const int got = static_cast<int>(pixel >> (16 - 8 * ch) & 0xFF);
          worst = std::max(worst, std::abs(want - got));
        }
      }
    }
    EXPECT_LE(worst, 1) << c.picture.width << "x" << c.picture.height << " at " << c.size.width
                        << "x" << c.size.height;
    EXPECT_TRUE(guards) << c.size.width << "x" << c.size.height;
  }
}

// The seed is passed by value and decides the whole picture: equal seeds give equal pictures, and
// different seeds supply the replacement pixels for the partial scaling test.
Picture NoisePicture(Size size, uint32_t seed) {
  Picture picture{size, {}};
  for (int i = 0; i < size.width * size.height; ++i) {
    seed = seed * 1103515245u + 12345u;
    picture.pixels.push_back(0xFF000000u | seed >> 8);
  }
  return picture;
}

// A change scaled alone: the output is then what scaling the whole new
// picture gives, and nothing outside the rectangle it returns was written
// (the output keeps the old picture there). Cases: one text cell at the
// window's sizes, edges and corners, copies and blends across, a change
// of nothing.
TEST(WindowPicture, AChangeScaledAloneGivesTheWholePicturesOutput) {
  // Rectangles are in picture pixels. In the 720x400 pictures they are text cells of 9x16: x = 711
  // is column 79 and y = 384 is row 24, so the last column and the last row are both covered.
  struct Case {
    Size picture;
    Size size;
    Rect changed;
  } cases[] = {
      {{720, 400}, {960, 720}, {9 * 40, 16 * 12, 9, 16}},
      {{720, 400}, {1280, 960}, {0, 384, 9, 16}},
      {{720, 400}, {720, 400}, {711, 0, 9, 16}},
      {{320, 200}, {320, 240}, {100, 50, 1, 1}},
      {{320, 200}, {640, 400}, {319, 199, 1, 1}},
      {{320, 200}, {1280, 960}, {0, 0, 320, 3}},
      {{7, 5}, {37, 23}, {2, 1, 3, 3}},
      {{7, 5}, {3, 2}, {6, 4, 1, 1}},
      {{320, 200}, {640, 480}, {10, 10, 0, 0}},
  };
  for (const Case& c : cases) {
    const std::string what = std::to_string(c.size.width) + "x" + std::to_string(c.size.height) +
                             " at " + std::to_string(c.changed.x) + "," +
                             std::to_string(c.changed.y);
    Picture picture = NoisePicture(c.picture, 7);
    const Picture other = NoisePicture(c.picture, 99);
    const size_t pitch = static_cast<size_t>(c.size.width) + 3;
    std::vector<uint32_t> before(pitch * static_cast<size_t>(c.size.height), 0x12345678u);
    PictureScaler scaler(c.picture, c.size);
    scaler.Scale(picture, before.data(), pitch);
    // Only the pixels inside the rectangle are replaced. A difference elsewhere would break the
    // promise made to the partial Scale, and its output could not match the whole one.
    for (int y = c.changed.y; y < c.changed.y + c.changed.height; ++y)
      for (int x = c.changed.x; x < c.changed.x + c.changed.width; ++x) {
        const size_t i = static_cast<size_t>(y * c.picture.width + x);
        picture.pixels[i] = other.pixels[i];
      }
    // Both copies start from the old output, padding included, so the two vectors can be compared
    // whole.
    std::vector<uint32_t> whole = before, out = before;
    // A new scaler makes the expected output, so anything the first one keeps from its earlier
    // call cannot affect both sides.
    PictureScaler(c.picture, c.size).Scale(picture, whole.data(), pitch);
    // The partial call needs the old picture's output in the buffer, since it fills in only the
    // area it returns.
    const Rect area = scaler.Scale(picture, out.data(), pitch, c.changed);
    EXPECT_EQ(out, whole) << what;
    bool outside_kept = true;
    // The loop runs over the padding too, which is outside any valid area and must keep its old
    // value.
    for (int y = 0; y < c.size.height; ++y)
      for (int x = 0; x < c.size.width + 3; ++x) {
        const bool inside =
            x >= area.x && x < area.x + area.width && y >= area.y && y < area.y + area.height;
        const size_t i = static_cast<size_t>(y) * pitch + static_cast<size_t>(x);
        if (!inside) outside_kept = outside_kept && out[i] == before[i];
      }
    EXPECT_TRUE(outside_kept) << what;
    // An empty change must return the default Rect, not an empty one placed at 10,10.
    if (c.changed.width == 0) {
      EXPECT_EQ(area, Rect{}) << what;
    }
    // A cell of 9x16 shown at most twice its size touches a few more
    // pixels than it covers, never whole rows or columns.
    if (c.picture.width == 720) {
      // At 1280x960 a cell covers 9 x 1280 / 720 = 16 columns and 16 x 960 / 400 = 38 rows, so the
      // area may be at most 19 by 41.
      EXPECT_LE(area.width, 9 * c.size.width / 720 + 3) << what;
      EXPECT_LE(area.height, 16 * c.size.height / 400 + 3) << what;
    }
  }
}

// The blink draws the cursor's cell alone, the same as the whole text
// screen drawn with the cursor the other way; a cursor outside the screen,
// or a graphics screen, draws nothing.
TEST(WindowPicture, TheCursorsCellAloneDrawsTheBlink) {
  platform::Screen text;
  // Cells are pairs of a character and an attribute byte. Both vary along the screen, so drawing
  // the wrong cell or colours would show in the comparison.
  for (size_t i = 0; i < text.text.size(); i += 2) {
    text.text[i] = static_cast<uint8_t>('A' + i % 26);
    text.text[i + 1] = static_cast<uint8_t>(0x1E + i % 7);
  }
  // The last cell of the screen, where an error in the offset would run past the end: its pixels
  // start at 711,384.
  text.cursor_row = 24;
  text.cursor_col = 79;
  for (const bool on : {true, false}) {
    Picture blinked, whole;
    // The picture starts with the cursor in the opposite state, so DrawCursor must both paint the
    // cursor and, when it is off, bring the plain character back.
    DrawPicture(text, !on, blinked);
    EXPECT_EQ(DrawCursor(text, on, blinked), (Rect{79 * 9, 24 * 16, 9, 16}));
    DrawPicture(text, on, whole);
    EXPECT_EQ(blinked.pixels, whole.pixels) << on;
  }
  Picture picture;
  DrawPicture(text, false, picture);
  const Picture drawn = picture;
  // Row 25 and column 80 are the first ones past the 25x80 screen, and -1 tests the lower bound.
  // The copy taken above shows afterwards that no pixel was touched.
  for (const auto& [row, col] : {std::pair{25, 0}, std::pair{0, 80}, std::pair{-1, 3}}) {
    text.cursor_row = row;
    text.cursor_col = col;
    EXPECT_EQ(DrawCursor(text, true, picture), Rect{}) << row << "," << col;
  }
  EXPECT_EQ(picture.pixels, drawn.pixels);
  Picture graphics;
  DrawPicture(StripedScreen(), false, graphics);
  EXPECT_EQ(DrawCursor(StripedScreen(), true, graphics), Rect{});
}

TEST(WindowScreenshot, NeverOverwritesAnEarlierFile) {
  testing_support::TempDir dir;
  // The existing file is not a PNG, and its name alone must make the first save take 0002. Its
  // text is read back below to show that it was left as it was.
  std::ofstream(dir.path() / "screenshot-0001.png") << "earlier";
  // Four by three pixels of three bytes each, matching the size passed to SaveScreenshot.
  const std::vector<uint8_t> rgb(4 * 3 * 3, 0x80);
  EXPECT_EQ(SaveScreenshot(dir.path(), {4, 3}, rgb), dir.path() / "screenshot-0002.png");
  EXPECT_EQ(SaveScreenshot(dir.path(), {4, 3}, rgb), dir.path() / "screenshot-0003.png");
  EXPECT_EQ(testing_support::ReadFile(dir.path() / "screenshot-0001.png"), "earlier");
  const std::string png = testing_support::ReadFile(dir.path() / "screenshot-0003.png");
  // Stops here on a short file, since bytes 19 and 23 are read below. A PNG has 8 bytes of
  // signature, 4 of chunk length and 4 of chunk type before the width at 16 to 19 and the height
  // at 20 to 23.
  ASSERT_GT(png.size(), 24u);
  // The signature's first byte is 0x89, so the letters start at index 1.
  EXPECT_EQ(png.substr(1, 3), "PNG");
  EXPECT_EQ(png[19], 4);  // IHDR width, big-endian
  EXPECT_EQ(png[23], 3);  // height
  // Two saves must leave exactly two new files.
  EXPECT_FALSE(fs::exists(dir.path() / "screenshot-0004.png"));
}

}  // namespace

#else

// Takes the place of all the tests above when the backend is left out, so the run reports a skip
// with its reason.
TEST(Window, NotBuilt) {
  SCALER_SKIP() << "the window backend is not built";
}

#endif
