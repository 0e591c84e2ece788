// What the terminal backend reads, from a pseudo-terminal that misbehaves:
// input that cannot be read, replies that never end, Ctrl-C while the
// terminal is asked what it can do.
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/support/pty_program.h"

namespace {

using testing_support::PtyProgram;
using testing_support::PtySetup;

// Standard input open for writing only: poll() says "input", read() fails.
TEST(TerminalInput, WriteOnlyInputEndsInOneLine) {
  PtySetup setup;
  setup.shell_suffix = "0>/dev/tty";
  PtyProgram run("stretch1", {"--video", "terminal"}, setup);
  ASSERT_TRUE(run.started());
  EXPECT_EQ(run.Exit(), 64);
  EXPECT_NE(run.out().find("standard input is not open for reading\r\n"), std::string::npos)
      << run.out();
  EXPECT_EQ(run.out().find("\x1b[?1049h"), std::string::npos) << "took the terminal over";
}

// Ctrl-C while the terminal does not answer the capability query: the run
// ends without waiting for the query's second to pass.
TEST(TerminalInput, CtrlCDuringTheQueryEndsAtOnce) {
  PtyProgram run("stretch1", {"--video", "terminal"});
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(run.Shows("\x1b[c")) << "the query";
  run.Type("\x03");
  const auto typed = testing_support::PtyClock::now();
  EXPECT_EQ(run.Exit(), 255);
  EXPECT_LT(testing_support::PtyClock::now() - typed, std::chrono::milliseconds(900));
}

// A reply that never ends costs no memory to speak of; the keys after its
// end (or after a key's own ESC) reach the program.
TEST(TerminalInput, UnterminatedRepliesStaySmall) {
  // Ctrl-C ends a run still at its title (255). The Up key after the OSC
  // string ends the run by itself: the title takes its first character, and
  // the zoom stops at its scan code (0).
  struct Reply {
    const char* what;
    std::string bytes;
    int code;
  } replies[] = {
      {"none", "", 255},
      {"4 MB of DCS", "\x1bP" + std::string(4 << 20, 'q') + "\x1b\\", 255},
      {"4 MB of OSC then a key", "\x1b]" + std::string(4 << 20, 'q') + "\x1b[A", 0},
  };
  long baseline_kb = 0;
  for (const Reply& r : replies) {
    PtyProgram run("stretch2", {"--video", "terminal", "--term-graphics", "symbols"});
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.Shows("\x1b[?2026l")) << r.what;
    run.TypeWhileReading(r.bytes);
    if (r.code == 255) run.Type("\x03");
    EXPECT_EQ(run.Exit(), r.code) << r.what;
    if (!baseline_kb) baseline_kb = run.max_rss_kb();
    EXPECT_LT(run.max_rss_kb(), baseline_kb + 8 * 1024) << r.what;
  }
}

}  // namespace
