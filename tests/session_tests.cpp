// The session in real time, on a fake host clock: how long a key read
// idles for a scripted timed wait, how long a timer wait lasts, that an
// interrupt ends every wait at once, and where a program would spin (a
// retrace wait, a poll of a still screen) that it sleeps instead.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "host/backend.h"
#include "host/interrupt.h"
#include "host/key_script.h"
#include "host/session.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/memory.h"
#include "platform/ports.h"
#include "platform/timer.h"
#include "tests/machine_fixture.h"

namespace {

using std::chrono::microseconds;
using unit::ExitCode;

// A real-time backend whose time is the test's: each Wait moves the fake
// clock on to its end, to the next key the user types, or by `step` at most
// (a wait that returns early); an interrupt may be requested in a wait.
class FakeBackend : public host::Backend {
 public:
  explicit FakeBackend(bool keyboard) : keyboard_(keyboard) {}

  void OnFrame(const host::Frame&) override {}
  bool real_time() const override { return true; }
  bool has_keyboard() const override { return keyboard_; }
  void Poll(std::vector<host::TypedKey>& typed) override { TypeDue(typed); }
  void Wait(host::HostTime until, std::vector<host::TypedKey>& typed) override {
    waits.push_back(until);
    if (interrupt_in_wait == static_cast<int>(waits.size())) {
      host::RequestInterrupt();
      return;
    }
    host::HostTime to = until;
    if (step) to = std::min(to, now + *step);
    to += late;
    if (!keys.empty()) to = std::min(to, keys.front().first);
    if (to > now) now = to;
    TypeDue(typed);
  }
  void ConsoleLine(std::string_view line) override { lines.emplace_back(line); }

  host::HostTime now = host::HostTime{} + std::chrono::hours(1);
  std::vector<std::pair<host::HostTime, uint16_t>> keys;  // when the user types what
  std::vector<host::HostTime> breaks;                     // when the user types Ctrl-Break
  std::optional<microseconds> step;
  microseconds late{0};       // how much later than asked a wait ends
  int interrupt_in_wait = 0;  // the wait (from 1) in which an interrupt comes
  std::vector<host::HostTime> waits;
  std::vector<std::string> lines;

 private:
  void TypeDue(std::vector<host::TypedKey>& typed) {
    while (!breaks.empty() && breaks.front() <= now) {
      typed.push_back({host::TypedKey::Kind::kCtrlBreak, 0});
      breaks.erase(breaks.begin());
    }
    while (!keys.empty() && keys.front().first <= now) {
      typed.push_back({host::TypedKey::Kind::kKey, keys.front().second});
      keys.erase(keys.begin());
    }
  }
  bool keyboard_;
};

host::KeyScript MustParse(const std::string& text) {
  try {
    return host::KeyScript::Parse(text);
  } catch (const scaler::Error& e) {
    ADD_FAILURE() << text << ": " << e.what();
    return host::KeyScript{};
  }
}

// A session in real time on the fake clock, its machine fresh.
struct RealTimeRun {
  RealTimeRun(const std::string& script, int fps, bool keyboard = false)
      : backend(keyboard),
        start(backend.now),
        clock(fps, true, [this] { return backend.now; }),
        recorder(clock),
        session(backend, clock, recorder,
                script.empty() ? std::nullopt : std::optional(MustParse(script))) {
    host::ClearInterrupt();
    platform::ResetMachine({}, &session);
    session.Start();
  }
  ~RealTimeRun() { host::ClearInterrupt(); }
  // Microseconds since the start.
  int64_t At(host::HostTime t) const {
    return std::chrono::duration_cast<microseconds>(t - start).count();
  }
  int64_t Now() const { return At(backend.now); }

  FakeBackend backend;
  host::HostTime start;
  host::ProgramClock clock;
  host::FrameRecorder recorder;
  host::Session session;
};

TEST(RealTimeSession, AKeyReadIdlesExactlyToTheTimedWaitsEnd) {
  // The wait ends at the first host time at which the program's clock, in
  // ticks of 1/fps ms counted from the start, reaches the wait's end.
  struct Case {
    const char* what;
    const char* script;
    int fps;
    int64_t test_at_us;  // a keyboard test before the read, or -1
    int64_t read_at_us;
    std::optional<microseconds> step;
    int64_t until_us;  // the end of the session's waits
  };
  const Case cases[] = {
      {"from the start", "+7ms a", 70, -1, 0, {}, 7000},
      {"read late in a millisecond", "+7ms a", 70, -1, 6999, {}, 7000},
      {"no frame rate, whole ms", "+7ms a", 0, -1, 1500, {}, 7000},
      // +1 is done at the read, at 1010 us: the clock stands at 70 ticks
      // (1 ms), so the wait ends at 8 ms, not 7 ms after the read.
      {"begun at the read", "+1 +7ms a", 70, 1003, 1010, {}, 8000},
      // At 30 frames a second 1010 us is 30.3 ticks, counted as 30.
      {"begun at the read, 30 fps", "+1 +7ms a", 30, 1003, 1010, {}, 8000},
      {"waits that return early", "+7ms a", 70, -1, 100, microseconds(900), 7000},
      {"already over", "+1 +0ms a", 70, 500, 600, {}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RealTimeRun run(c.script, c.fps);
    run.backend.step = c.step;
    if (c.test_at_us >= 0) {
      run.backend.now = run.start + microseconds(c.test_at_us);
      EXPECT_FALSE(platform::KeyPressed());
    }
    run.backend.now = run.start + microseconds(c.read_at_us);
    EXPECT_EQ(platform::ReadKey(), 'a');
    if (c.until_us < 0) {
      EXPECT_TRUE(run.backend.waits.empty());
      continue;
    }
    ASSERT_FALSE(run.backend.waits.empty());
    for (host::HostTime until : run.backend.waits) EXPECT_EQ(run.At(until), c.until_us);
    EXPECT_EQ(run.Now(), c.until_us);
  }
}

TEST(RealTimeSession, AKeyTheUserTypesEndsTheIdling) {
  RealTimeRun run("+7ms a", 70, true);
  run.backend.keys.push_back({run.start + microseconds(3000), 'u'});
  EXPECT_EQ(platform::ReadKey(), 'u');
  EXPECT_EQ(run.Now(), 3000);
  // The script goes on with its own clock.
  run.backend.now = run.start + microseconds(7000);
  EXPECT_TRUE(platform::KeyPressed());
  EXPECT_EQ(platform::ReadKey(), 'a');
}

TEST(RealTimeSession, ATimerWaitLastsItsTimeWhateverTheUserTypes) {
  RealTimeRun run("", 70, true);
  run.backend.now = run.start + microseconds(123);
  run.backend.keys.push_back({run.start + microseconds(10000), 'u'});
  run.backend.step = microseconds(4000);
  platform::Delay(30);
  EXPECT_EQ(run.Now(), 30123);
  ASSERT_FALSE(run.backend.waits.empty());
  for (host::HostTime until : run.backend.waits) EXPECT_EQ(run.At(until), 30123);
  EXPECT_TRUE(platform::TheMachine().keyboard.KeyWaiting());
  EXPECT_EQ(run.clock.NowMs(), 30u);
}

TEST(RealTimeSession, AnInterruptEndsEveryWaitAtOnce) {
  struct Case {
    const char* what;
    const char* script;
    bool keyboard;
    void (*call)();
  };
  const Case cases[] = {
      {"a key read", "", true, [] { platform::ReadKey(); }},
      {"a scripted timed wait", "+5000ms a", false, [] { platform::ReadKey(); }},
      {"a timer wait", "", false, [] { platform::Delay(5000); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RealTimeRun run(c.script, 70, c.keyboard);
    run.backend.step = microseconds(50000);
    run.backend.interrupt_in_wait = 3;
    EXPECT_EQ(ExitCode(c.call), 255);
    EXPECT_EQ(run.backend.waits.size(), 3u);
    EXPECT_EQ(run.Now(), 100000);  // two steps, then the interrupt
    EXPECT_EQ(run.backend.lines, std::vector<std::string>{"^C"});
  }
}

TEST(RealTimeSession, AStatusReadOnAnUnchangedRetraceSleepsToItsNextChange) {
  // At 70 Hz a refresh is 1000 ticks of 1/70 ms, 14285.7 us; the retrace
  // lasts its first 5 ticks (2 of 449 lines), to 14358 us; the blank 39
  // lines from the retrace's start and 6 before it.
  struct Read {
    int64_t at_us;   // the time of the read, or -1: right after the one before
    int status;      // bits 3 and 0
    int64_t end_us;  // the time after it
  };
  struct Case {
    const char* what;
    microseconds late;  // how late a sleep wakes
    std::vector<Read> reads;
  };
  const Case cases[] = {
      {"on time",
       microseconds(0),
       {{3000, 0, 3000}, {-1, 9, 14286}, {-1, 1, 14358}, {-1, 9, 28572}}},
      // Woken past the retrace's end: the read still reports the retrace it
      // slept for, and the next finds the change at once.
      {"woken late",
       microseconds(500),
       {{3000, 0, 3000}, {-1, 9, 14786}, {-1, 1, 14786}, {-1, 9, 29072}}},
      // The program computed past a change: no sleep; in the blank before
      // the next retrace, no change since: a sleep.
      {"a change since",
       microseconds(0),
       {{3000, 0, 3000}, {20000, 0, 20000}, {28400, 9, 28572}, {43000, 1, 43000}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RealTimeRun run("", 70, true);
    run.backend.late = c.late;
    for (size_t i = 0; i < c.reads.size(); ++i) {
      const Read& r = c.reads[i];
      if (r.at_us >= 0) run.backend.now = run.start + microseconds(r.at_us);
      EXPECT_EQ(platform::PortIn(0x3DA), r.status) << "read " << i + 1;
      EXPECT_EQ(run.Now(), r.end_us) << "read " << i + 1;
    }
  }
}

TEST(RealTimeSession, AKeyTestOnAStillScreenRestsUntilAKeyOrTheNextRefresh) {
  struct Case {
    const char* what;
    int fps;
    void (*between)();  // what the program does before the second test
    int64_t key_at_us;  // when the user types, or -1
    int64_t end_us;     // the time after the second test
  };
  const Case cases[] = {
      {"still", 70, [] {}, -1, 14286},
      {"a key typed", 70, [] {}, 5000, 5000},
      {"no frame rate", 0, [] {}, -1, 1000},
      {"a timer wait between", 70, [] { platform::Delay(0); }, -1, 1000},
      {"a screen shown", 70, [] { platform::Mem(platform::kTextSegment, 0) = 'x'; }, -1, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RealTimeRun run("", c.fps, true);
    if (c.key_at_us >= 0) run.backend.keys.push_back({run.start + microseconds(c.key_at_us), 'k'});
    run.backend.now = run.start + microseconds(1000);
    EXPECT_FALSE(platform::KeyPressed());  // the first frame is shown
    EXPECT_EQ(run.Now(), 1000);
    c.between();
    EXPECT_EQ(platform::KeyPressed(), c.key_at_us >= 0);
    EXPECT_EQ(run.Now(), c.end_us);
  }
}

TEST(RealTimeSession, AUserBreakThatNoKeyReadHonoursEndsTheRunSoon) {
  // A loop of keyboard tests that ignores what it finds: the break's word
  // is seen, and the run ends at the first test once the grace has passed.
  RealTimeRun run("", 70, true);
  run.backend.breaks.push_back(run.start + microseconds(1000));
  run.backend.now = run.start + microseconds(2000);
  EXPECT_TRUE(platform::KeyPressed());
  run.backend.now += host::Session::kBreakGrace - microseconds(1);
  EXPECT_TRUE(platform::KeyPressed());
  run.backend.now += microseconds(1);
  EXPECT_EQ(ExitCode([] { platform::KeyPressed(); }), 255);
  EXPECT_EQ(run.backend.lines, std::vector<std::string>{"^C"});
}

}  // namespace
