// The three programs in a real window on a virtual X display (Xvfb): keys
// typed with xdotool as real key events, the window's contents read back
// with xwd, and checked where the test knows every pixel: the title text in
// the console font, the blinking cursor, stretch1's frames from a picture of
// four solid quarters, square and 4:3. Skipped where Xvfb, xdotool or xwd
// are not installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/frames.h"
#include "host/text/text_screen.h"
#include "scaler/features.h"
#include "tests/support/images.h"
#include "tests/support/skip.h"
#include "tests/window/x11_harness.h"

namespace {

using namespace testing_support;
using namespace window_testing;

// The picture: four solid quarters.
constexpr uint8_t kQuarters[4] = {1, 2, 3, 200};  // top left, top right, bottom left, right

uint8_t QuarterAt(int x, int y) {
  return kQuarters[(y >= 100) * 2 + (x >= 160)];
}

std::array<uint8_t, 3> Palette(int n) {
  switch (n) {
    case 0:
      return {0, 0, 128};
    case 1:
      return {252, 0, 0};
    case 2:
      return {0, 252, 0};
    case 3:
      return {0, 0, 252};
    case 200:
      return {252, 252, 0};
    default:
      return {128, 128, 128};
  }
}

// Colour n as the window shows it: 6 bits kept by the loader, widened.
uint32_t Shown(int n) {
  uint32_t rgb = 0;
  for (uint8_t c : Palette(n)) rgb = rgb << 8 | host::Expand6to8(c >> 2);
  return rgb;
}

struct Point {
  int x, y;  // on the 320x200 screen
  uint8_t colour;
};

// The colour of screen pixel (x, y) in a window showing 320x200 at w x h.
uint32_t ScreenPixel(const Shot& shot, int x, int y) {
  return shot.at((2 * x + 1) * shot.width / 640, (2 * y + 1) * shot.height / 400);
}

bool Shows(const Shot& shot, const std::vector<Point>& points) {
  if (shot.width == 0) return false;
  for (const Point& p : points)
    if (!Near(ScreenPixel(shot, p.x, p.y), Shown(p.colour))) return false;
  return true;
}

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
#if !SCALER_HAVE(WINDOW)
    SCALER_SKIP() << "the window backend is not built";
#endif
    for (const char* tool : {"Xvfb", "xdotool", "xwd"})
      if (!Installed(tool)) SCALER_SKIP() << tool << " is not installed";
    display_.emplace();
    ASSERT_FALSE(display_->name().empty()) << "Xvfb did not start";
    const std::vector<uint8_t> pcx = EncodePcx(MakePicture(320, 200, QuarterAt, Palette));
    for (const char* path : {"ZIPS/GEN3.PCX", "WINDOWS/S_DRAGON.PCX", "QWORK/VORNIX1.PCX"})
      WriteBytes(drive_.path() / path, pcx);
  }

  struct Size {
    int width = 0, height = 0;
    bool operator==(const Size&) const = default;
    friend void PrintTo(const Size& size, std::ostream* os) {
      *os << size.width << "x" << size.height;
    }
  };
  // F12, then the size of the first screenshot it saves in the working
  // folder (0x0 when none comes within 10 s).
  Size F12Screenshot(WindowProgram& run) {
    run.Keys("F12");
    const fs::path file = cwd_.path() / "screenshot-0001.png";
    for (int i = 0; i < 200 && !fs::exists(file); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::string png = ReadFile(file);
    if (png.size() <= 24) {
      ADD_FAILURE() << "no screenshot: " << run.err();
      return {};
    }
    return {static_cast<int>(Be32(png, 16)), static_cast<int>(Be32(png, 20))};
  }

  std::unique_ptr<WindowProgram> Start(const std::string& program, std::vector<std::string> args,
                                       const EnvChanges& env = {}) {
    args.insert(args.end(), {"--drive", "C=" + drive_.path().string()});
    auto run = std::make_unique<WindowProgram>(display_->name(), program, args, cwd_.path(), env);
    EXPECT_TRUE(run->has_window()) << run->err();
    return run;
  }

  std::optional<VirtualDisplay> display_;
  TempDir drive_;
  TempDir cwd_;
};

// stretch1's three frames, one per key, in a window of known geometry, with
// SDL's software renderer (chosen on a virtual display) and with OpenGL.
struct Stretch1Case {
  const char* what;
  std::vector<std::string> args;
  EnvChanges env;
  int width, height;
  int shot_width, shot_height;  // F12's screenshot
};

void PrintTo(const Stretch1Case& c, std::ostream* os) {
  *os << c.what;
}

class Stretch1InWindow : public WindowTest, public ::testing::WithParamInterface<Stretch1Case> {};

TEST_P(Stretch1InWindow, FramesAtTheirPlace) {
  const Stretch1Case& c = GetParam();
  auto run = Start("stretch1", c.args, c.env);
  ASSERT_TRUE(run->has_window());
  const std::vector<Point> frames[] = {
      {{80, 50, 1}, {240, 50, 2}, {80, 150, 3}, {240, 150, 200}, {2, 2, 1}, {317, 197, 200}},
      // halved: the box 81..240 x 51..150
      {{120, 75, 1},
       {200, 75, 2},
       {120, 125, 3},
       {200, 125, 200},
       {40, 25, 0},
       {280, 175, 0},
       {160, 40, 0},
       {60, 100, 0},
       {82, 52, 1},
       {237, 147, 200}},
      // quartered: 121..200 x 76..125
      {{140, 87, 1}, {180, 87, 2}, {140, 112, 3}, {180, 112, 200}, {110, 100, 0}, {160, 70, 0}},
  };
  for (const std::vector<Point>& frame : frames) {
    run->Keys("Return");
    const Shot shot = run->ShotWhere([&](const Shot& s) { return Shows(s, frame); });
    ASSERT_EQ(shot.width, c.width);
    ASSERT_EQ(shot.height, c.height);
    for (const Point& p : frame)
      EXPECT_TRUE(Near(ScreenPixel(shot, p.x, p.y), Shown(p.colour)))
          << std::hex << "at " << p.x << "," << p.y << ": " << ScreenPixel(shot, p.x, p.y);
    if (&frame == &frames[0]) {
      // F12 keeps the screen as shown, in the working folder.
      EXPECT_EQ(F12Screenshot(*run), (Size{c.shot_width, c.shot_height}));
    }
  }
  run->Keys("Return");  // the last frame's key, then the one that ends the program
  run->Keys("Return");
  EXPECT_EQ(run->Exit(), 0) << run->err();
}

INSTANTIATE_TEST_SUITE_P(
    Geometry, Stretch1InWindow,
    ::testing::Values(
        Stretch1Case{"SquarePixels", {"--scale", "2", "--no-aspect"}, {}, 640, 400, 640, 400},
        Stretch1Case{"FourByThreeOpenGl",
                     {"--scale", "2"},
                     {{"SDL_RENDER_DRIVER", "opengl"}},
                     640,
                     480,
                     640,
                     480}),
    [](const auto& param_info) { return std::string(param_info.param.what); });

// Without a window manager (Xvfb has none) F11 covers the screen by itself:
// the picture letterboxed on the whole 1280x1024 display, F12 saving it at
// the size shown; a second F11 gives the window its place and size back.
TEST_F(WindowTest, FullScreenWithoutAWindowManagerCoversTheScreenAndComesBack) {
  auto run = Start("stretch1", {"--scale", "2"});
  ASSERT_TRUE(run->has_window());
  run->Keys("Return");
  const auto shows_at = [](int width, int height) {
    return [=](const Shot& s) {
      if (s.width != width || s.height != height) return false;
      const int top = (height - width * 3 / 4) / 2;
      for (int y = 10; y < 200; y += 40)
        for (int x = 10; x < 320; x += 40)
          if (!Near(s.at(x * width / 320, top + y * width * 3 / 4 / 200), Shown(QuarterAt(x, y))))
            return false;
      return true;
    };
  };
  run->Keys("F11");
  EXPECT_TRUE(shows_at(1280, 1024)(run->ShotWhere(shows_at(1280, 1024))));
  EXPECT_EQ(F12Screenshot(*run), (Size{1280, 960}));
  run->Keys("F11");
  EXPECT_TRUE(shows_at(640, 480)(run->ShotWhere(shows_at(640, 480))));
  for (int i = 0; i < 4; ++i) run->Keys("Return");  // three frames and the last key
  EXPECT_EQ(run->Exit(), 0) << run->err();
}

// The title screen in the console font at every cell, the cursor blinking
// below it; then the fade, the zoom, and the end.
TEST_F(WindowTest, Stretch3TitleFadeZoomAndEnd) {
  auto run = Start("stretch3", {"--scale", "4"});
  ASSERT_TRUE(run->has_window());
  const std::vector<std::string> title = {
      "Stage 3 Of Scaler Code : Bit Of A Smother Scaler And Only Scales 1 Pic",
      "Tests To See Size Of Scaled Pic And Draws That Part Only",
      "Needs To Be Smoothed Out On The Edges",
      "Coded Of Coz By The Brimlok Oskvale",
      "",
      "5.06.96"};
  platform::Screen expected;
  for (size_t row = 0; row < title.size(); ++row)
    for (size_t col = 0; col < 80; ++col) {
      const size_t at = 2 * (80 * row + col);
      expected.text[at] = col < title[row].size() ? title[row][col] : ' ';
      expected.text[at + 1] = 0x07;
    }
  std::vector<uint8_t> ink;
  int w = 0, h = 0;
  host::RenderTextScreen(expected, false, ink, w, h);

  // Pixel (x, y) of the 720x400 text screen, sampled at its centre: lit or not.
  const auto lit = [](const Shot& shot, int x, int y) {
    return (shot.at((2 * x + 1) * shot.width / 1440, (2 * y + 1) * shot.height / 800) & 0xFF) >
           0x55;
  };
  const auto mismatches = [&](const Shot& shot) {
    int wrong = 0;
    for (int y = 0; y < 16 * static_cast<int>(title.size()); ++y)
      for (int x = 0; x < 720; ++x)
        if ((ink[static_cast<size_t>(y) * 720 + x] != 0) != lit(shot, x, y)) ++wrong;
    return wrong;
  };
  const Shot text = run->ShotWhere([&](const Shot& s) { return s.width && mismatches(s) < 50; });
  ASSERT_EQ(text.width, 1280);
  ASSERT_EQ(text.height, 960);
  EXPECT_LT(mismatches(text), 50) << "of " << 720 * 16 * title.size() << " font pixels";

  // The cursor: rows 14-15 of the cell below the date, on and off in turn.
  const auto cursor = [&](const Shot& s) { return s.width && lit(s, 4, 6 * 16 + 14); };
  EXPECT_TRUE(cursor(run->ShotWhere(cursor)));
  EXPECT_FALSE(cursor(run->ShotWhere([&](const Shot& s) { return s.width && !cursor(s); })));

  // After the fade, the picture in 4:3.
  run->Keys("Return");
  const std::vector<Point> picture = {{80, 50, 1}, {240, 50, 2}, {80, 150, 3}, {240, 150, 200}};
  EXPECT_TRUE(Shows(run->ShotWhere([&](const Shot& s) { return Shows(s, picture); }), picture));
  run->Keys("space");  // ends the fade
  run->Keys("space");  // ends the zoom
  EXPECT_EQ(run->Exit(), 0) << run->err();
  EXPECT_EQ(run->out().substr(0, title[0].size()), title[0]);
}

// The example, a program of its own built with scaler_add_program, in a
// window: its plasma where a headless run of the same keys captured it.
TEST_F(WindowTest, ExampleShowsWhatHeadlessCaptured) {
  TempDir capture;
  const RunResult headless = RunProgram(
      "plasma", {"--video", "headless", "--keys", "enter +5 enter +5 space"}, capture.path());
  ASSERT_EQ(headless.exit_code, 0) << headless.err;
  const IndexedPng plasma = ReadIndexedPng(capture.path() / "00002.png");
  const auto shows = [&](const Shot& s) {
    if (s.width == 0) return false;
    for (int y = 5; y < 200; y += 39)
      for (int x = 7; x < 320; x += 53) {
        const size_t n = plasma.pixels[static_cast<size_t>(y * 320 + x)];
        const uint32_t rgb = static_cast<uint32_t>(plasma.palette[3 * n]) << 16 |
                             plasma.palette[3 * n + 1] << 8 | plasma.palette[3 * n + 2];
        if (!Near(ScreenPixel(s, x, y), rgb)) return false;
      }
    return true;
  };
  auto run = Start("plasma", {"--scale", "2", "--no-aspect"});
  ASSERT_TRUE(run->has_window());
  run->Keys("Return");
  EXPECT_TRUE(shows(run->ShotWhere(shows)));
  run->Keys("Return");  // the palette turns
  run->Keys("space");
  EXPECT_EQ(run->Exit(), 0) << run->err();
  EXPECT_NE(run->out().find("Plasma ended after "), std::string::npos) << run->out();
}

// A window resized to another shape keeps the picture 4:3 in the middle,
// the bars beside or above and below it black; with software scaling and
// with OpenGL.
TEST_F(WindowTest, ResizedWindowLetterboxes) {
  struct Box {
    int x, y, width, height;
  };
  struct Case {
    const char* what;
    int width, height;
    Box box;  // the largest 4:3 rectangle, centred
    EnvChanges env;
  } cases[] = {
      {"wide, software", 900, 500, {116, 0, 667, 500}, {}},
      {"tall, software", 400, 700, {0, 200, 400, 300}, {}},
      {"wide, OpenGL", 900, 500, {116, 0, 667, 500}, {{"SDL_RENDER_DRIVER", "opengl"}}},
  };
  for (const Case& c : cases) {
    auto run = Start("stretch1", {"--scale", "2"}, c.env);
    ASSERT_TRUE(run->has_window()) << c.what;
    run->Keys("Return");
    Output({"xdotool", "windowsize", "--sync", run->window(), std::to_string(c.width),
            std::to_string(c.height)},
           display_->name());
    const Box& box = c.box;
    // Screen pixel (x, y) in the box; a point of each bar.
    const auto in_box = [&](const Shot& s, int x, int y) {
      return s.at(box.x + (2 * x + 1) * box.width / 640, box.y + (2 * y + 1) * box.height / 400);
    };
    const auto letterboxed = [&](const Shot& s) {
      if (s.width != c.width || s.height != c.height) return false;
      for (int y = 10; y < 200; y += 20)  // away from the quarters' edges
        for (int x = 10; x < 320; x += 20)
          if (!Near(in_box(s, x, y), Shown(QuarterAt(x, y)))) return false;
      const bool wide = box.x > 0;
      for (int i = 0; i < 10; ++i) {
        const int along = (2 * i + 1) * (wide ? c.height : c.width) / 20;
        const uint32_t bars[2] = {wide ? s.at(box.x / 2, along) : s.at(along, box.y / 2),
                                  wide ? s.at(box.x + box.width + box.x / 2, along)
                                       : s.at(along, box.y + box.height + box.y / 2)};
        for (uint32_t bar : bars)
          if (bar != 0) return false;
      }
      return true;
    };
    const Shot shot = run->ShotWhere(letterboxed);
    // Its pixels only where it has the size asked for: a shot of the window
    // before the resize (or none at all) has not as many.
    std::ostringstream pixels;
    if (shot.width == c.width && shot.height == c.height)
      pixels << std::hex << " middle " << in_box(shot, 80, 50) << " bar "
             << (box.x > 0 ? shot.at(box.x / 2, 10) : shot.at(10, box.y / 2));
    EXPECT_TRUE(letterboxed(shot))
        << c.what << ": " << shot.width << "x" << shot.height << pixels.str();
    run->Keys("Return");
    run->Keys("Return");
    run->Keys("Return");
    run->Keys("Return");
    EXPECT_EQ(run->Exit(), 0) << c.what << ": " << run->err();
  }
}

// Ctrl+Pause is Ctrl-Break; SIGINT and SIGTERM end the run the same way.
TEST_F(WindowTest, BreakAndInterruptsEndWithCaretC) {
  for (int how : {0, SIGINT, SIGTERM}) {
    auto run = Start("stretch2", {"--scale", "1"});
    ASSERT_TRUE(run->has_window());
    run->Keys("Return");
    // The animation runs: some quarter's colour is on the screen.
    run->ShotWhere([](const Shot& s) {
      for (size_t i = 0; i < s.rgb.size(); i += 97)
        if (Near(s.rgb[i], Shown(1)) || Near(s.rgb[i], Shown(2))) return true;
      return false;
    });
    if (how == 0)
      run->Keys("ctrl+Pause");
    else
      kill(run->pid(), how);
    EXPECT_EQ(run->Exit(), 255) << "signal " << how << ": " << run->err();
    const std::string out = run->out();
    EXPECT_EQ(out.substr(out.size() < 3 ? 0 : out.size() - 3), "^C\n") << "signal " << how;
  }
}

// The window destroyed by another client, or the X server gone, ends the
// run as the close button does: "^C" and 255, no Xlib message; whether the
// program is drawing (stretch2's animation) or waiting for a key (stretch1).
TEST_F(WindowTest, ClosedFromOutsideEndsWithCaretC) {
  struct Case {
    const char* what;
    const char* program;
    bool display_goes;
    EnvChanges env;
  } cases[] = {
      {"window destroyed while drawing", "stretch2", false, {}},
      {"window destroyed at a key wait", "stretch1", false, {}},
      {"display gone while drawing", "stretch2", true, {}},
      {"display gone at a key wait", "stretch1", true, {}},
      {"display gone while OpenGL draws", "stretch2", true, {{"SDL_RENDER_DRIVER", "opengl"}}},
  };
  const auto showing = [](const Shot& s) {
    for (size_t i = 0; i < s.rgb.size(); i += 97)
      if (Near(s.rgb[i], Shown(1)) || Near(s.rgb[i], Shown(2))) return true;
    return false;
  };
  for (const Case& c : cases) {
    if (!display_) display_.emplace();
    ASSERT_FALSE(display_->name().empty()) << "Xvfb did not start";
    auto run = Start(c.program, {"--scale", "1"}, c.env);
    ASSERT_TRUE(run->has_window()) << c.what;
    run->Keys("Return");
    EXPECT_TRUE(showing(run->ShotWhere(showing))) << c.what;
    if (c.display_goes)
      display_.reset();
    else
      Output({"xdotool", "windowclose", run->window()}, display_->name());
    EXPECT_EQ(run->Exit(), 255) << c.what << ": " << run->err();
    const std::string out = run->out();
    EXPECT_EQ(out.substr(out.size() < 3 ? 0 : out.size() - 3), "^C\n") << c.what;
    EXPECT_EQ(run->err().find("X Error"), std::string::npos) << c.what << ": " << run->err();
    EXPECT_EQ(run->err().find("X connection"), std::string::npos) << c.what << ": " << run->err();
  }
}

// A program that never calls the PC after its first frame: the host sees
// the window go and ends the run itself.
TEST_F(WindowTest, ClosedWhileTheProgramNeverCallsThePcEndsWithCaretC) {
  for (bool display_goes : {false, true}) {
    SCOPED_TRACE(display_goes ? "display gone" : "window destroyed");
    if (!display_) display_.emplace();
    ASSERT_FALSE(display_->name().empty()) << "Xvfb did not start";
    auto run = Start("forever", {"--scale", "1"}, {});
    ASSERT_TRUE(run->has_window());
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // in its loop by now
    if (display_goes)
      display_.reset();
    else
      Output({"xdotool", "windowclose", run->window()}, display_->name());
    EXPECT_EQ(run->Exit(), 255) << run->err();
    EXPECT_TRUE(run->out().ends_with("^C\n")) << run->out();
    EXPECT_EQ(run->err().find("X Error"), std::string::npos) << run->err();
  }
}

// Without a display: one line and 64, or headless with a scripted keyboard.
TEST(WindowUnavailable, SaysSoInOneLine) {
  struct Case {
    const char* display;
    std::vector<std::string> args;
    int code;
    const char* says;
  } cases[] = {
      {"", {}, 64, "no window"},
      {":987654", {}, 64, "no window"},
      {"", {"--keys", "enter"}, 124, "running headless"},
      {"", {"--video", "window"}, 64, "cannot use --video window: DISPLAY is not set"},
  };
  for (const Case& c : cases) {
    TempDir io;
    std::vector<std::string> argv{(fs::path(SCALER_BIN_DIR) / "stretch1").string()};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const pid_t pid = Spawn(argv, {{"DISPLAY", c.display}, {"WAYLAND_DISPLAY", ""}}, {},
                            io.path() / "out", io.path() / "err");
    EXPECT_EQ(WaitExit(pid, seconds(20)), c.code) << c.display;
    const std::string err = ReadFile(io.path() / "err");
    EXPECT_NE(err.find(c.says), std::string::npos) << err;
    EXPECT_LE(std::count(err.begin(), err.end(), '\n'), c.code == 64 ? 2 : 3) << err;
  }
}

// --which-video answers with what the run would take, opening nothing: the
// window where a display is named, headless with a script, else none
// (standard input is /dev/null, not a terminal).
TEST(WindowUnavailable, WhichVideoSaysWhatTheRunWouldTake) {
  struct Case {
    const char* display;
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {"", {}, "none\n"},
      {"", {"--keys", "enter"}, "headless\n"},
      {":987654", {}, "window\n"},  // named, though it cannot be opened
      {":987654", {"--keys", "enter"}, "window\n"},
      {"", {"--video", "window"}, "window\n"},
      {":987654", {"--video=headless"}, "headless\n"},
  };
  for (const Case& c : cases) {
    TempDir io;
    std::vector<std::string> argv{(fs::path(SCALER_BIN_DIR) / "stretch1").string(),
                                  "--which-video"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const pid_t pid =
        Spawn(argv, {{"DISPLAY", c.display}, {"WAYLAND_DISPLAY", ""}, {"SDL_VIDEODRIVER", ""}}, {},
              io.path() / "out", io.path() / "err");
    EXPECT_EQ(WaitExit(pid, seconds(20)), 0) << c.says;
    EXPECT_EQ(ReadFile(io.path() / "out"), c.says) << testing::PrintToString(c.args);
    EXPECT_EQ(ReadFile(io.path() / "err"), "") << c.says;
  }
}

// The programs link no SDL2: only the window's module does, loaded when a
// window is opened; where the module cannot be loaded, one line says why
// and the default goes on to headless.
TEST(WindowModule, OnlyTheModuleLinksSdl) {
  if (!Installed("ldd")) SCALER_SKIP() << "ldd is not installed";
  const fs::path bin(SCALER_BIN_DIR);
  const fs::path module = bin.parent_path() / "lib" / "scaler-demos" / "libscaler-window.so";
  ASSERT_TRUE(fs::exists(module));
  EXPECT_EQ(Output({"ldd", (bin / "stretch1").string()}, "").find("libSDL2"), std::string::npos);
  EXPECT_NE(Output({"ldd", module.string()}, "").find("libSDL2"), std::string::npos);
}

TEST(WindowModule, MissingModuleSaysSoInOneLine) {
  // A copy of the program in a tree of its own, with the pictures and no
  // module.
  TempDir tree;
  const fs::path bin(SCALER_BIN_DIR);
  fs::create_directories(tree.path() / "bin");
  fs::copy_file(bin / "stretch1", tree.path() / "bin" / "stretch1");
  fs::create_directory_symlink(fs::canonical(bin.parent_path() / "share"), tree.path() / "share");
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* says;
  } cases[] = {
      {{"--video", "window"}, 64, "cannot use --video window: cannot load the window module: "},
      {{"--keys", "enter enter enter enter enter"},
       0,
       "no window (cannot load the window module: "},
  };
  for (const Case& c : cases) {
    TempDir io;
    std::vector<std::string> argv{(tree.path() / "bin" / "stretch1").string()};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const pid_t pid =
        Spawn(argv, {{"DISPLAY", ":987654"}}, {}, io.path() / "out", io.path() / "err");
    EXPECT_EQ(WaitExit(pid, seconds(20)), c.code) << c.says;
    const std::string err = ReadFile(io.path() / "err");
    EXPECT_NE(err.find(c.says), std::string::npos) << err;
    EXPECT_NE(err.find("libscaler-window.so"), std::string::npos) << err;
    EXPECT_LE(std::count(err.begin(), err.end(), '\n'), 2) << err;
  }
}

}  // namespace
