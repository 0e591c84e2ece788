// The scripted keyboard: its items, and the order in which a headless run
// types its keys around the program's keyboard tests, reads and waits.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "host/backend.h"
#include "host/headless/headless_backend.h"
#include "host/key_script.h"
#include "host/session.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/runtime.h"
#include "platform/timer.h"
#include "tests/machine_fixture.h"

namespace {

using host::KeyScript;
using platform::KeyPressed;
using platform::ReadKey;
using Kind = KeyScript::Item::Kind;
using unit::ExitCode;

KeyScript MustParse(std::string_view text) {
  try {
    return KeyScript::Parse(text);
  } catch (const scaler::Error& e) {
    ADD_FAILURE() << text << ": " << e.what();
    return KeyScript{};
  }
}

// A headless run on a fresh machine, the program's clock at `fps`.
struct HeadlessRun {
  explicit HeadlessRun(std::string_view script, int fps = 0)
      : clock(fps, false), recorder(clock), session(backend, clock, recorder, MustParse(script)) {
    platform::ResetMachine({}, &session);
    session.Start();
  }
  static platform::Keyboard& Keys() { return platform::TheMachine().keyboard; }

  host::HeadlessBackend backend;
  host::ProgramClock clock;
  host::FrameRecorder recorder;
  host::Session session;
};

// The items of a script as text: "key 1C0D", "wait 30", "wait 5ms", "break".
std::string Items(std::string_view text) {
  const KeyScript script = MustParse(text);
  std::string out;
  for (const auto& item : script.items()) {
    char word[32];
    switch (item.kind) {
      case Kind::kKey:
        std::snprintf(word, sizeof word, "key %04X", unsigned(item.value));
        break;
      case Kind::kCtrlBreak:
        std::snprintf(word, sizeof word, "break");
        break;
      case Kind::kWaitCalls:
        std::snprintf(word, sizeof word, "wait %llu", (unsigned long long)item.value);
        break;
      case Kind::kWaitMs:
        std::snprintf(word, sizeof word, "wait %llums", (unsigned long long)item.value);
        break;
    }
    out += (out.empty() ? "" : ", ") + std::string(word);
  }
  return out;
}

TEST(KeyScript, ItemsAreKeysAndWaits) {
  EXPECT_EQ(Items("enter +30 space"), "key 1C0D, wait 30, key 3920");
  EXPECT_EQ(Items("  f1\t+5ms\n ctrl-break "), "key 3B00, wait 5ms, break");
  EXPECT_EQ(Items("esc up del +0 +123456789012"),
            "key 011B, key 4800, key 5300, wait 0, wait 123456789012");
  EXPECT_EQ(Items(""), "");
  // Names and waits in any case, as people type them.
  EXPECT_EQ(Items("Enter ENTER F1 +5MS Ctrl-Break"),
            "key 1C0D, key 1C0D, key 3B00, wait 5ms, break");
}

TEST(KeyScript, ABadItemIsNamed) {
  for (const char* bad : {"f11", "Entr", "enter,", "ctrl+break", "+", "+x", "+5s", "+ms", "+-1",
                          "+1.5", "+5msms", "++1", "+1234567890123"}) {
    try {
      KeyScript::Parse(std::string("enter ") + bad + " space");
      ADD_FAILURE() << bad << " is taken";
    } catch (const scaler::Error& e) {
      EXPECT_EQ(e.exit_code(), scaler::ExitCode::kUsage) << bad;
      EXPECT_NE(e.message().find(std::string("'") + bad + "'"), std::string::npos) << e.what();
    }
  }
}

TEST(KeyScript, KeysBeforeTheFirstWaitAreTypedAtTheStart) {
  HeadlessRun run("a b f1 +5 c");
  EXPECT_EQ(run.Keys().buffered(), 3);
  EXPECT_EQ(ReadKey(), 'a');
  EXPECT_EQ(ReadKey(), 'b');
  EXPECT_EQ(ReadKey(), 0);
  EXPECT_EQ(ReadKey(), 0x3B);
  EXPECT_FALSE(KeyPressed());
}

TEST(KeyScript, AfterPlusNTheKeyIsSeenByTheNextTest) {
  for (int n : {1, 2, 7, 30}) {
    HeadlessRun run("+" + std::to_string(n) + " a");
    for (int i = 1; i <= n; ++i) ASSERT_FALSE(KeyPressed()) << "+" << n << ", test " << i;
    EXPECT_TRUE(KeyPressed()) << "+" << n;
  }
}

TEST(KeyScript, TheTitlesReadIsTheFirstOfTheWait) {
  // enter +30 space: the title's read takes Enter and is the first of the
  // 30; Space is typed before the 31st, which the loop's 30th test is.
  HeadlessRun run("enter +30 space");
  EXPECT_EQ(ReadKey(), '\r');
  for (int test = 1; test <= 29; ++test) ASSERT_FALSE(KeyPressed()) << "test " << test;
  EXPECT_TRUE(KeyPressed());
  EXPECT_EQ(ReadKey(), ' ');
}

TEST(KeyScript, MillisecondWaitsFollowTheClock) {
  HeadlessRun run("+100ms a");
  platform::Delay(50);
  EXPECT_FALSE(KeyPressed());
  platform::Delay(49);
  EXPECT_FALSE(KeyPressed());
  platform::Delay(1);
  EXPECT_TRUE(KeyPressed());
  EXPECT_EQ(run.clock.NowMs(), 100u);
}

TEST(KeyScript, EveryShownFrameStandsARefreshBeforeTheScriptGoesOn) {
  // At 70 frames a second a refresh is 14.28 ms: the first frame is shown
  // at 0, the second a refresh later, still short of 20 ms; the third, at
  // 28 ms, is. A screen written again unchanged is shown again and stands
  // its refresh too.
  for (bool same : {false, true}) {
    SCOPED_TRACE(same ? "the same screen again" : "a new frame");
    HeadlessRun run("+20ms a", 70);
    EXPECT_FALSE(KeyPressed());
    EXPECT_EQ(run.recorder.frames(), 1);
    EXPECT_EQ(run.clock.NowMs(), 0u);
    for (uint64_t ms : {14u, 28u}) {
      platform::Mem(platform::kTextSegment, 0) = same ? ' ' : 'x';
      EXPECT_EQ(KeyPressed(), ms > 20) << ms;
      EXPECT_EQ(run.clock.NowMs(), ms);
    }
    EXPECT_EQ(run.recorder.frames(), same ? 1 : 2);
  }
}

TEST(KeyScript, ATimerWaitOverlapsTheRefreshOfTheFrameBeforeIt) {
  // A frame then a wait, over and over: the frames stand the longer of
  // the wait and a refresh.
  struct Case {
    int fps;
    uint16_t delay_ms;
    std::vector<uint64_t> frame_ms;  // frames 2, 3, 4
  };
  const Case cases[] = {
      {70, 20, {20, 40, 60}}, {70, 5, {14, 28, 42}}, {70, 0, {14, 28, 42}}, {0, 5, {5, 10, 15}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.fps) + " fps, Delay(" + std::to_string(c.delay_ms) + ")");
    HeadlessRun run("", c.fps);
    platform::Delay(c.delay_ms);  // the first frame, at 0
    for (uint64_t ms : c.frame_ms) {
      platform::Mem(platform::kTextSegment, 0) = static_cast<uint8_t>('a' + ms % 26);
      platform::Delay(c.delay_ms);
      EXPECT_EQ(run.recorder.last_shown_ticks().value_or(0) / run.clock.ticks_per_ms(), ms);
    }
  }
}

TEST(KeyScript, ATestWithTheClockStandingStillIdlesToTheTimedWaitsEnd) {
  // A loop of tests that moves no clock (nothing shown, no timer wait, or
  // no frame rate) would never reach a +Nms wait's end: the test at which
  // the clock stands where the previous call left it idles to that end.
  struct Case {
    const char* what;
    const char* script;
    int fps;
    void (*between)();  // what the program does between its tests
    int tests_false;    // tests answered before the key is seen
    uint64_t clock_ms;  // the clock when it is seen
  };
  const Case cases[] = {
      // The first test shows the first frame; the second finds the clock still.
      {"nothing drawn", "+500ms a", 70, [] {}, 1, 500},
      {"nothing drawn, no frame rate", "+500ms a", 0, [] {}, 0, 500},
      {"drawn at no frame rate", "+500ms a", 0,
       [] { platform::Mem(platform::kTextSegment, 0) = 'x'; }, 0, 500},
      // A timer wait moves the clock: no idling, the waits add up.
      {"timer waits", "+100ms a", 0, [] { platform::Delay(30); }, 3, 120},
      // A count wait is not idled through; the time wait after it is.
      {"count, then time", "+3 +500ms a", 0, [] {}, 3, 500},
      // Idling ends one wait: the next test idles through the next.
      {"two time waits", "+100ms +200ms a", 0, [] {}, 1, 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HeadlessRun run(c.script, c.fps);
    int tests = 0;
    for (; tests < 1000; ++tests) {
      c.between();
      if (KeyPressed()) break;
    }
    EXPECT_EQ(tests, c.tests_false);
    EXPECT_EQ(run.clock.NowMs(), c.clock_ms);
  }
}

TEST(KeyScript, AReadWithAnEmptyBufferEndsThePendingWait) {
  // A count wait ends at once and the clock does not jump; during a time
  // wait the program sits idle until its end, as at a real keyboard.
  struct Case {
    const char* script;
    int tests_before_read;
    uint64_t clock_ms_after;
  };
  const Case cases[] = {
      {"+1000 a", 0, 0}, {"+1000ms a", 0, 1000}, {"+5 +1000ms +7 a", 0, 1000}, {"+9 a", 4, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    HeadlessRun run(c.script);
    for (int i = 0; i < c.tests_before_read; ++i) EXPECT_FALSE(KeyPressed());
    EXPECT_EQ(ReadKey(), 'a');
    EXPECT_EQ(run.clock.NowMs(), c.clock_ms_after);
  }
  // The read then counts for the wait after the key.
  HeadlessRun run("+1000 a +2 b");
  EXPECT_EQ(ReadKey(), 'a');
  EXPECT_FALSE(KeyPressed());
  EXPECT_TRUE(KeyPressed());
}

TEST(KeyScript, AUsedUpScriptEndsTheRunWith124) {
  {
    HeadlessRun run("a");
    EXPECT_EQ(ReadKey(), 'a');
    testing::internal::CaptureStderr();
    EXPECT_EQ(ExitCode([] { ReadKey(); }), 124);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "keyboard script ended (the program waits for a key after the last one: add keys to "
              "--keys)\n");
  }
  // Or once the program has tested the keyboard for 10000 ms of its clock
  // since the last item, or at its 100000th test since, whichever comes
  // first; that test is not answered, and a key still waiting does not
  // matter.
  struct Case {
    const char* script;
    uint32_t delay_ms;  // the program's timer wait before each test
    uint64_t tests_answered;
    uint64_t clock_ms;  // when the run ends
  };
  const uint64_t limit = host::Session::kTestsAfterScript;
  const Case cases[] = {
      {"a", 0, limit - 1, 0},
      {"+10 a", 0, 10 + limit - 1, 0},
      // Tests every 7 ms: the 1429th is the first at 10 s or more.
      {"a", 7, 1428, 10003},
      // The second test (14 ms) types the key: 10 s later is 10014 ms.
      {"+10ms a", 7, 1430, 10017},
      // The 10th test types the key at 1000 ms; the 110th is at 11000 ms.
      {"+1000ms a", 100, 109, 11000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.script) + ", delay " + std::to_string(c.delay_ms));
    HeadlessRun run(c.script);
    testing::internal::CaptureStderr();
    uint64_t tests = 0;
    const auto code = ExitCode([&] {
      while (true) {
        if (c.delay_ms) platform::Delay(static_cast<uint16_t>(c.delay_ms));
        KeyPressed();
        ++tests;
      }
    });
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "keyboard script ended (the program went on testing the keyboard after the last key: "
              "end it with a key in --keys)\n");
    EXPECT_EQ(code, 124);
    EXPECT_EQ(tests, c.tests_answered);
    EXPECT_EQ(run.clock.NowMs(), c.clock_ms);
  }
}

TEST(KeyScript, CtrlBreakInAScript) {
  HeadlessRun run("+2 ctrl-break");
  EXPECT_FALSE(KeyPressed());
  EXPECT_FALSE(KeyPressed());
  EXPECT_TRUE(KeyPressed());
  testing::internal::CaptureStdout();
  EXPECT_EQ(ExitCode([] { ReadKey(); }), 255);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "^C\n");
}

}  // namespace
