// stretch1 run as a user runs it, headless, with a scripted keyboard.
#include <gtest/gtest.h>

#include "tests/support/expected_frames.h"
#include "tests/support/images.h"
#include "tests/support/run_program.h"

namespace {

using namespace testing_support;

constexpr const char* kTitle =
    "Start To The Bitmap Scaler, Scales By Div 2 At The Moment\n"
    "Hope To Be Improved With A Smooth Transition Scale 0..320\n"
    "Code : Velmar The Brimlok Oskvale\n"
    "\n"
    "24.05.96\n";

class Stretch1 : public ::testing::Test {
 protected:
  void SetUp() override { WriteBytes(drive.path() / "ZIPS" / "Gen3.PCX", EncodePcx(picture)); }
  RunResult Run(const std::string& keys) {
    return RunProgram(
        "stretch1",
        {"--video", "headless", "--drive", "C=" + drive.path().string(), "--keys", keys},
        capture.path() / "frames");
  }
  std::vector<uint8_t> Frame(int scale_x, int scale_y, int step, int mid_x, int mid_y) {
    std::vector<uint8_t> screen(64000, 0);
    ModelDraw(screen, picture, scale_x, scale_y, step, step, mid_x, mid_y);
    return screen;
  }
  void ExpectGraphicsFrame(const RunResult& run, size_t index, const std::vector<uint8_t>& pixels) {
    ASSERT_LT(index, run.frames.size());
    ASSERT_EQ(run.frames[index].mode, "13h");
    const IndexedPng png = ReadIndexedPng(run.capture / run.frames[index].file);
    ASSERT_EQ(png.width, 320);
    ASSERT_EQ(png.height, 200);
    EXPECT_TRUE(png.pixels == pixels) << "frame " << run.frames[index].number;
    EXPECT_EQ(png.palette, Shown(SixBit(picture)));
  }

  Picture picture = TestPicture();
  TempDir drive;
  TempDir capture;
};

TEST_F(Stretch1, ShowsTitleThenThreeHalvingsOneKeyEach) {
  const RunResult run = Run("enter enter enter enter enter");
  EXPECT_EQ(run.exit_code, 0) << run.err;
  ASSERT_EQ(run.frames.size(), 4u);
  EXPECT_EQ(run.frames[0].mode, "3");
  const std::string title = ReadFile(run.capture / run.frames[0].file);
  EXPECT_EQ(title.substr(0, std::string(kTitle).size()), kTitle);
  ExpectGraphicsFrame(run, 1, Frame(320, 200, 1, 0, 0));
  ExpectGraphicsFrame(run, 2, Frame(160, 100, 2, 80, 50));
  ExpectGraphicsFrame(run, 3, Frame(80, 50, 4, 120, 75));
  EXPECT_EQ(run.out, kTitle);
}

TEST_F(Stretch1, FramesHoldTheBoxesOfTheirHalvings) {
  const RunResult run = Run("enter enter enter enter enter");
  ASSERT_EQ(run.frames.size(), 4u);
  // Frame 1 is the picture moved one pixel right and down; the x = 320
  // pixel of each row lands at column 0 of the next row.
  const IndexedPng full = ReadIndexedPng(run.capture / run.frames[1].file);
  EXPECT_EQ(full.pixels[0], 0);
  EXPECT_EQ(full.pixels[321], picture.pixels[0]);
  EXPECT_EQ(full.pixels[320 * 199 + 319], picture.pixels[320 * 198 + 318]);
  EXPECT_EQ(full.pixels[320 * 2], picture.pixels[319]);
  // Frame 2 covers exactly columns 81 to 240 of rows 51 to 150.
  const IndexedPng half = ReadIndexedPng(run.capture / run.frames[2].file);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const bool inside = x >= 81 && x <= 240 && y >= 51 && y <= 150;
      const uint8_t want =
          inside ? picture.pixels[static_cast<size_t>((2 * (y - 50) - 1) * 320 + 2 * (x - 80) - 1)]
                 : 0;
      ASSERT_EQ(half.pixels[static_cast<size_t>(y * 320 + x)], want) << x << "," << y;
    }
  }
}

TEST_F(Stretch1, KeyScriptsOfTheEdgeCases) {
  struct Case {
    const char* keys;
    int exit_code;
    size_t frames;
  };
  const Case cases[] = {
      // Typed ahead: the three frames follow at once, then the final key is awaited.
      {"enter enter enter enter", 124, 4},
      // F1 at the title: its scan code serves the first frame's wait.
      {"f1 enter enter enter", 0, 4},
      // F1 on the third frame is also the final key.
      {"enter enter enter f1", 0, 4},
      // F1 on the second frame: the third follows, then the final key.
      {"enter enter f1 enter", 0, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    const RunResult run = Run(c.keys);
    EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
    EXPECT_EQ(run.frames.size(), c.frames);
    if (c.exit_code == 124) {
      EXPECT_EQ(run.err,
                "stretch1: keyboard script ended (the program waits for a key after the last one: "
                "add keys to --keys)\n");
    }
  }
}

}  // namespace
