// SIGINT, SIGTERM and SIGHUP end a run wherever the program waits: "^C",
// exit code 255, the recording finished whole. Each signal at each kind of
// wait: a key read, a timer wait, the window's pacing of new and of repeated
// screens (in a window on a virtual X display, skipped where Xvfb or xdotool
// is missing), a headless run that never waits but computes frames towards
// a far scripted time, and a program that never calls the PC again. A
// closed standard output no longer kills a run. A recording whose reader
// has stopped reading is given up after a short deadline, so the run still
// ends; a signal ignored at the start (nohup, a background job) stays
// ignored.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

#include <csignal>
#include <memory>
#include <string>
#include <vector>

#include "scaler/features.h"
#include "scaler/programs.h"
#include "tests/support/run_program.h"
#include "tests/support/skip.h"
#include "tests/window/x11_harness.h"

namespace {

using namespace window_testing;
using testing_support::FindProgram;
using testing_support::ReadBytes;

struct Wait {
  const char* what;
  const char* program;
  bool window;
  std::vector<std::string> args;
  int settle_ms;  // how long the program runs before the signal
};

const Wait kWaits[] = {
    {"KeyRead", "stretch1", true, {}, 300},
    // stretch3's zoom waits 30 ms in every frame, then the window paces it.
    {"TimerWait", "stretch3", true, {"--keys", "enter +2 space"}, 600},
    {"PacingNewFrames", "stretch2", true, {"--keys", "enter"}, 500},
    // The fade's colours have arrived after 63 passes: the same screen again.
    {"PacingRepeatedScreen", "stretch3", true, {"--keys", "enter"}, 1500},
    {"HeadlessComputing",
     "stretch2",
     false,
     {"--video", "headless", "--keys", "enter +100000000ms space"},
     500},
    // A loop that never calls the PC after its first frame.
    {"NeverCallingThePc", "forever", true, {}, 300},
    {"NeverCallingThePcHeadless", "forever", false, {"--video", "headless", "--keys", ""}, 300},
};

struct Case {
  Wait wait;
  int signal;
};

std::string SignalName(int signal) {
  switch (signal) {
    case SIGINT:
      return "Sigint";
    case SIGTERM:
      return "Sigterm";
    case SIGHUP:
      return "Sighup";
    default:
      return std::to_string(signal);
  }
}

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.wait.what << " " << SignalName(c.signal);
}

class Signals : public ::testing::TestWithParam<Case> {};

TEST_P(Signals, EndTheRunWithCaretCAndTheRecordingWhole) {
  const Case& c = GetParam();
  std::optional<VirtualDisplay> display;
  if (c.wait.window) {
#if !SCALER_HAVE(WINDOW)
    SCALER_SKIP() << "the window backend is not built";
#endif
    for (const char* tool : {"Xvfb", "xdotool"})
      if (!Installed(tool)) SCALER_SKIP() << tool << " is not installed";
    display.emplace();
    ASSERT_FALSE(display->name().empty()) << "Xvfb did not start";
  }
  TempDir out, io;
  std::vector<std::string> args = c.wait.args;
  args.insert(args.end(), {"--record", (out.path() / "run.gif").string()});
  std::unique_ptr<WindowProgram> window;
  pid_t pid = -1;
  if (c.wait.window) {
    window = std::make_unique<WindowProgram>(display->name(), c.wait.program, args, io.path(),
                                             EnvChanges{});
    ASSERT_TRUE(window->has_window()) << window->err();
    pid = window->pid();
  } else {
    std::vector<std::string> argv{(fs::path(SCALER_BIN_DIR) / c.wait.program).string()};
    argv.insert(argv.end(), args.begin(), args.end());
    pid = Spawn(argv, {}, io.path(), io.path() / "out", io.path() / "err");
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(c.wait.settle_ms));
  ASSERT_FALSE(WaitExit(pid, std::chrono::milliseconds(0))) << "ended before the signal";

  kill(pid, c.signal);
  const Clock::time_point sent = Clock::now();
  const std::optional<int> code = WaitExit(pid, seconds(10));
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent).count();
  if (!code) kill(pid, SIGKILL), waitpid(pid, nullptr, 0);
  ASSERT_TRUE(code) << "still running 10 s after the signal";
  RecordProperty("ms_to_end", static_cast<int>(ms));
  const std::string stdout_text = window ? window->out() : ReadFile(io.path() / "out");
  const std::string stderr_text = window ? window->err() : ReadFile(io.path() / "err");
  EXPECT_EQ(*code, 255) << stderr_text;
  EXPECT_NE(stdout_text.find("^C\n"), std::string::npos) << stdout_text;

  // The recording is whole, and nothing else is left beside it.
  EXPECT_EQ(out.List(), std::vector<std::string>{"run.gif"});
  const std::vector<uint8_t> gif = ReadBytes(out.path() / "run.gif");
  ASSERT_GT(gif.size(), 6u);
  EXPECT_EQ(std::string(gif.begin(), gif.begin() + 6), "GIF89a");
  EXPECT_EQ(gif.back(), 0x3B);  // the trailer
}

std::vector<Case> AllCases() {
  std::vector<Case> cases;
  for (const Wait& wait : kWaits)
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) cases.push_back({wait, signal});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(AtEveryWait, Signals, ::testing::ValuesIn(AllCases()),
                         [](const auto& param_info) {
                           return std::string(param_info.param.wait.what) +
                                  SignalName(param_info.param.signal);
                         });

// Whether `pid` has a handler of its own for `signal` (its SigCgt), which
// the program installs before it opens anything; waits up to 30 s.
bool CatchesSoon(pid_t pid, int signal) {
  const Clock::time_point end = Clock::now() + seconds(30);
  do {
    const std::string status = ReadFile("/proc/" + std::to_string(pid) + "/status");
    const size_t at = status.find("SigCgt:");
    if (at != std::string::npos &&
        (std::stoull(status.substr(at + 7), nullptr, 16) >> (signal - 1) & 1) != 0)
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (Clock::now() < end);
  return false;
}

// A FIFO where the picture should be is not found, at once, whether or not
// a writer holds it open: there is no wait on it to interrupt.
TEST(FifoPicture, IsNotFoundWithoutWaiting) {
  for (const scaler::ListedProgram& p : scaler::kListedPrograms) {
    for (bool writer : {false, true}) {
      SCOPED_TRACE(std::string(p.name) + (writer ? ", a writer holding it open" : ""));
      TempDir drive, io;
      const fs::path fifo = drive.path() / p.picture;
      fs::create_directories(fifo.parent_path());
      ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
      // Opened for reading and writing, the FIFO has a writer without waiting.
      const int held = writer ? open(fifo.c_str(), O_RDWR | O_CLOEXEC) : -1;
      const pid_t pid =
          Spawn({(fs::path(SCALER_BIN_DIR) / p.name).string(), "--video", "headless", "--drive",
                 "C=" + drive.path().string(), "--keys", "enter +100000000ms space"},
                {}, io.path(), io.path() / "out", io.path() / "err");
      const std::optional<int> code = WaitExit(pid, seconds(10));
      if (!code) kill(pid, SIGKILL), waitpid(pid, nullptr, 0);
      if (held >= 0) close(held);
      EXPECT_EQ(code, 0) << ReadFile(io.path() / "err");
      EXPECT_NE(ReadFile(io.path() / "out").find("PCX Not Found\n"), std::string::npos);
    }
  }
}

// A recording into a FIFO waits for a reader before the program starts: a
// signal ends that wait too.
TEST(RecordingIntoAFifo, NoReaderWaitsUntilASignal) {
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(SignalName(signal));
    TempDir out, io;
    const fs::path fifo = out.path() / "run.gif";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const pid_t pid = Spawn({(fs::path(SCALER_BIN_DIR) / "stretch2").string(), "--video",
                             "headless", "--keys", "enter +100 space", "--record", fifo.string()},
                            {}, io.path(), io.path() / "out", io.path() / "err");
    // Once its handlers are there, whether or not it has reached the open.
    ASSERT_TRUE(CatchesSoon(pid, signal));
    kill(pid, signal);
    const std::optional<int> code = WaitExit(pid, seconds(10));
    if (!code) kill(pid, SIGKILL), waitpid(pid, nullptr, 0);
    EXPECT_EQ(code, 255) << ReadFile(io.path() / "err");
    EXPECT_EQ(ReadFile(io.path() / "out"), "^C\n");
  }
}

// Its reader goes away: the write fails (no SIGPIPE) and says so, 74.
TEST(RecordingIntoAFifo, AReaderThatGoesAwayEndsTheRunWith74) {
  TempDir out, io;
  const fs::path fifo = out.path() / "run.gif";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  const pid_t pid = Spawn({(fs::path(SCALER_BIN_DIR) / "stretch2").string(), "--video", "headless",
                           "--keys", "enter +100000000ms space", "--record", fifo.string()},
                          {}, io.path(), io.path() / "out", io.path() / "err");
  // Nothing is read: the FIFO fills and the program waits to write.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  close(reader);
  const std::optional<int> code = WaitExit(pid, seconds(10));
  if (!code) kill(pid, SIGKILL), waitpid(pid, nullptr, 0);
  EXPECT_EQ(code, 74);
  const std::string err = ReadFile(io.path() / "err");
  EXPECT_NE(err.find(fifo.string()), std::string::npos) << err;
  EXPECT_NE(err.find("Broken pipe"), std::string::npos) << err;
}

// A reader that went away: the console's lines fail to be written, and the
// run goes on to its end instead of dying of SIGPIPE.
TEST(ClosedOutput, DoesNotKillTheRun) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 1);
    const std::string binary = (fs::path(SCALER_BIN_DIR) / "stretch1").string();
    execl(binary.c_str(), binary.c_str(), "--video", "headless", "--keys",
          "enter enter enter enter enter", nullptr);
    _exit(127);
  }
  close(fds[1]);
  const std::optional<int> code = WaitExit(pid, seconds(20));
  if (!code) kill(pid, SIGKILL), waitpid(pid, nullptr, 0);
  EXPECT_EQ(code, 0);
}

// Starts `argv` with `out_fd` as its standard output, standard error into
// `err`, and the signals `ignored` ignored, as nohup or a shell's background
// job leaves them to the program.
pid_t StartWith(const std::vector<std::string>& argv, int out_fd, const fs::path& err,
                const std::vector<int>& ignored = {}) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const pid_t pid = fork();
  if (pid != 0) return pid;
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  for (int signal : ignored) ::signal(signal, SIG_IGN);
  const int in = open("/dev/null", O_RDONLY);
  const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (in < 0 || e < 0) _exit(126);
  dup2(in, 0);
  dup2(out_fd, 1);
  dup2(e, 2);
  execv(args[0], args.data());
  _exit(127);
}

std::vector<std::string> FarRun(const std::string& record) {
  return {(fs::path(SCALER_BIN_DIR) / "stretch2").string(),
          "--video",
          "headless",
          "--keys",
          "enter +100000000ms space",
          "--record",
          record};
}

struct Stuck {
  const char* what;
  const char* format;  // the --record prefix
  bool fifo;           // else standard output on a pipe
  int signal;
};

void PrintTo(const Stuck& c, std::ostream* os) {
  *os << c.what;
}

std::vector<Stuck> StuckCases() {
  std::vector<Stuck> cases = {{"GifIntoAFifo", "gif:", true, SIGINT}};
#if SCALER_HAVE(VIDEO)
  cases.push_back({"MkvIntoAFifo", "mkv:", true, SIGTERM});
  cases.push_back({"Mp4IntoAFifo", "mp4:", true, SIGHUP});
  cases.push_back({"MkvIntoAPipeOnStandardOutput", "mkv:", false, SIGINT});
#endif
  return cases;
}

class StuckOutput : public ::testing::TestWithParam<Stuck> {};

// The reader holds the FIFO (or pipe) open and reads nothing: the program
// waits to write. A signal then ends the run within the write's deadline,
// 255, with one line saying the recording was given up, and nothing left.
TEST_P(StuckOutput, IsGivenUpAfterASignalAndTheRunEnds255) {
  const Stuck& c = GetParam();
  TempDir out, io;
  int reader = -1, writer = -1;
  std::string destination = "/dev/stdout";
  if (c.fifo) {
    const fs::path fifo = out.path() / "run";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    writer = open("/dev/null", O_WRONLY | O_CLOEXEC);
    destination = fifo.string();
  } else {
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    reader = fds[0];
    writer = fds[1];
  }
  ASSERT_GE(reader, 0);
  const pid_t pid = StartWith(FarRun(c.format + destination), writer, io.path() / "err");
  close(writer);
  // Until the pipe is full (to its last page): the program then waits in
  // its write.
  const int capacity = fcntl(reader, F_GETPIPE_SZ) - 4096;
  ASSERT_GT(capacity, 0);
  int queued = 0;
  for (const Clock::time_point end = Clock::now() + seconds(30);
       Clock::now() < end && (ioctl(reader, FIONREAD, &queued) != 0 || queued < capacity);)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_GE(queued, capacity) << "the pipe did not fill";
  ASSERT_FALSE(WaitExit(pid, std::chrono::milliseconds(0))) << ReadFile(io.path() / "err");

  kill(pid, c.signal);
  const Clock::time_point sent = Clock::now();
  const std::optional<int> code = WaitExit(pid, seconds(15));
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent).count();
  if (!code) kill(pid, SIGKILL), waitpid(pid, nullptr, 0);
  close(reader);
  ASSERT_TRUE(code) << "still running 15 s after the signal";
  RecordProperty("ms_to_end", static_cast<int>(ms));
  const std::string err = ReadFile(io.path() / "err");
  EXPECT_EQ(*code, 255) << err;
  EXPECT_NE(err.find("gave up writing"), std::string::npos) << err;
  EXPECT_EQ(out.List(), c.fifo ? std::vector<std::string>{"run"} : std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Formats, StuckOutput, ::testing::ValuesIn(StuckCases()),
                         [](const auto& param_info) { return std::string(param_info.param.what); });

// nohup ignores SIGHUP, a shell's background job SIGINT: the program leaves
// them ignored, and the run goes on; SIGTERM still ends it.
TEST(IgnoredSignal, StaysIgnored) {
  for (int signal : {SIGHUP, SIGINT}) {
    SCOPED_TRACE(SignalName(signal));
    TempDir out, io;
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    const pid_t pid =
        StartWith(FarRun((out.path() / "run.gif").string()), null, io.path() / "err", {signal});
    close(null);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(pid, signal);
    const bool ended = WaitExit(pid, std::chrono::milliseconds(700)).has_value();
    EXPECT_FALSE(ended) << "an ignored " << SignalName(signal) << " ended the run";
    if (ended) continue;
    ASSERT_TRUE(CatchesSoon(pid, SIGTERM));
    kill(pid, SIGTERM);
    const std::optional<int> code = WaitExit(pid, seconds(10));
    if (!code) kill(pid, SIGKILL), waitpid(pid, nullptr, 0);
    EXPECT_EQ(code, 255) << ReadFile(io.path() / "err");
  }
}

}  // namespace
