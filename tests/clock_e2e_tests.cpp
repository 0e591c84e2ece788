// The program's clock, end to end: every shown screen takes its refresh,
// still screens never keep a scripted run from ending, and a used-up
// script ends the run promptly.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <numeric>

#include "tests/support/images.h"
#include "tests/support/run_program.h"

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

struct Program {
  const char* name;
  const char* picture;  // under drive C:
};

constexpr Program kStretch1{"stretch1", "zips/gen3.pcx"};
constexpr Program kStretch2{"stretch2", "windows/s_dragon.pcx"};
constexpr Program kStretch3{"stretch3", "qwork/vornix1.pcx"};

// Every pixel colour 0, the colour of the fetches outside the texture too:
// every frame of stretch2's zoom looks alike.
Picture OneColour() {
  return MakePicture(
      320, 200, [](int, int) { return uint8_t{0}; },
      [](int n) {
        return std::array<uint8_t, 3>{static_cast<uint8_t>(n), 100, 200};
      });
}

// A headless run of `p`, ended by SIGTERM (exit code 255) should it hang.
RunResult RunHeadless(const Program& p, const Picture& picture, int fps, const std::string& keys,
                      const fs::path& capture, std::vector<std::string> extra = {}) {
  TempDir drive;
  WriteBytes(drive.path() / p.picture, EncodePcx(picture));
  const fs::path timeout = FindProgram("timeout");
  if (timeout.empty()) ADD_FAILURE() << "timeout is not installed";
  std::vector<std::string> argv{timeout.string(),
                                "-k",
                                "5",
                                "--preserve-status",
                                "120",
                                (fs::path(SCALER_BIN_DIR) / p.name).string(),
                                "--video",
                                "headless",
                                "--drive",
                                "C=" + drive.path().string(),
                                "--fps",
                                std::to_string(fps),
                                "--keys",
                                keys,
                                "--capture",
                                capture.string()};
  argv.insert(argv.end(), extra.begin(), extra.end());
  RunResult run = RunCommand(argv);
  run.capture = capture;
  run.frames = ReadFrames(capture);
  return run;
}

// The delays of a GIF's images, in 1/100 s.
std::vector<int> GifDelays(const fs::path& path) {
  std::vector<int> delays;
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (!gif) {
    ADD_FAILURE() << "cannot open " << path << ": " << GifErrorString(error);
    return delays;
  }
  if (DGifSlurp(gif) != GIF_OK) ADD_FAILURE() << "cannot decode " << path;
  for (int i = 0; i < gif->ImageCount; ++i) {
    GraphicsControlBlock gcb{};
    DGifSavedExtensionToGCB(gif, i, &gcb);
    delays.push_back(gcb.DelayTime);
  }
  DGifCloseFile(gif, &error);
  return delays;
}

// The clock in whole ms after n refreshes at 70 frames a second.
uint64_t Refreshes(int n) {
  return static_cast<uint64_t>(n) * 1000 / 70;
}

TEST(Clock, StillScreensDoNotKeepAScriptFromEnding) {
  struct Case {
    const char* what;
    Program program;
    bool one_colour;
    int fps;
    const char* keys;
    size_t frames;
    // The clocks of some frames: {index, ms}.
    std::vector<std::pair<size_t, uint64_t>> clocks;
  };
  const Case cases[] = {
      // The fade's colours arrive after 63 passes; every further pass shows
      // the same screen a refresh later, so Space comes at 2000 ms (the
      // 140th pass) and each zoom frame stands its 30 ms timer wait.
      {"converged fade",
       kStretch3,
       false,
       70,
       "enter +2000ms space +3 space",
       1 + 63 + 2 + 1,
       {{63, Refreshes(63)}, {64, 2030}, {65, 2060}}},
      // No frame rate: the first pass's test idles to the wait's end.
      {"fade at --fps 0",
       kStretch3,
       false,
       0,
       "enter +2000ms space +3 space",
       1 + 1 + 2 + 1,
       {{1, 0}, {2, 2030}, {3, 2060}}},
      // F1's scan code ends the fade after one pass, shown a refresh after
      // the title; each zoom frame then stands its 30 ms wait. The test
      // after the 50th (step 20 is drawn twice, one frame) is the first at
      // 1500 ms or more, as at no frame rate, a refresh later.
      {"zoom",
       kStretch3,
       false,
       70,
       "f1 +1500ms space",
       1 + 1 + 49 + 1,
       {{1, Refreshes(1)}, {2, Refreshes(1) + 30}, {50, Refreshes(1) + 1500}}},
      {"zoom at --fps 0",
       kStretch3,
       false,
       0,
       "f1 +1500ms space",
       1 + 1 + 49 + 1,
       {{2, 30}, {50, 1500}}},
      // Every frame of the zoom looks like the first: one recorded, 35 shown.
      {"identical frames", kStretch2, true, 70, "enter +500ms space", 2, {{1, Refreshes(1)}}},
      {"identical frames at --fps 0", kStretch2, true, 0, "enter +500ms space", 2, {{1, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir capture;
    const RunResult run = RunHeadless(c.program, c.one_colour ? OneColour() : TestPicture(), c.fps,
                                      c.keys, capture.path() / "f");
    EXPECT_EQ(run.exit_code, 0) << run.err;
    ASSERT_EQ(run.frames.size(), c.frames);
    for (const auto& [index, ms] : c.clocks) EXPECT_EQ(run.frames[index].clock_ms, ms) << index;
  }
}

TEST(Clock, AUsedUpScriptEndsWithin10SecondsOfTheProgramsClock) {
  struct Case {
    const char* what;
    Program program;
    const char* keys;
    uint64_t used_up_ms;  // when the last item was done
  };
  const Case cases[] = {
      // The loop's 30th test ends the wait, its screen the 31st shown.
      {"stretch2's animation", kStretch2, "enter +30", Refreshes(31)},
      // The fade's colours arrive, then the same screen is shown again.
      {"stretch3's fade", kStretch3, "enter", 0},
      // The title, one fade pass and the first zoom frame after its 30 ms.
      {"stretch3's zoom", kStretch3, "enter space +3", Refreshes(3) + 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir out;
    const RunResult run = RunHeadless(c.program, TestPicture(), 70, c.keys, out.path() / "f",
                                      {"--record", (out.path() / "run.gif").string()});
    EXPECT_EQ(run.exit_code, 124);
    EXPECT_EQ(run.err, std::string(c.program.name) +
                           ": keyboard script ended (the program went on testing the keyboard "
                           "after the last key: end it with a key in --keys)\n");
    ASSERT_FALSE(run.frames.empty());
    // The run ends at the first test 10 s after, one frame's time at most.
    const uint64_t end_ms = c.used_up_ms + 10000;
    EXPECT_LE(run.frames.back().clock_ms, end_ms + 45);
    // The recording lasts until then, or a second past its last image.
    const std::vector<int> delays = GifDelays(out.path() / "run.gif");
    const int recorded_ms = 10 * std::accumulate(delays.begin(), delays.end(), 0);
    EXPECT_GE(recorded_ms, static_cast<int>(end_ms) - 10);
    EXPECT_LE(recorded_ms,
              static_cast<int>(std::max(end_ms + 45, run.frames.back().clock_ms + 1000)) + 10);
  }
  // A program that reads keys ends at its next read.
  TempDir capture;
  const RunResult run = RunHeadless(kStretch1, TestPicture(), 70, "enter", capture.path() / "f");
  EXPECT_EQ(run.exit_code, 124);
  EXPECT_EQ(run.err,
            "stretch1: keyboard script ended (the program waits for a key after the last one: add "
            "keys to --keys)\n");
  EXPECT_EQ(run.frames.size(), 2u);
}

TEST(Clock, ARecordingAtNoFrameRateSaysHowItKeepsTime) {
  for (int fps : {0, 70}) {
    SCOPED_TRACE("--fps " + std::to_string(fps));
    TempDir out;
    const RunResult run = RunHeadless(kStretch2, TestPicture(), fps, "enter +5 space",
                                      out.path() / "f", {"--record", (out / "run.gif").string()});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err, fps == 0 ? "stretch2: --record with --fps 0: the recording keeps one "
                                  "screen per 1/50 s of the program's clock, which frames do "
                                  "not move\n"
                                : "");
  }
}

}  // namespace
