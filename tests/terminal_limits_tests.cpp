// The terminal backend where the terminal is unkind: sizes up to what a
// terminal can report, and a terminal that stops reading. The picture
// stays bounded (memory, time to the first frame), the keys are taken, and
// every ending gives the terminal back whole.
#include <signal.h>
#include <termios.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "tests/support/pty_program.h"

namespace {

using std::chrono::milliseconds;
using testing_support::PtyClock;
using testing_support::PtyProgram;
using testing_support::PtySetup;

// CAN and ST end what was cut off; the rest gives the screen back.
constexpr char kCancel[] = "\x18\x1b\\";
constexpr char kLeave[] = "\x1b[?2026l\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l";

void ExpectGivenBack(const PtyProgram& run, const std::string& what) {
  const std::string& out = run.out();
  const size_t leave = out.rfind(kLeave);
  EXPECT_NE(leave, std::string::npos) << what << ": no whole restoring sequence";
  const size_t cancel = out.rfind(kCancel, leave);
  EXPECT_NE(cancel, std::string::npos) << what << ": nothing cancelled";
  const size_t enter = out.rfind("\x1b[?1049h");
  if (enter != std::string::npos) {
    EXPECT_GT(cancel, enter) << what;
  }
  const termios now = run.Now(), &before = run.before();
  EXPECT_EQ(now.c_lflag, before.c_lflag) << what << ": echo, line mode, signals";
  EXPECT_EQ(now.c_iflag, before.c_iflag) << what;
}

TEST(TerminalLimits, AnyReportedSizeStaysBounded) {
  struct Size {
    const char* what;
    unsigned short cols, rows, width, height;  // as PtySetup
  } sizes[] = {
      {"10000x10000 cells", 10000, 10000, 0, 0},
      {"10000x10000 cells of 6x6 pixels", 10000, 10000, 60000, 60000},
      {"65535x65535 cells", 65535, 65535, 0, 0},
      {"65535x65535 cells of 1 pixel", 65535, 65535, 65535, 65535},
      {"1x1 cell of 65535x65535 pixels", 1, 1, 65535, 65535},
  };
  for (const char* graphics : {"symbols", "sixel", "kitty"}) {
    for (const Size& size : sizes) {
      const std::string what = std::string(graphics) + ", " + size.what;
      PtySetup setup;
      setup.cols = size.cols;
      setup.rows = size.rows;
      setup.width = size.width;
      setup.height = size.height;
      PtyProgram run("stretch1", {"--video", "terminal", "--term-graphics", graphics}, setup);
      run.AnswerRequests();
      ASSERT_TRUE(run.started());
      ASSERT_TRUE(run.Shows("\x1b[?2026l")) << what << ": the title";
      run.Forget();
      run.Type("\r");
      // The picture, then the rest of the program's keys.
      ASSERT_TRUE(run.Shows("\x1b[?2026l")) << what << ": the picture";
      run.Type("\r\r\r\r");
      const PtyClock::time_point typed = PtyClock::now();
      EXPECT_EQ(run.Exit(), 0) << what;
      EXPECT_LT(PtyClock::now() - typed, std::chrono::seconds(1)) << what;
      EXPECT_LT(run.max_rss_kb(), 512 * 1024) << what;
      ExpectGivenBack(run, what);
    }
  }
}

// The terminal stops reading (a frozen window, a stalled link): SIGTERM
// ends the run at once all the same, and when the terminal reads again it
// gets the restoring sequence whole, then the console's line.
TEST(TerminalLimits, StalledTerminalEndsOnSigterm) {
  for (const char* graphics : {"symbols", "sixel"}) {
    PtyProgram run("stretch2", {"--video", "terminal", "--term-graphics", graphics});
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.Shows("\x1b[?2026l")) << graphics;
    run.Type("\r");
    run.ReadSlowly(0.3, 1e6);
    std::this_thread::sleep_for(milliseconds(1500));  // not reading: the pty fills
    kill(run.pid(), SIGTERM);
    EXPECT_EQ(run.ExitWithin(milliseconds(500)), 255) << graphics << ": still running";
    EXPECT_EQ(run.Exit(), 255) << graphics;
    ExpectGivenBack(run, graphics);
    EXPECT_TRUE(run.out().ends_with(std::string(kLeave) + "^C\r\n")) << graphics;
  }
}

// --term-size: the program draws on the top left of the terminal alone.
TEST(TerminalLimits, TermSizeBoundsWhereItDraws) {
  for (const char* graphics : {"symbols", "sixel"}) {
    PtyProgram run("stretch1",
                   {"--video", "terminal", "--term-graphics", graphics, "--term-size", "40x12"});
    run.AnswerRequests();
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.Shows("\x1b[?2026l")) << graphics;
    run.Type("\r");
    ASSERT_TRUE(run.ReadUntil([&] {
      return run.out().rfind("\x1b[?2026l") > run.out().find("\x1b[?2026l");
    })) << graphics
        << ": the picture";
    run.Type("\r\r\r\r");
    EXPECT_EQ(run.Exit(), 0) << graphics;
    // Every cursor move: ESC [ row ; col H.
    const std::string& out = run.out();
    int moves = 0;
    for (size_t at = out.find("\x1b["); at != std::string::npos; at = out.find("\x1b[", at + 2)) {
      int row = 0, col = 0;
      char h = 0;
      if (std::sscanf(out.c_str() + at + 2, "%d;%d%c", &row, &col, &h) == 3 && h == 'H') {
        ++moves;
        EXPECT_LE(row, 12) << graphics;
        EXPECT_LE(col, 40) << graphics;
      }
    }
    EXPECT_GT(moves, 10) << graphics;
  }
}

// A terminal that takes long to draw each frame (it answers the status
// request after it) is sent the next only once it has answered: never
// more than one frame in flight, and Ctrl-C ends the run at once.
TEST(TerminalLimits, SlowTerminalHasOneFrameInFlight) {
  for (const char* graphics : {"symbols", "sixel"}) {
    PtyProgram run("stretch2", {"--video", "terminal", "--term-graphics", graphics});
    run.AnswerRequests("\x1b[?62c", milliseconds(150));
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.Shows("\x1b[?2026l")) << graphics;
    run.Type("\r");
    int most = 0;
    run.ReadUntil(
        [&] {
          most = std::max(most, run.requests() - run.answers());
          return false;
        },
        std::chrono::milliseconds(1500));
    EXPECT_EQ(most, 1) << graphics << ": frames in flight";
    EXPECT_GE(run.answers(), 4) << graphics;
    EXPECT_LE(run.requests(), 12) << graphics << ": 1.5 s at 150 ms a frame";
    run.Type("\x03");
    EXPECT_EQ(run.Exit(), 255) << graphics;
    ExpectGivenBack(run, graphics);
  }
}

}  // namespace
