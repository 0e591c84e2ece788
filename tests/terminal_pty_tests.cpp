// The terminal backend on a pseudo-terminal: every ending gives the
// terminal back (line mode as before, main screen, cursor, colours) and
// prints the console's lines after that; without a terminal on standard
// output, --video terminal is a usage error.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "scaler/features.h"
#include "tests/support/pty_program.h"
#include "tests/support/run_program.h"

namespace {

namespace fs = std::filesystem;
using Clock = testing_support::PtyClock;
using testing_support::TempDir;

using testing_support::PtyProgram;  // 100x40 cells of 6x13 pixels

struct Ending {
  const char* what;
  const char* program;
  std::vector<std::string> args;
  // What to do once the program shows its first picture (or title).
  std::string keys;
  int signal;
  int code;
  // The output after the main screen came back: how it ends, or with a
  // '*' at its end, what it contains.
  std::string console_after;
  // What the host printed before the program showed its first frame: on
  // the main screen, before the terminal was taken over.
  std::string console_before = "24.05.96\n";
};

void PrintTo(const Ending& e, std::ostream* os) {
  *os << e.what;
}

constexpr char kLeave[] = "\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l";

class TerminalEndings : public ::testing::TestWithParam<Ending> {};

TEST_P(TerminalEndings, GiveTheTerminalBack) {
  const Ending& e = GetParam();
  TempDir empty;
  std::vector<std::string> args{"--video", "terminal", "--term-graphics", "symbols"};
  for (const std::string& a : e.args)
    args.push_back(a == "EMPTY" ? "C=" + empty.path().string() : a);
  PtyProgram run(e.program, args);
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(run.Shows("\x1b[?1049h")) << "the alternate screen";
  if (!e.keys.empty() || e.signal) {
    ASSERT_TRUE(run.Shows("\x1b[?2026l")) << "a first frame";
    run.Type(e.keys);
    if (e.signal) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      kill(run.pid(), e.signal);
    }
  }
  EXPECT_EQ(run.Exit(), e.code);
  const std::string& out = run.out();
  const size_t leave = out.rfind(kLeave);
  ASSERT_NE(leave, std::string::npos) << "no restoring sequence";
  std::string after;  // as written, before the terminal turned LF into CR LF
  for (char c : out.substr(leave + sizeof kLeave - 1))
    if (c != '\r') after += c;
  const size_t enter = out.find("\x1b[?1049h");
  std::string main_screen;
  for (char c : out.substr(0, enter))
    if (c != '\r') main_screen += c;
  EXPECT_TRUE(main_screen.ends_with(e.console_before)) << main_screen;
  if (!e.console_after.empty() && e.console_after.back() == '*')
    EXPECT_NE(after.find(e.console_after.substr(0, e.console_after.size() - 1)), std::string::npos)
        << after;
  else
    EXPECT_TRUE(after.ends_with(e.console_after)) << after;
  const termios now = run.Now(), &before = run.before();
  EXPECT_EQ(now.c_lflag, before.c_lflag) << "echo, line mode, signals";
  EXPECT_EQ(now.c_iflag, before.c_iflag) << "CR to NL, flow control";
  EXPECT_EQ(now.c_oflag, before.c_oflag);
}

INSTANTIATE_TEST_SUITE_P(
    EveryEnding, TerminalEndings,
    ::testing::Values(
        Ending{"Normal", "stretch1", {}, "\r\r\r\r\r", 0, 0, ""},
        Ending{"CtrlC", "stretch2", {}, "\r\x03", 0, 255, "^C\n"},
        Ending{"CtrlCAtTheTitle", "stretch3", {}, "\x03", 0, 255, "^C\n", "5.06.96\n"},
        Ending{"Sigterm", "stretch2", {}, "\r", SIGTERM, 255, "^C\n"},
        Ending{"Sighup", "stretch2", {}, "\r", SIGHUP, 255, "^C\n"},
        Ending{"Sigint", "stretch2", {}, "\r", SIGINT, 255, "^C\n"},
        // At a key read, where the terminal waits without a time limit.
        Ending{"SigtermAtAKeyRead", "stretch1", {}, "", SIGTERM, 255, "^C\n"},
        Ending{"CrashSignal", "stretch2", {}, "\r", SIGSEGV, 128 + SIGSEGV, "*"},
        Ending{"Abort", "stretch2", {}, "\r", SIGABRT, 128 + SIGABRT, "*"},
        Ending{
            "RuntimeError", "stretch1", {"--heap", "1000"}, "\r", 0, 203, "Runtime error 203 at *"},
        Ending{"PcxNotFound", "stretch1", {"--drive", "EMPTY"}, "\r", 0, 0, "PCX Not Found\n*"}),
    [](const ::testing::TestParamInfo<Ending>& p) { return std::string(p.param.what); });

// A program that never calls the PC after its first frame: the host ends
// the run itself.
INSTANTIATE_TEST_SUITE_P(
    NeverCallingThePc, TerminalEndings,
    ::testing::Values(
        Ending{"CtrlCInALoop", "forever", {}, "\x03", 0, 255, "^C\n", "A loop that never ends\n"},
        Ending{
            "SigtermInALoop", "forever", {}, "", SIGTERM, 255, "^C\n", "A loop that never ends\n"},
        Ending{
            "SigintInALoop", "forever", {}, "", SIGINT, 255, "^C\n", "A loop that never ends\n"}),
    [](const ::testing::TestParamInfo<Ending>& p) { return std::string(p.param.what); });

#if SCALER_HAVE(EXAMPLE)
// The example, a program of its own built with scaler_add_program.
INSTANTIATE_TEST_SUITE_P(
    Example, TerminalEndings,
    ::testing::Values(Ending{
        "Example", "plasma", {}, "\r\r ", 0, 0, "Plasma ended after *", "26.12.26\n"}),
    [](const ::testing::TestParamInfo<Ending>& p) { return std::string(p.param.what); });
#endif

// A resize redraws the whole picture at its new size, at once, even while
// the program shows nothing new.
TEST(TerminalBackend, RedrawsWhenResized) {
  PtyProgram run("stretch3", {"--video", "terminal", "--term-graphics", "symbols"});
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(run.Shows("5.06.96")) << "the title";
  ASSERT_TRUE(run.Shows("\x1b[?2026l"));
  run.Forget();
  run.Resize(60, 20);
  // The title again, cut to the terminal: its first row, without its end.
  EXPECT_TRUE(run.Shows("\x1b[2J"));
  EXPECT_TRUE(run.Shows("Stage 3 Of Scaler Code : Bit Of A Smother Scaler And Only S"));
  EXPECT_EQ(run.out().find("Scales 1 Pic"), std::string::npos);
  run.Type("\x03");
  EXPECT_EQ(run.Exit(), 255);
}

// Through a connection far slower than the frames, frames are left out,
// not queued: Ctrl-C ends the program about as soon as the frame on its
// way has gone out, and the terminal is given back whole.
TEST(TerminalBackend, SlowTerminalGetsFewerFramesNotAQueue) {
  PtyProgram run("stretch2", {"--video", "terminal", "--term-graphics", "sixel"});
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(run.Shows("\x1b[?2026l")) << "the title";
  run.Type("\r");
  run.ReadSlowly(2.0, 200e3);  // about 400 KB: a few of the images of ~120 KB
  run.Type("\x03");
  const Clock::time_point typed = Clock::now();
  run.ReadSlowly(0.3, 200e3);  // the frame on its way, at the same rate
  EXPECT_EQ(run.Exit(), 255);
  EXPECT_LT(Clock::now() - typed, std::chrono::seconds(3)) << "a queue of frames";
  EXPECT_NE(run.out().rfind(kLeave), std::string::npos);
  EXPECT_TRUE(run.out().ends_with("^C\r\n"));
}

// The connection drops while the animation runs: the run ends as after
// SIGHUP, promptly, writing to a terminal that is no more.
TEST(TerminalBackend, HangUpEndsTheRun) {
  PtyProgram run("stretch2", {"--video", "terminal", "--term-graphics", "symbols"});
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(run.Shows("\x1b[?2026l")) << "the title";
  run.Type("\r");
  run.ReadSlowly(0.3, 1e6);
  run.HangUp();
  EXPECT_EQ(run.ExitWithin(std::chrono::seconds(5)), 255);
}

TEST(TerminalBackend, WithoutATerminalIsAUsageError) {
  TempDir capture;
  const auto run =
      testing_support::RunProgram("stretch1", {"--video", "terminal"}, capture.path() / "f");
  EXPECT_EQ(run.exit_code, 64);
  EXPECT_NE(run.err.find("not a terminal"), std::string::npos) << run.err;
  EXPECT_EQ(run.out, "");
}

}  // namespace
