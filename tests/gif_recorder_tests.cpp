// --record: the GIF decodes to the recorded frames, with their durations,
// merged into 1/50 s slots, and only a finished recording is kept.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "host/frames.h"
#include "host/record/gif_recorder.h"
#include "host/text/console_font.h"
#include "host/text/text_screen.h"
#include "tests/support/images.h"
#include "tests/support/run_program.h"
#include "tools/convert/error.h"

namespace {

using namespace host;
using namespace testing_support;
namespace fs = std::filesystem;
using platform::Screen;

// Both kinds of screen fill this size: 320x200 doubled, or 80x25 character cells of 8x16.
constexpr int kW = 640, kH = 400;
using Rgb = std::vector<uint8_t>;  // kW * kH * 3

// One image of the file with its own copy of the canvas, so that painting the next image leaves
// earlier frames as they were.
struct GifFrame {
  int delay_cs;
  int disposal;
  int left, top, width, height;
  Rgb canvas;  // the whole logical screen after this image
};

struct Gif {
  int width = 0, height = 0;
  bool loops_forever = false;
  std::vector<GifFrame> frames;
};

// Replays the file as a viewer would: each image is painted over what the ones before it left, and
// nothing is erased in between. That is right only for images disposed with DISPOSE_DO_NOT, which
// the timing test checks. A file that does not open adds a failure and gives a Gif without frames.
Gif DecodeGif(const fs::path& path) {
  Gif out;
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (!gif) {
    ADD_FAILURE() << "cannot open " << path << ": " << GifErrorString(error);
    return out;
  }
  if (DGifSlurp(gif) != GIF_OK) ADD_FAILURE() << "cannot decode " << path;
  out.width = gif->SWidth;
  out.height = gif->SHeight;
  Rgb canvas(static_cast<size_t>(out.width * out.height * 3), 0);
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& image = gif->SavedImages[i];
    // The loop mark is a pair of blocks: the application's 11-byte name, then 3 bytes, a 1 and the
    // 16-bit repeat count, low byte first, where 0 means without end. Hence the walk over
    // neighbours and the bound e + 1.
    for (int e = 0; e + 1 < image.ExtensionBlockCount; ++e) {
      const ExtensionBlock& app = image.ExtensionBlocks[e];
      const ExtensionBlock& data = image.ExtensionBlocks[e + 1];
      if (app.Function == APPLICATION_EXT_FUNC_CODE && app.ByteCount == 11 &&
          std::string(reinterpret_cast<char*>(app.Bytes), 11) == "NETSCAPE2.0" &&
          data.ByteCount == 3 && data.Bytes[0] == 1 && data.Bytes[1] == 0 && data.Bytes[2] == 0)
        out.loops_forever = true;
    }
    GraphicsControlBlock gcb{};
    DGifSavedExtensionToGCB(gif, i, &gcb);
    const GifImageDesc& d = image.ImageDesc;
    const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
    EXPECT_FALSE(d.Interlace);
    // The loop below paints every pixel of the image, so a transparent index would be drawn as a
    // colour instead of showing what lies beneath.
    EXPECT_EQ(gcb.TransparentColor, NO_TRANSPARENT_COLOR);
    for (int y = 0; y < d.Height; ++y) {
      for (int x = 0; x < d.Width; ++x) {
        const GifColorType c = map->Colors[image.RasterBits[y * d.Width + x]];
        // The image's pixels count from its own corner, the canvas from the screen's: with Left 32
        // and Top 16, pixel (1, 2) goes to column 33 of row 18.
        uint8_t* to = &canvas[static_cast<size_t>(((d.Top + y) * out.width + d.Left + x) * 3)];
        to[0] = c.Red, to[1] = c.Green, to[2] = c.Blue;
      }
    }
    out.frames.push_back(
        {gcb.DelayTime, gcb.DisposalMode, d.Left, d.Top, d.Width, d.Height, canvas});
  }
  DGifCloseFile(gif, &error);
  return out;
}

// What a mode 13h screen looks like in the recording: doubled both ways.
Rgb Doubled(const std::vector<uint8_t>& pixels, const std::array<uint8_t, 768>& rgb8) {
  // Halving both coordinates picks the source: output pixel (5, 3) takes source pixel 3 / 2 * 320
  // + 5 / 2 = 322, which is column 2 of row 1.
  Rgb out(kW * kH * 3);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      for (int k = 0; k < 3; ++k)
        out[static_cast<size_t>((y * kW + x) * 3 + k)] =
            rgb8[static_cast<size_t>(3 * pixels[static_cast<size_t>(y / 2 * 320 + x / 2)] + k)];
  return out;
}

// ---- The recorder alone, fed with frames of known clocks. ----

// Screen `look`: black, with a 4x4 box of colour look+1 at (8*look, 4*look).
// `alias` draws the same colour through another palette index.
std::unique_ptr<Screen> LookScreen(int look, bool alias = false) {
  auto s = std::make_unique<Screen>();
  s->mode = platform::kMode13h;
  // Look 1 is drawn with index 2, or 201 as an alias. Both palette entries get the same colour
  // below, so the two screens differ in bytes but not to the eye.
  const uint8_t index = static_cast<uint8_t>(alias ? 200 + look : look + 1);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      s->pixels[static_cast<size_t>((4 * look + y) * 320 + 8 * look + x)] = index;
  // Colours are in the DAC's 6-bit range, 0 to 63. Red grows by 5 for each look, so looks 0 to 5
  // have reds 0 to 25 and a wrong image shows by its colour as well as its place.
  const uint8_t colour[3] = {static_cast<uint8_t>(look * 5 % 64), 63, 20};
  for (int k = 0; k < 3; ++k) {
    s->dac[static_cast<size_t>(3 * (look + 1) + k)] = colour[k];
    s->dac[static_cast<size_t>(3 * (200 + look) + k)] = colour[k];
  }
  return s;
}

Rgb LookRgb(int look) {
  auto s = LookScreen(look);
  std::array<uint8_t, 768> rgb8;
  for (size_t i = 0; i < 768; ++i) rgb8[i] = Expand6to8(s->dac[i]);
  return Doubled({s->pixels.begin(), s->pixels.end()}, rgb8);
}

struct Shot {
  uint64_t clock_ms;
  int look;
  bool alias = false;
};

struct TimingCase {
  const char* what;
  std::vector<Shot> shots;
  uint64_t end_ms;
  std::vector<int> delays_cs;
  std::vector<int> looks;  // what each image shows
};

// Delays are differences of start times cut to 1/100 s, so no error adds up: starts at 25, 50 and
// 75 ms become 2, 5 and 7, which gives 2, 3, 2, and the end at 2000 ms leaves 193. A slot's 20 ms
// count from its first frame: 30 opens one, 45 joins it, 70 opens the next. The last image stays
// at least 100, and 70000 is split as 65535 + 4465, since a GIF delay has 16 bits.
const TimingCase kTimingCases[] = {
    {"durations from the clock", {{0, 0}, {100, 1}, {250, 2}}, 300, {10, 15, 100}, {0, 1, 2}},
    {"last frame ends with the program", {{0, 0}, {100, 1}}, 2500, {10, 240}, {0, 1}},
    {"frames under 20 ms apart share a slot, the latest shown",
     {{0, 0}, {5, 1}, {10, 2}, {30, 3}, {45, 4}, {70, 5}},
     80,
     {3, 4, 100},
     {2, 4, 5}},
    {"rounding carried", {{0, 0}, {25, 1}, {50, 2}, {75, 3}}, 2000, {2, 3, 2, 193}, {0, 1, 2, 3}},
    {"all at one clock (--fps 0)", {{0, 0}, {0, 1}, {0, 2}}, 0, {100}, {2}},
    {"a slot that looks the same prolongs the last",
     {{0, 0}, {50, 0, true}, {100, 1}},
     150,
     {10, 100},
     {0, 1}},
    {"longer than a GIF delay", {{0, 0}, {700000, 1}}, 700000, {65535, 4465, 100}, {0, 0, 1}},
};

TEST(GifRecorder, TimesFramesBySlotsOfAFiftiethOfASecond) {
  for (const TimingCase& c : kTimingCases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const fs::path path = dir.path() / "run.gif";
    {
      auto sink = OpenGifRecorder(path).sink;
      int number = 0;
      for (const Shot& shot : c.shots) {
        // The screen dies at the end of each round, so what the recorder still needs at the next
        // frame or in Finish must be its own copy.
        auto screen = LookScreen(shot.look, shot.alias);
        sink->OnFrame({++number, shot.clock_ms, *screen});
      }
      sink->Finish(c.end_ms);
    }
    const Gif gif = DecodeGif(path);
    EXPECT_EQ(gif.width, kW);
    EXPECT_EQ(gif.height, kH);
    EXPECT_TRUE(gif.loops_forever);
    std::vector<int> delays;
    for (const GifFrame& f : gif.frames) delays.push_back(f.delay_cs);
    EXPECT_EQ(delays, c.delays_cs);
    ASSERT_EQ(gif.frames.size(), c.looks.size());
    for (size_t i = 0; i < c.looks.size(); ++i) {
      EXPECT_EQ(gif.frames[i].disposal, DISPOSE_DO_NOT);
      EXPECT_TRUE(gif.frames[i].canvas == LookRgb(c.looks[i])) << "image " << i;
      // After the first, an image covers only what changed.
      if (i > 0) {
        // A change covers the box erased and the box drawn: look 2 to look 4 spans columns 16 to
        // 35 and rows 8 to 19, which doubled is 40x24 = 960 pixels. The bound is a loose 80x44
        // area doubled, 14080 pixels against 256000 for a whole screen.
        EXPECT_LE(gif.frames[i].width * gif.frames[i].height, 2 * 80 * 2 * 44) << i;
      }
    }
  }
}

TEST(GifRecorder, TextFramesInEightDotCells) {
  auto screen = std::make_unique<Screen>();
  const char* text = "H\xC4";  // a letter and a line character
  for (int i = 0; i < 2; ++i) {
    screen->text[static_cast<size_t>((80 + 2 + i) * 2)] = static_cast<uint8_t>(text[i]);
    screen->text[static_cast<size_t>((80 + 2 + i) * 2 + 1)] = 0x1F;  // white on blue
  }
  // The cursor takes its colour from the attribute of the cell it stands on, so this otherwise
  // empty cell needs a visible one.
  screen->text[5 * 80 * 2 + 1] = 0x07;
  screen->cursor_row = 5;
  screen->cursor_col = 0;
  TempDir dir;
  {
    auto sink = OpenGifRecorder(dir.path() / "text.gif").sink;
    sink->OnFrame({1, 0, *screen});
    sink->Finish(0);
  }
  const Gif gif = DecodeGif(dir.path() / "text.gif");
  ASSERT_EQ(gif.frames.size(), 1u);
  const Rgb& c = gif.frames[0].canvas;
  const ConsoleFont& font = TheConsoleFont();
  auto at = [&](int x, int y) {
    const uint8_t* p = &c[static_cast<size_t>((y * kW + x) * 3)];
    return std::array<int, 3>{p[0], p[1], p[2]};
  };
  const std::array<int, 3> white{0xFF, 0xFF, 0xFF}, blue{0, 0, 0xAA}, grey{0xAA, 0xAA, 0xAA},
      black{0, 0, 0};
  for (int i = 0; i < 2; ++i) {
    const auto& glyph = font.glyphs[static_cast<uint8_t>(text[i])];
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 8; ++x)
        EXPECT_EQ(at((2 + i) * 8 + x, 16 + y), glyph[y] & (0x80 >> x) ? white : blue)
            << i << ": " << x << "," << y;
  }
  // With nine-dot cells, cell 3 would cover pixels 27 to 35, and pixel 32 would be white or blue
  // instead.
  EXPECT_EQ(at(4 * 8, 16), black) << "the next cell starts eight pixels on";
  EXPECT_EQ(at(0, 5 * 16 + 14), grey) << "the cursor in attribute 07h";
  EXPECT_EQ(at(0, 5 * 16 + 13), black);
}

TEST(GifRecorder, KeepsOnlyAFinishedRecording) {
  TempDir dir;
  const fs::path path = dir.path() / "run.gif";
  WriteBytes(path, {'o', 'l', 'd'});
  auto screen = LookScreen(1);
  {
    // Ended by a host failure: no Finish.
    auto sink = OpenGifRecorder(path).sink;
    sink->OnFrame({1, 0, *screen});
    sink->OnFrame({2, 500, *LookScreen(2)});
  }
  // The old bytes must still be there although two frames were recorded: the target may be
  // replaced only by a recording that reached Finish.
  EXPECT_EQ(ReadFile(path), "old");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1)
      << "no temporary file left";
  {
    auto sink = OpenGifRecorder(path).sink;
    sink->OnFrame({1, 0, *screen});
    sink->Finish(10);
  }
  EXPECT_EQ(DecodeGif(path).frames.size(), 1u);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
  EXPECT_THROW(OpenGifRecorder(dir.path() / "no" / "such" / "folder.gif"), scaler::Error);
}

// ---- A program run with both --capture and --record. ----

// What frame `row` of a capture looks like in the recording. Text frames
// are drawn from the captured characters in attribute 07h, without cursor.
Rgb CapturedRgb(const fs::path& dir, const FrameRow& row) {
  // A 13h capture keeps the palette indexes and an 8-bit palette, so it needs only doubling; a
  // text capture is characters, which must be drawn first.
  if (row.mode == "13h") {
    const IndexedPng png = ReadIndexedPng(dir / row.file);
    return Doubled(png.pixels, png.palette);
  }
  auto screen = std::make_unique<Screen>();
  std::istringstream lines(ReadFile(dir / row.file));
  std::string line;
  for (int r = 0; std::getline(lines, line) && r < 25; ++r)
    for (size_t c = 0; c < 80; ++c) {
      screen->text[(r * 80 + c) * 2] = c < line.size() ? static_cast<uint8_t>(line[c]) : ' ';
      screen->text[(r * 80 + c) * 2 + 1] = 0x07;
    }
  std::vector<uint8_t> px;
  int w = 0, h = 0;
  RenderTextScreen(*screen, false, px, w, h);
  Rgb out(kW * kH * 3);
  // The drawn screen has nine dots to a cell and the recording eight, so the ninth is skipped: x =
  // 17 is dot 1 of cell 2 and is read from column 2 * 9 + 1 = 19.
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      for (int k = 0; k < 3; ++k)
        out[static_cast<size_t>((y * kW + x) * 3 + k)] = TextPalette()[static_cast<size_t>(
            3 * px[static_cast<size_t>(y * w + x / 8 * 9 + x % 8)] + k)];
  return out;
}

// Text frames may differ from the capture in the cursor: rows 14-15 of one cell.
bool SameButCursor(const Rgb& got, const Rgb& want, bool text) {
  // The cell of the first difference; a difference in another cell is then more than a cursor.
  std::optional<std::pair<int, int>> cell;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const size_t i = static_cast<size_t>((y * kW + x) * 3);
      if (got[i] == want[i] && got[i + 1] == want[i + 1] && got[i + 2] == want[i + 2]) continue;
      // Pixel (19, 94) of a text frame may differ, being in row 14 of its cell; pixel (19, 93) may
      // not. In a graphics frame one differing pixel is enough to fail.
      if (!text || y % 16 < 14) return false;
      const std::pair<int, int> here{y / 16, x / 8};
      if (cell && *cell != here) return false;
      cell = here;
    }
  return true;
}

struct RunCase {
  const char* program;
  const char* picture;
  std::vector<std::string> args;
};

const RunCase kRuns[] = {
    {"stretch3", "qwork/vornix1.pcx", {"--keys", "enter +70 space +80 space"}},
    {"stretch1", "zips/gen3.pcx", {"--fps", "25", "--keys", "enter enter enter enter enter"}},
    {"stretch2", "windows/s_dragon.pcx", {"--fps", "0", "--keys", "enter +20 space"}},
    // The second step-6 screen is shown again: that image lasts two refreshes.
    {"stretch2", "windows/s_dragon.pcx", {"--keys", "enter +30 space"}},
};

TEST(GifRecorder, RecordingShowsTheCapturedFramesForTheirDurations) {
  for (const RunCase& run : kRuns) {
    SCOPED_TRACE(run.program);
    TempDir drive, out;
    WriteBytes(drive.path() / run.picture, EncodePcx(TestPicture()));
    // Square pixels: the captured frames doubled, as the tests above draw them.
    std::vector<std::string> args = {"--video",    "headless",
                                     "--drive",    "C=" + drive.path().string(),
                                     "--record",   (out.path() / "run.gif").string(),
                                     "--no-aspect"};
    args.insert(args.end(), run.args.begin(), run.args.end());
    // One run makes both the capture and the recording, so the frames and clocks compared below
    // are the same ones.
    const RunResult result = RunProgram(run.program, args, out.path() / "frames");
    ASSERT_EQ(result.exit_code, 0) << result.err;
    ASSERT_FALSE(result.frames.empty());
    const Gif gif = DecodeGif(out.path() / "run.gif");
    ASSERT_FALSE(gif.frames.empty());
    EXPECT_TRUE(gif.loops_forever);

    // Where each image starts, in 1/100 s from the first frame.
    std::vector<uint64_t> starts;
    uint64_t t = 0;
    for (const GifFrame& f : gif.frames) {
      // Slots start at least 20 ms apart, and two such times cut to 1/100 s still differ by 2 or
      // more.
      EXPECT_GE(f.delay_cs, 2);
      starts.push_back(t);
      t += static_cast<uint64_t>(f.delay_cs);
    }
    EXPECT_GE(gif.frames.back().delay_cs, 100);

    // The captured frames in slots: a slot begins at a frame 20 ms or more
    // after the previous slot's start and shows its latest frame.
    struct Slot {
      uint64_t start_cs;
      const FrameRow* shown;
    };
    std::vector<Slot> slots;
    const uint64_t first = result.frames.front().clock_ms;
    uint64_t slot_ms = first;
    for (const FrameRow& row : result.frames) {
      // Measured from the slot's start, not from the frame before: frames at 0, 5, 10, 15 and 20
      // ms make two slots, the second beginning at 20.
      if (slots.empty() || row.clock_ms >= slot_ms + 20) {
        slot_ms = row.clock_ms;
        // Both clocks are cut before subtracting, to match the recording: a first frame at 5 ms
        // and one at 30 give 3 - 0 = 3, while (30 - 5) / 10 would give 2.
        slots.push_back({row.clock_ms / 10 - first / 10, &row});
      }
      slots.back().shown = &row;
    }
    // Each slot is shown by the image on at its start (a slot that looks
    // like the one before only prolongs that image); each image starts a slot.
    size_t image = 0;
    for (const Slot& slot : slots) {
      while (image + 1 < starts.size() && starts[image + 1] <= slot.start_cs) ++image;
      const FrameRow& shown = *slot.shown;
      EXPECT_TRUE(SameButCursor(gif.frames[image].canvas, CapturedRgb(out.path() / "frames", shown),
                                shown.mode == "3"))
          << "frame " << shown.number << " in image " << image;
    }
    // The walk must end on the last image, or the file holds images that start after the last
    // slot.
    EXPECT_EQ(image + 1, gif.frames.size());
    for (uint64_t s : starts) {
      EXPECT_TRUE(std::any_of(slots.begin(), slots.end(),
                              [&](const Slot& slot) { return slot.start_cs == s; }))
          << "image at " << s << " cs";
    }
  }
}

// Without --no-aspect the GIF is 4:3, 640x480: each of the square
// picture's 400 rows once and every fifth twice more, so that each of mode
// 13h's 200 rows stands two or three rows high; the timing is the same.
TEST(GifRecorder, IsFourByThreeUnlessSquarePixelsAreAsked) {
  TempDir drive, out;
  WriteBytes(drive.path() / "zips/gen3.pcx", EncodePcx(TestPicture()));
  Gif gifs[2];
  for (int square = 0; square < 2; ++square) {
    const fs::path gif = out.path() / (square ? "square.gif" : "tall.gif");
    std::vector<std::string> args = {"--video",  "headless",
                                     "--drive",  "C=" + drive.path().string(),
                                     "--keys",   "enter enter enter enter enter",
                                     "--record", gif.string()};
    if (square) args.push_back("--no-aspect");
    const RunResult result = RunProgram("stretch1", args, out.path() / (square ? "fs" : "ft"));
    ASSERT_EQ(result.exit_code, 0) << result.err;
    gifs[square] = DecodeGif(gif);
  }
  const Gif &tall = gifs[0], &square = gifs[1];
  EXPECT_EQ(tall.width, 640);
  EXPECT_EQ(tall.height, 480);
  EXPECT_EQ(square.height, 400);
  ASSERT_EQ(tall.frames.size(), square.frames.size());
  for (size_t i = 0; i < tall.frames.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(tall.frames[i].delay_cs, square.frames[i].delay_cs);
    int mismatched = 0;
    // y * 5 / 6 maps 480 rows to 400: rows 0 to 6 take square rows 0, 0, 1, 2, 3, 4 and 5, so the
    // first of every five is doubled. Bad rows are counted, so that a failure reports one number
    // and not hundreds of lines.
    for (int y = 0; y < 480; ++y)
      mismatched += !std::equal(&tall.frames[i].canvas[static_cast<size_t>(y * kW * 3)],
                                &tall.frames[i].canvas[static_cast<size_t>((y + 1) * kW * 3)],
                                &square.frames[i].canvas[static_cast<size_t>(y * 5 / 6 * kW * 3)]);
    EXPECT_EQ(mismatched, 0);
  }
}

}  // namespace
