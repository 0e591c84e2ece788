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
  std::string error;
  auto script = KeyScript::Parse(text, error);
  EXPECT_TRUE(script) << text << ": " << error;
  return script.value_or(KeyScript{});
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
}

TEST(KeyScript, ABadItemIsNamed) {
  for (const char* bad : {"f11", "Enter", "enter,", "ctrl+break", "+", "+x", "+5s", "+ms", "+-1",
                          "+1.5", "+5msms", "++1", "+1234567890123"}) {
    std::string error;
    EXPECT_FALSE(KeyScript::Parse(std::string("enter ") + bad + " space", error)) << bad;
    EXPECT_NE(error.find(std::string("'") + bad + "'"), std::string::npos) << error;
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
  EXPECT_FALSE(KeyPressed());
  platform::Delay(99);
  EXPECT_FALSE(KeyPressed());
  platform::Delay(1);
  EXPECT_TRUE(KeyPressed());
  EXPECT_EQ(run.clock.NowMs(), 100u);
}

TEST(KeyScript, ANewFrameAdvancesTheClockBeforeTheScriptGoesOn) {
  // At 70 frames a second a frame is 14.28 ms: the first frame alone does
  // not reach 20 ms, the second, sampled at the same test, does.
  HeadlessRun run("+20ms a", 70);
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(KeyPressed());
  EXPECT_EQ(run.recorder.frames(), 1);
  platform::Mem(platform::kTextSegment, 0) = 'x';
  EXPECT_TRUE(KeyPressed());
  EXPECT_EQ(run.recorder.frames(), 2);
  EXPECT_EQ(run.clock.NowMs(), 28u);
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
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "keyboard script ended\n");
  }
  // Or at the 100000th test after the last item, which that test does not
  // answer; a key still waiting does not matter.
  struct Case {
    const char* script;
    int tests_before_used_up;
  };
  for (const Case& c : {Case{"a", 0}, Case{"+10 a", 10}}) {
    SCOPED_TRACE(c.script);
    HeadlessRun run(c.script);
    const uint64_t limit = host::Session::kTestsAfterScript;
    testing::internal::CaptureStderr();
    uint64_t tests = 0;
    const auto code = ExitCode([&] {
      while (true) {
        KeyPressed();
        ++tests;
      }
    });
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "keyboard script ended\n");
    EXPECT_EQ(code, 124);
    EXPECT_EQ(tests, c.tests_before_used_up + limit - 1);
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
