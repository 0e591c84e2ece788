// The PC's clock as programs of one's own meet it (tests/programs): a frame
// followed by a timer wait stands the wait, a frame shown at each vertical
// retrace stands a refresh, headless at every frame rate.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/run_program.h"

namespace {

using namespace testing_support;

TEST(Timing, FramesStandTheirWaitOrTheirRetraceHeadless) {
  struct Case {
    const char* program;
    int fps;
    // Frame k (from 0) is shown at k * ticks / per_ms ms, rounded down.
    uint64_t ticks, per_ms;
  };
  const Case cases[] = {
      // 20 ms, longer than a refresh: the wait overlaps it.
      {"paced", 70, 20, 1},
      {"paced", 0, 20, 1},
      {"paced", 40, 25, 1},  // a refresh of 25 ms outlasts the wait
      // One frame per refresh, however fast the machine.
      {"retrace", 70, 1000, 70},
      {"retrace", 50, 20, 1},
      // No frame rate: the retrace comes and goes at every read.
      {"retrace", 0, 0, 1},
  };
  // retrace tests the keyboard after each frame: the 100th test sees Space.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " --fps " + std::to_string(c.fps));
    TempDir dir;
    const RunResult run = RunProgram(
        c.program, {"--video", "headless", "--keys", "+99 space", "--fps", std::to_string(c.fps)},
        dir / "cc");
    EXPECT_EQ(run.exit_code, 0) << run.err;
    ASSERT_EQ(run.frames.size(), 100u);
    for (size_t k = 0; k < run.frames.size(); ++k)
      ASSERT_EQ(run.frames[k].clock_ms, k * c.ticks / c.per_ms) << "frame " << k + 1;
  }
}

}  // namespace
