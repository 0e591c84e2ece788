// stretch3 run as a user runs it, headless, with a scripted keyboard.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/expected_frames.h"
#include "tests/support/images.h"
#include "tests/support/run_program.h"

namespace {

using namespace testing_support;

constexpr const char* kTitle =
    "Stage 3 Of Scaler Code : Bit Of A Smother Scaler And Only Scales 1 Pic\n"
    "Tests To See Size Of Scaled Pic And Draws That Part Only\n"
    "Needs To Be Smoothed Out On The Edges\n"
    "Coded Of Coz By The Brimlok Oskvale\n"
    "\n"
    "5.06.96\n";

// The steps of the zoom frames drawn: 1 up to 20, 20 down to 2, over and over.
std::vector<int> ZoomSteps(int frames) {
  std::vector<int> steps;
  int step = 1;
  bool zoom = false;
  for (int i = 0; i < frames; ++i) {
    steps.push_back(step);
    if (step < 22 && !zoom && ++step == 21) zoom = true;
    if (zoom && --step <= 1) zoom = false;
  }
  return steps;
}

class Stretch3 : public ::testing::Test {
 protected:
  void SetUp() override { WriteBytes(drive.path() / "qwork" / "vornix1.pcx", EncodePcx(picture)); }
  RunResult Run(const std::string& keys) {
    return RunProgram(
        "stretch3",
        {"--video", "headless", "--drive", "C=" + drive.path().string(), "--keys", keys},
        capture.path() / "frames");
  }
  // The DAC after `passes` passes of the fade from white.
  std::array<uint8_t, 768> Faded(int passes) {
    std::array<uint8_t, 768> dac = SixBit(picture);
    for (uint8_t& v : dac) v = static_cast<uint8_t>(std::max<int>(v, 63 - passes));
    return dac;
  }
  std::vector<uint8_t> ZoomFrame(int step, const std::vector<uint8_t>& under) {
    std::vector<uint8_t> screen = under;
    const int xs = 320 / step, ys = 200 / step;
    ModelDraw(screen, picture, xs, ys, step, step, (320 - xs) / 2, (200 - ys) / 2);
    return screen;
  }

  Picture picture = TestPicture();
  TempDir drive;
  TempDir capture;
};

TEST_F(Stretch3, FadesInFromWhiteThenZoomsBackAndForth) {
  const RunResult run = Run("enter +70 space +45 space");
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, kTitle);
  ASSERT_GT(run.frames.size(), 64u);
  EXPECT_EQ(ReadFile(run.capture / run.frames[0].file).substr(0, std::string(kTitle).size()),
            kTitle);

  // 63 fade passes, each one level closer; then nothing changes until the key.
  for (int pass = 1; pass <= 63; ++pass) {
    SCOPED_TRACE("fade pass " + std::to_string(pass));
    const FrameRow& row = run.frames[static_cast<size_t>(pass)];
    ASSERT_EQ(row.mode, "13h");
    const IndexedPng png = ReadIndexedPng(run.capture / row.file);
    EXPECT_TRUE(png.pixels == picture.pixels);
    EXPECT_EQ(png.palette, Shown(Faded(pass)));
    EXPECT_EQ(row.clock_ms, static_cast<uint64_t>(pass * 1000 / 70));
  }

  // Space is typed at the 71st keyboard call, which counts as the first of
  // the next 45: the read before the loop, then 44 frames.
  std::vector<int> steps = ZoomSteps(44);
  // Which pass of the zoom (from 1) first draws each recorded frame.
  std::vector<int> pass;
  for (size_t k = 0; k < steps.size(); ++k)
    if (k == 0 || steps[k] != steps[k - 1]) pass.push_back(static_cast<int>(k + 1));
  steps.erase(std::unique(steps.begin(), steps.end()), steps.end());
  ASSERT_EQ(run.frames.size(), 1 + 63 + steps.size() + 1);
  std::vector<uint8_t> under = picture.pixels;  // the first is drawn over the picture
  for (size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE("zoom frame " + std::to_string(i + 1) + ", step " + std::to_string(steps[i]));
    const FrameRow& row = run.frames[64 + i];
    ASSERT_EQ(row.mode, "13h");
    const IndexedPng png = ReadIndexedPng(run.capture / row.file);
    EXPECT_TRUE(png.pixels == ZoomFrame(steps[i], under));
    EXPECT_EQ(png.palette, Shown(SixBit(picture)));
    under.assign(64000, 0);
    // The title at 0 and the 70 fade passes (the last 7 the same screen) a
    // refresh of 1000/70 ms apart; then each zoom pass stands its 30 ms
    // wait, longer than a refresh, the second step-20 box too.
    EXPECT_EQ(row.clock_ms, static_cast<uint64_t>((70 * 1000 + pass[i] * 30 * 70) / 70));
  }
  const FrameRow& last = run.frames.back();
  EXPECT_EQ(last.mode, "3");
  EXPECT_EQ(ReadFile(run.capture / last.file), std::string(25, '\n'));
}

TEST_F(Stretch3, AKeyAtTheFadeLeavesThePaleColoursOfItsLastPass) {
  struct Case {
    const char* keys;
    int passes;
    size_t zoom_frames;
  };
  const Case cases[] = {
      // A key already waiting: one pass, then the zoom in those colours.
      {"enter space +3 space", 1, 1},
      // F1 at the title: its scan code stops the fade after one pass and
      // is taken by the read before the loop.
      {"f1 +3 space", 1, 1},
      // F1 ends the fade after its sixth pass: its scan code ends the zoom
      // after one frame.
      {"enter +6 f1", 6, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    const RunResult run = Run(c.keys);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    ASSERT_EQ(run.frames.size(), 1 + c.passes + c.zoom_frames + 1);
    for (size_t i = 0; i < c.zoom_frames; ++i) {
      const FrameRow& row = run.frames[1 + static_cast<size_t>(c.passes) + i];
      const IndexedPng png = ReadIndexedPng(run.capture / row.file);
      EXPECT_EQ(png.palette, Shown(Faded(c.passes)));
      EXPECT_TRUE(png.pixels == ZoomFrame(1, picture.pixels));
    }
    EXPECT_EQ(run.frames.back().mode, "3");
  }
}

TEST_F(Stretch3, AKeyDuringTheZoomEndsItAfterTheCurrentFrame) {
  // Two full cycles and a bit: steps 21 and 22 are never drawn, step 20 is
  // drawn twice (one recorded frame), step 1 once per cycle.
  const RunResult run = Run("enter +2 space +90 space");  // two fade passes
  EXPECT_EQ(run.exit_code, 0) << run.err;
  std::vector<int> steps = ZoomSteps(89);
  EXPECT_EQ(*std::max_element(steps.begin(), steps.end()), 20);
  EXPECT_EQ(std::count(steps.begin(), steps.end(), 20), 4);
  steps.erase(std::unique(steps.begin(), steps.end()), steps.end());
  // Title, two fade passes, the zoom, the text screen.
  ASSERT_EQ(run.frames.size(), 1 + 2 + steps.size() + 1);
  const IndexedPng last_zoom = ReadIndexedPng(run.capture / run.frames[run.frames.size() - 2].file);
  EXPECT_TRUE(last_zoom.pixels == ZoomFrame(steps.back(), std::vector<uint8_t>(64000, 0)));
}

}  // namespace
