// The terminal backend in a real terminal emulator: xterm on a virtual X
// display (Xvfb), keys typed into it with xdotool, its window read back
// with xwd. Checked: the title screen cell by cell (characters and
// colours), stretch1's three frames as sixel images against the headless
// capture of the same keys, the average colour of each character cell in
// symbol mode, and after every kind of ending a terminal that works again
// at a shell prompt. Skipped where xterm, Xvfb, xdotool or xwd are missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "host/terminal/layout.h"
#include "tests/support/images.h"
#include "tests/support/run_program.h"
#include "tests/support/skip.h"
#include "tests/window/x11_harness.h"

namespace {

using namespace testing_support;
using namespace window_testing;

// The terminal: 100x40 cells of xterm's "fixed" font, 6x13 pixels, no
// border, white on black.
constexpr int kCols = 100, kRows = 40, kCellW = 6, kCellH = 13;

uint32_t Rgb(const IndexedPng& png, int x, int y) {
  const size_t i = png.pixels[static_cast<size_t>(y * png.width + x)] * 3u;
  return static_cast<uint32_t>(png.palette[i] << 16 | png.palette[i + 1] << 8 | png.palette[i + 2]);
}

int Channel(uint32_t rgb, int n) {
  return static_cast<int>(rgb >> (16 - 8 * n) & 0xFF);
}

// Where TERMINAL_TEST_SHOTS names a folder, a screenshot written there as
// PPM, to look at.
void Dump(const Shot& s, const std::string& name) {
  const char* dir = std::getenv("TERMINAL_TEST_SHOTS");
  if (!dir) return;
  FILE* f = std::fopen((std::string(dir) + "/" + name + ".ppm").c_str(), "wb");
  std::fprintf(f, "P6 %d %d 255\n", s.width, s.height);
  for (uint32_t p : s.rgb) {
    const unsigned char c[3] = {static_cast<unsigned char>(p >> 16),
                                static_cast<unsigned char>(p >> 8), static_cast<unsigned char>(p)};
    std::fwrite(c, 1, 3, f);
  }
  std::fclose(f);
}

int Distance(uint32_t a, uint32_t b) {
  int d = 0;
  for (int n = 0; n < 3; ++n) d = std::max(d, std::abs(Channel(a, n) - Channel(b, n)));
  return d;
}

// The xterm's size and font: by default kCols x kRows of "fixed".
struct XtermLook {
  int cols = kCols, rows = kRows;
  std::vector<std::string> font{"-fn", "fixed"};
};

// An outline font, as desktop terminals use.
const XtermLook kDejaVu11{175, 57, {"-fa", "DejaVu Sans Mono", "-fs", "11"}};

// A command in an xterm, then an interactive shell on the same terminal.
class XtermRun {
 public:
  XtermRun(const std::string& display, const std::string& program,
           const std::vector<std::string>& args, const EnvChanges& env, const XtermLook& look = {})
      : display_(display) {
    const fs::path d = dir_.path();
    // xterm passes no COLORTERM on: given to the program itself.
    std::string command = "env";
    for (const auto& [name, value] : env) command += " " + name + "=" + value;
    command += " " + (fs::path(SCALER_BIN_DIR) / program).string();
    for (const std::string& a : args) command += " '" + a + "'";
    // The program's own process id, for signals; the terminal's settings
    // before and after; its exit code; then a prompt.
    const std::string script = "stty -g > " + (d / "before").string() + "; sh -c 'echo $$ > " +
                               (d / "pid").string() + "; exec \"$@\"' sh " + command +
                               "; echo $? > " + (d / "code.tmp").string() + "; stty -g > " +
                               (d / "after").string() + "; mv " + (d / "code.tmp").string() + " " +
                               (d / "code").string() + "; PS1='$ ' exec sh -i";
    EnvChanges all = env;
    all["DISPLAY"] = display;
    all["LC_ALL"] = "C.UTF-8";
    std::vector<std::string> xterm{"xterm",
                                   "-name",
                                   "scalerterm",
                                   "-T",
                                   "scalerterm",
                                   "-ti",
                                   "vt340",
                                   "-xrm",
                                   "XTerm*numColorRegisters: 256",
                                   "-xrm",
                                   "XTerm*cursorBlink: false",
                                   "-b",
                                   "0",
                                   "-bw",
                                   "0",
                                   "+sb",
                                   "-geometry",
                                   std::to_string(look.cols) + "x" + std::to_string(look.rows),
                                   "-fg",
                                   "white",
                                   "-bg",
                                   "black",
                                   "-u8",
                                   "-e",
                                   "sh",
                                   "-c",
                                   script};
    xterm.insert(xterm.begin() + 1, look.font.begin(), look.font.end());
    pid_ = Spawn(xterm, all, d, d / "xterm.out", d / "xterm.err");
    const std::string found =
        Output({"xdotool", "search", "--sync", "--name", "^scalerterm$"}, display);
    window_ = found.substr(0, found.find('\n'));
  }
  ~XtermRun() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  bool has_window() const { return !window_.empty(); }
  pid_t xterm() const { return pid_; }
  const fs::path& dir() const { return dir_.path(); }

  // Key names separated by blanks ("Return space ctrl+c").
  void Keys(const std::string& keys) {
    std::vector<std::string> argv{"xdotool", "windowfocus", "--sync", window_,
                                  "key",     "--delay",     "40"};
    for (size_t at = 0; at < keys.size();) {
      const size_t end = std::min(keys.find(' ', at), keys.size());
      if (end > at) argv.push_back(keys.substr(at, end - at));
      at = end + 1;
    }
    Output(argv, display_);
  }
  void Type(const std::string& text) {
    Output({"xdotool", "windowfocus", "--sync", window_, "type", "--delay", "10", text}, display_);
  }
  std::optional<Shot> Screenshot() const {
    return ParseXwd(Output({"xwd", "-silent", "-id", window_}, display_));
  }
  Shot ShotWhere(const std::function<bool(const Shot&)>& check, int seconds_at_most = 10) const {
    Shot last;
    const Clock::time_point end = Clock::now() + seconds(seconds_at_most);
    while (Clock::now() < end) {
      if (auto shot = Screenshot()) {
        if (shot->width && check(*shot)) return *shot;
        last = std::move(*shot);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return last;
  }
  // Waits for the program's first screen (anything not black): keys sent
  // to an xterm that has not drawn anything yet may go nowhere.
  void AwaitShown() const {
    ShotWhere([](const Shot& s) {
      return std::any_of(s.rgb.begin(), s.rgb.end(), [](uint32_t p) { return p != 0; });
    });
  }
  // Waits (10 s at most) for a line the shell writes to a file: the file
  // may be there before the line is.
  std::string Await(const char* name) const {
    const fs::path path = dir_.path() / name;
    std::string text;
    for (int i = 0; i < 200; ++i) {
      if (fs::exists(path)) text = ReadFile(path);
      if (text.ends_with('\n')) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  }
  pid_t program() const { return static_cast<pid_t>(std::atoi(Await("pid").c_str())); }

 private:
  std::string display_;
  TempDir dir_;
  pid_t pid_ = -1;
  std::string window_;
};

class TerminalX11 : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"xterm", "Xvfb", "xdotool", "xwd"})
      if (!Installed(tool)) SCALER_SKIP() << tool << " is not installed";
    // Room for an xterm of 175x57 cells of an 11 point font.
    display_.emplace("1920x1200x24");
    ASSERT_FALSE(display_->name().empty()) << "Xvfb did not start";
  }

  std::unique_ptr<XtermRun> Start(const std::string& program, std::vector<std::string> args,
                                  EnvChanges env = {}, const XtermLook& look = {}) {
    args.insert(args.begin(), {"--video", "terminal"});
    auto run = std::make_unique<XtermRun>(display_->name(), program, args, env, look);
    EXPECT_TRUE(run->has_window());
    return run;
  }

  std::optional<VirtualDisplay> display_;
};

// The cell at (col, row): its pixels as 0 (background) or 1 (ink), and
// whether each was one of those two colours.
struct CellLook {
  std::vector<uint8_t> ink;
  int foreign = 0;  // pixels neither the background nor the foreground
  int inked = 0;
};

CellLook LookAt(const Shot& shot, int col, int row, uint32_t fg, uint32_t bg) {
  CellLook look;
  for (int y = 0; y < kCellH; ++y)
    for (int x = 0; x < kCellW; ++x) {
      const uint32_t p = shot.at(col * kCellW + x, row * kCellH + y);
      const bool is_ink = Distance(p, fg) < Distance(p, bg);
      look.ink.push_back(is_ink);
      look.inked += is_ink;
      if (std::min(Distance(p, fg), Distance(p, bg)) > 24) ++look.foreign;
    }
  return look;
}

TEST_F(TerminalX11, TitleScreenCellByCell) {
  TempDir capture;
  const RunResult headless =
      RunProgram("stretch3", {"--video", "headless", "--keys", "+1 ctrl-break"}, capture.path());
  ASSERT_FALSE(headless.frames.empty());
  const std::string text = ReadFile(capture.path() / headless.frames[0].file);
  std::vector<std::string> lines(25);
  for (size_t row = 0, at = 0; row < 25 && at < text.size(); ++row) {
    const size_t end = text.find('\n', at);
    lines[row] = text.substr(at, end - at);
    at = end + 1;
  }
  ASSERT_FALSE(lines[0].empty());

  auto run = Start("stretch3", {});
  ASSERT_TRUE(run->has_window());
  constexpr uint32_t kGrey = 0xAAAAAA, kBlack = 0;
  const auto ink_matches = [&](const Shot& s) {
    if (s.width != kCols * kCellW || s.height != kRows * kCellH) return false;
    for (int row = 0; row < 6; ++row)
      for (int col = 0; col < 80; ++col) {
        const char c = col < static_cast<int>(lines[static_cast<size_t>(row)].size())
                           ? lines[static_cast<size_t>(row)][static_cast<size_t>(col)]
                           : ' ';
        const bool blank = c == ' ';
        if ((LookAt(s, col, row, kGrey, kBlack).inked == 0) != blank) return false;
      }
    return true;
  };
  const Shot shot = run->ShotWhere(ink_matches);
  Dump(shot, "title");
  ASSERT_EQ(shot.width, kCols * kCellW);
  ASSERT_EQ(shot.height, kRows * kCellH);
  EXPECT_TRUE(ink_matches(shot)) << "ink where the title has characters, none elsewhere";

  // Every cell of the 80x25 screen in light grey on black, and the same
  // character drawn the same everywhere; different letters differently.
  std::map<char, std::vector<uint8_t>> glyphs;
  int foreign = 0;
  for (int row = 0; row < 25; ++row)
    for (int col = 0; col < 80; ++col) {
      const std::string& line = lines[static_cast<size_t>(row)];
      const char c = col < static_cast<int>(line.size()) ? line[static_cast<size_t>(col)] : ' ';
      const CellLook look = LookAt(shot, col, row, kGrey, kBlack);
      const bool cursor = row == 6 && col == 0;
      if (cursor) continue;
      foreign += look.foreign;
      auto [it, fresh] = glyphs.emplace(c, look.ink);
      if (!fresh) {
        EXPECT_EQ(it->second, look.ink) << "'" << c << "' at " << col << "," << row;
      }
    }
  EXPECT_EQ(foreign, 0) << "pixels neither AAAAAA nor 000000";
  for (auto a = glyphs.begin(); a != glyphs.end(); ++a)
    for (auto b = std::next(a); b != glyphs.end(); ++b)
      EXPECT_NE(a->second, b->second) << "'" << a->first << "' and '" << b->first << "'";
  // Beyond the 80x25 screen, black.
  int lit_beyond = 0;
  for (int y = 0; y < shot.height; ++y)
    for (int x = 80 * kCellW; x < shot.width; ++x) lit_beyond += shot.at(x, y) != kBlack;
  EXPECT_EQ(lit_beyond, 0);
  // The cursor where the BIOS has it: below the date, as xterm's block
  // (hollow while the window has no focus).
  EXPECT_GE(LookAt(shot, 0, 6, 0xFFFFFF, kBlack).inked, 2 * (kCellW + kCellH) - 4);

  run->Keys("ctrl+c");
  EXPECT_EQ(run->Await("code"), "255");
}

// The picture place and what each of its pixels shows of the capture.
struct Compared {
  int pixels = 0;
  int max_distance = 0;
  int over = 0;  // pixels beyond the tolerance
};

Compared ComparePixels(const Shot& shot, const IndexedPng& png, int tolerance,
                       const host::TermSize& size = {kCols, kRows, kCellW, kCellH},
                       host::PixelSize limit = {}) {
  const host::PicturePlace place = host::FitPicture(size, true, /*four_by_three=*/true, limit);
  Compared c;
  const int x0 = place.left * size.cell_width, y0 = place.top * size.cell_height;
  for (int y = 0; y < place.height; ++y)
    for (int x = 0; x < place.width; ++x) {
      const int d = Distance(shot.at(x0 + x, y0 + y),
                             Rgb(png, x * png.width / place.width, y * png.height / place.height));
      c.max_distance = std::max(c.max_distance, d);
      c.over += d > tolerance;
      ++c.pixels;
    }
  return c;
}

// The sixel image's registers are the DAC's 256 colours, but sixel gives
// colours as percentages: 8 bits to a percent and back is off by up to 2.
constexpr int kSixelTolerance = 2;

TEST_F(TerminalX11, Stretch1FramesAsSixelImages) {
  TempDir capture;
  const RunResult headless = RunProgram(
      "stretch1", {"--video", "headless", "--keys", "enter enter enter enter"}, capture.path());
  ASSERT_EQ(headless.frames.size(), 4u);

  // No --term-graphics: xterm as a VT340 says it has sixel when asked.
  auto run = Start("stretch1", {});
  ASSERT_TRUE(run->has_window());
  run->AwaitShown();
  for (size_t frame = 1; frame < 4; ++frame) {
    SCOPED_TRACE("frame " + std::to_string(frame + 1));
    const IndexedPng png = ReadIndexedPng(capture.path() / headless.frames[frame].file);
    run->Keys("Return");
    const auto close = [&](const Shot& s) {
      if (s.width != kCols * kCellW) return false;
      const Compared c = ComparePixels(s, png, kSixelTolerance);
      return c.over == 0;
    };
    const Shot shot = run->ShotWhere(close);
    Dump(shot, "sixel" + std::to_string(frame));
    const Compared c = ComparePixels(shot, png, kSixelTolerance);
    EXPECT_EQ(c.over, 0) << "of " << c.pixels << "; the worst " << c.max_distance << " off";
    std::printf("frame %zu: %d of %d pixels beyond %d, the worst %d off\n", frame + 1, c.over,
                c.pixels, kSixelTolerance, c.max_distance);
  }
  run->Keys("Return Return");
  EXPECT_EQ(run->Await("code"), "0");
}

// kitty's variables in an xterm (TERM=xterm-kitty carried along): xterm
// does not answer kitty's query, so the picture is xterm's own sixel, not
// kitty images it would swallow and leave black.
TEST_F(TerminalX11, KittyClaimedInXtermShowsSixel) {
  TempDir capture;
  const RunResult headless =
      RunProgram("stretch1", {"--video", "headless", "--keys", "enter"}, capture.path());
  ASSERT_GE(headless.frames.size(), 2u);
  const IndexedPng png = ReadIndexedPng(capture.path() / headless.frames[1].file);
  auto run = Start("stretch1", {}, {{"TERM", "xterm-kitty"}, {"KITTY_WINDOW_ID", "1"}});
  ASSERT_TRUE(run->has_window());
  run->AwaitShown();
  run->Keys("Return");
  const auto close = [&](const Shot& s) {
    return s.width == kCols * kCellW && ComparePixels(s, png, kSixelTolerance).over == 0;
  };
  const Shot shot = run->ShotWhere(close);
  Dump(shot, "kitty-claimed");
  const Compared c = ComparePixels(shot, png, kSixelTolerance);
  EXPECT_EQ(c.over, 0) << "of " << c.pixels << "; the worst " << c.max_distance << " off";
  run->Keys("Return Return Return Return");
  EXPECT_EQ(run->Await("code"), "0");
}

// A terminal wider than xterm's largest sixel image (1000x1000 unless
// configured): the picture is fitted inside it, not lost.
TEST_F(TerminalX11, SixelFitsTheLargestImage) {
  TempDir capture;
  const RunResult headless =
      RunProgram("stretch1", {"--video", "headless", "--keys", "enter"}, capture.path());
  ASSERT_GE(headless.frames.size(), 2u);
  const IndexedPng png = ReadIndexedPng(capture.path() / headless.frames[1].file);
  auto run = Start("stretch1", {}, {}, kDejaVu11);
  ASSERT_TRUE(run->has_window());
  run->AwaitShown();
  run->Keys("Return");
  const auto size = [&](const Shot& s) {
    return host::TermSize{kDejaVu11.cols, kDejaVu11.rows, s.width / kDejaVu11.cols,
                          s.height / kDejaVu11.rows};
  };
  const auto close = [&](const Shot& s) {
    return s.width > 1000 &&
           ComparePixels(s, png, kSixelTolerance, size(s), {1000, 1000}).over == 0;
  };
  const Shot shot = run->ShotWhere(close);
  Dump(shot, "sixel-wide");
  ASSERT_GT(shot.width, 1000) << "a terminal wider than the largest image";
  const Compared c = ComparePixels(shot, png, kSixelTolerance, size(shot), {1000, 1000});
  EXPECT_EQ(c.over, 0) << "of " << c.pixels << "; the worst " << c.max_distance << " off";
  EXPECT_EQ(c.pixels, 1000 * 750);
  run->Keys("Return Return Return Return");
  EXPECT_EQ(run->Await("code"), "0");
}

// xterm held to a fifth of a core (stopped 80 ms in every 100) cannot
// draw every frame: it is sent fewer, never a backlog, so that Space still
// ends the animation at once.
TEST_F(TerminalX11, SlowedXtermEndsOnSpaceAtOnce) {
  auto run = Start("stretch2", {"--term-graphics", "symbols"}, {}, kDejaVu11);
  ASSERT_TRUE(run->has_window());
  run->AwaitShown();
  run->Keys("Return");
  std::atomic<bool> slow{true};
  std::thread duty([&] {
    while (slow) {
      kill(run->xterm(), SIGSTOP);
      std::this_thread::sleep_for(std::chrono::milliseconds(80));
      kill(run->xterm(), SIGCONT);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  std::this_thread::sleep_for(seconds(3));
  const Clock::time_point typed = Clock::now();
  run->Keys("space");
  std::string code;
  while (code.empty() && Clock::now() - typed < seconds(10)) {
    if (fs::exists(run->dir() / "code")) code = run->Await("code");
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const auto took = Clock::now() - typed;
  slow = false;
  duty.join();
  kill(run->xterm(), SIGCONT);
  if (code.empty()) code = run->Await("code") + " (only once xterm ran again)";
  EXPECT_EQ(code, "0");
  EXPECT_LT(took, seconds(1)) << "Space to the end";
  std::printf(
      "Space to the end in a slowed xterm: %lld ms\n",
      static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
}

// In symbol mode a cell shows two colours in a pattern of blocks; its
// average is close to the average of the screen pixels it covers. Where
// the screen has detail finer than a cell (the test card's one-pixel lines,
// checkerboards, small letters), two colours cannot average it: there the
// bound is loose. On a picture of solid areas, every cell off an edge
// matches closely.
struct SymbolCase {
  const char* what;
  bool quarters;            // the picture of four solid quarters, or the shipped one
  double median, p75, p90;  // bounds of the cells' errors at those ranks
};

void PrintTo(const SymbolCase& c, std::ostream* os) {
  *os << c.what;
}

class TerminalX11Symbols : public TerminalX11, public ::testing::WithParamInterface<SymbolCase> {};

TEST_P(TerminalX11Symbols, AverageColourPerCell) {
  const SymbolCase& c = GetParam();
  TempDir drive, capture;
  std::vector<std::string> args;
  if (c.quarters) {
    const auto quarter = [](int x, int y) {
      constexpr uint8_t kColours[4] = {1, 2, 3, 200};
      return kColours[(y >= 100) * 2 + (x >= 160)];
    };
    const auto palette = [](int n) -> std::array<uint8_t, 3> {
      switch (n) {
        case 1:
          return {252, 0, 0};
        case 2:
          return {0, 252, 0};
        case 3:
          return {40, 80, 252};
        case 200:
          return {252, 200, 0};
        default:
          return {0, 0, 0};
      }
    };
    WriteBytes(drive.path() / "ZIPS/GEN3.PCX", EncodePcx(MakePicture(320, 200, quarter, palette)));
    args = {"--drive", "C=" + drive.path().string()};
  }
  std::vector<std::string> headless_args{"--video", "headless", "--keys", "enter"};
  headless_args.insert(headless_args.end(), args.begin(), args.end());
  const RunResult headless = RunProgram("stretch1", headless_args, capture.path());
  ASSERT_GE(headless.frames.size(), 2u);
  const IndexedPng png = ReadIndexedPng(capture.path() / headless.frames[1].file);
  const host::PicturePlace place =
      host::FitPicture({kCols, kRows, kCellW, kCellH}, false, /*four_by_three=*/true);

  // Per cell, the largest channel difference of the averages, sorted.
  const auto off = [&](const Shot& s) {
    std::vector<double> d;
    for (int row = 0; row < place.rows; ++row)
      for (int col = 0; col < place.cols; ++col) {
        std::array<double, 6> sum{};  // terminal r g b, screen r g b
        for (int y = 0; y < kCellH; ++y)
          for (int x = 0; x < kCellW; ++x) {
            const uint32_t p =
                s.at((place.left + col) * kCellW + x, (place.top + row) * kCellH + y);
            for (int n = 0; n < 3; ++n) sum[static_cast<size_t>(n)] += Channel(p, n);
          }
        const int sx0 = col * 320 / place.cols, sx1 = (col + 1) * 320 / place.cols;
        const int sy0 = row * 200 / place.rows, sy1 = (row + 1) * 200 / place.rows;
        for (int y = sy0; y < sy1; ++y)
          for (int x = sx0; x < sx1; ++x)
            for (int n = 0; n < 3; ++n)
              sum[static_cast<size_t>(3 + n)] += Channel(Rgb(png, x, y), n);
        double worst = 0;
        for (size_t n = 0; n < 3; ++n)
          worst = std::max(worst, std::abs(sum[n] / (kCellW * kCellH) -
                                           sum[3 + n] / ((sx1 - sx0) * (sy1 - sy0))));
        d.push_back(worst);
      }
    std::sort(d.begin(), d.end());
    return d;
  };
  const auto at = [](const std::vector<double>& d, int percent) {
    return d[d.size() * static_cast<size_t>(percent) / 100];
  };
  args.insert(args.begin(), {"--term-graphics", "symbols"});
  auto run = Start("stretch1", args);
  ASSERT_TRUE(run->has_window());
  run->AwaitShown();
  run->Keys("Return");
  const auto good = [&](const Shot& s) {
    if (s.width != kCols * kCellW) return false;
    const auto d = off(s);
    return at(d, 50) <= c.median && at(d, 75) <= c.p75 && at(d, 90) <= c.p90;
  };
  const Shot shot = run->ShotWhere(good);
  const auto d = off(shot);
  EXPECT_LE(at(d, 50), c.median) << "the median cell";
  EXPECT_LE(at(d, 75), c.p75);
  EXPECT_LE(at(d, 90), c.p90);
  std::printf("%s: cells off by %.1f (median), %.1f (75%%), %.1f (90%%), %.1f (worst)\n", c.what,
              at(d, 50), at(d, 75), at(d, 90), d.back());
  run->Keys("Return Return Return Return");
  EXPECT_EQ(run->Await("code"), "0");
}

INSTANTIATE_TEST_SUITE_P(Pictures, TerminalX11Symbols,
                         ::testing::Values(SymbolCase{"SolidQuarters", true, 2, 2, 4},
                                           SymbolCase{"TestCard", false, 10, 48, 90}),
                         [](const ::testing::TestParamInfo<SymbolCase>& p) {
                           return std::string(p.param.what);
                         });

// After each kind of ending: the terminal's settings as before, the main
// screen back (no picture), and a shell prompt that reads a typed line.
struct Ending {
  const char* what;
  const char* keys;  // typed once the picture shows; then the signal
  int signal;
  const char* code;
};

void PrintTo(const Ending& e, std::ostream* os) {
  *os << e.what;
}

class TerminalX11Endings : public TerminalX11, public ::testing::WithParamInterface<Ending> {};

TEST_P(TerminalX11Endings, ShellPromptWorksAfterwards) {
  const Ending& e = GetParam();
  auto run = Start("stretch2", {"--term-graphics", "symbols"});
  ASSERT_TRUE(run->has_window());
  const pid_t program = run->program();
  ASSERT_GT(program, 0);
  run->AwaitShown();
  run->Keys("Return");
  // The animation is on the screen: much of it not black.
  const auto picture = [](const Shot& s) {
    int lit = 0;
    for (size_t i = 0; i < s.rgb.size(); i += 61) lit += s.rgb[i] != 0;
    return lit > static_cast<int>(s.rgb.size() / 61 / 3);
  };
  ASSERT_TRUE(picture(run->ShotWhere(picture)));
  if (*e.keys) run->Keys(e.keys);
  if (e.signal) kill(program, e.signal);
  EXPECT_EQ(run->Await("code"), e.code);
  EXPECT_EQ(run->Await("after"), run->Await("before")) << "stty -g";
  run->Type("echo typed >typed\n");
  EXPECT_EQ(run->Await("typed"), "typed");
  EXPECT_FALSE(picture(*run->Screenshot())) << "the main screen, not the picture";
}

INSTANTIATE_TEST_SUITE_P(
    EveryEnding, TerminalX11Endings,
    ::testing::Values(Ending{"Normal", "space", 0, "0"}, Ending{"CtrlC", "ctrl+c", 0, "255"},
                      Ending{"Sigterm", "", SIGTERM, "255"}, Ending{"Sighup", "", SIGHUP, "255"},
                      Ending{"Crash", "", SIGSEGV, "139"}),
    [](const ::testing::TestParamInfo<Ending>& p) { return std::string(p.param.what); });

}  // namespace
