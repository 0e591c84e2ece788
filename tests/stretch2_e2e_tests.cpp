// stretch2 run as a user runs it, headless, with a scripted keyboard.
#include <gtest/gtest.h>

#include "tests/support/expected_frames.h"
#include "tests/support/images.h"
#include "tests/support/run_program.h"

namespace {

using namespace testing_support;

class Stretch2 : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteBytes(drive.path() / "windows" / "s_dragon.pcx", EncodePcx(picture));
  }
  RunResult Run(const std::string& keys) {
    return RunProgram(
        "stretch2",
        {"--video", "headless", "--drive", "C=" + drive.path().string(), "--keys", keys},
        capture.path() / "frames");
  }
  std::vector<uint8_t> FrameAtStep(int step) {
    std::vector<uint8_t> screen(64000, 0);
    ModelDraw(screen, picture, 320, 200, step, step, 0, 0);
    return screen;
  }

  Picture picture = TestPicture();
  TempDir drive;
  TempDir capture;
};

// The steps of the frames drawn: 0, then 1 up to 6 and 6 down to 2, over and over.
std::vector<int> DrawnSteps(int frames) {
  std::vector<int> steps;
  int step = 0;
  bool zoom = false;
  for (int i = 0; i < frames; ++i) {
    steps.push_back(step);
    if (step < 8 && !zoom && ++step == 7) zoom = true;
    if (zoom && --step <= 1) zoom = false;
  }
  return steps;
}

TEST_F(Stretch2, EveryFrameIsTheTextureSampledAtItsStep) {
  // The title's read is the first of the 40 counted; the loop's 40th test
  // finds Space, so 40 frames are drawn.
  const RunResult run = Run("enter +40 space");
  EXPECT_EQ(run.exit_code, 0) << run.err;
  std::vector<int> steps = DrawnSteps(40);
  ASSERT_EQ(std::vector<int>(steps.begin(), steps.begin() + 14),
            (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 6, 5, 4, 3, 2, 1, 2}));
  // Two identical frames in a row are one recorded frame.
  steps.erase(std::unique(steps.begin(), steps.end()), steps.end());
  ASSERT_EQ(run.frames.size(), steps.size() + 1);
  EXPECT_EQ(run.frames[0].mode, "3");
  for (size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE("step " + std::to_string(steps[i]));
    const FrameRow& row = run.frames[i + 1];
    ASSERT_EQ(row.mode, "13h");
    const IndexedPng png = ReadIndexedPng(run.capture / row.file);
    EXPECT_TRUE(png.pixels == FrameAtStep(steps[i]));
    EXPECT_EQ(png.palette, Shown(SixBit(picture)));
  }
  // Step 0: all 64000 pixels the same fetch, outside the texture.
  const IndexedPng first = ReadIndexedPng(run.capture / run.frames[1].file);
  EXPECT_EQ(std::count(first.pixels.begin(), first.pixels.end(), 0), 64000);
}

TEST_F(Stretch2, EveryShownScreenTakesARefresh) {
  // Each pass shows its screen for one refresh of 1000/70 ms; the second
  // step-6 screen is the same as the first, not recorded again, so the
  // step-5 frame after it comes two refreshes later.
  const RunResult run = Run("enter +30 space");
  EXPECT_EQ(run.exit_code, 0) << run.err;
  const std::vector<int> steps = DrawnSteps(30);
  size_t row = 1;  // after the title, shown for the first refresh
  for (size_t i = 0; i < steps.size(); ++i) {
    if (i > 0 && steps[i] == steps[i - 1]) continue;
    SCOPED_TRACE("step " + std::to_string(steps[i]) + ", pass " + std::to_string(i + 1));
    ASSERT_LT(row, run.frames.size());
    EXPECT_EQ(run.frames[row].clock_ms, (i + 1) * 1000 / 70);
    ++row;
  }
  EXPECT_EQ(row, run.frames.size());
  ASSERT_EQ(steps[6], 6);
  ASSERT_EQ(steps[7], 6);
  EXPECT_EQ(run.frames[7].clock_ms, 100u);  // step 6, the 7th pass
  EXPECT_EQ(run.frames[8].clock_ms, 128u);  // step 5, the 9th
}

TEST_F(Stretch2, AKeyWaitingAtTheLoopShowsOnlyTheFirstFrame) {
  for (const char* keys : {"enter space", "f1"}) {
    SCOPED_TRACE(keys);
    const RunResult run = Run(keys);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    ASSERT_EQ(run.frames.size(), 2u);
    EXPECT_EQ(run.frames[1].mode, "13h");
  }
}

TEST_F(Stretch2, CtrlBreakEndsAtTheNextKeyRead) {
  const RunResult run = Run("enter +5 ctrl-break");
  EXPECT_EQ(run.exit_code, 255);
  EXPECT_NE(run.out.find("\n^C\n"), std::string::npos) << run.out;
  ASSERT_FALSE(run.frames.empty());
  EXPECT_EQ(run.frames.back().mode, "13h");
}

}  // namespace
