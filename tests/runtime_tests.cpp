// The run-time: the error report's form, the start-up order, and the exit
// codes a program ends with.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/heap.h"
#include "platform/startup.h"
#include "platform/video_bios.h"
#include "tests/machine_fixture.h"

namespace {

using platform::Where;
using unit::ExitCode;

TEST(Runtime, TheErrorReportNamesTheErrorAndAPlace) {
  const Where here = Where::current();
  const Where next = Where::current();
  for (int n : {2, 100, 203, 204, 65535}) {
    const auto code = static_cast<uint16_t>(n);
    const std::string message = platform::RunErrorMessage(code, here);
    EXPECT_TRUE(unit::IsRunErrorLine(message, code)) << message;
    EXPECT_EQ(message, platform::RunErrorMessage(code, here));
  }
  // Another place gives another address, in the same segment for one file.
  const std::string a = platform::RunErrorMessage(100, here);
  const std::string b = platform::RunErrorMessage(100, next);
  EXPECT_NE(a, b);
  EXPECT_EQ(a.substr(0, a.find(':')), b.substr(0, b.find(':')));
}

TEST(Runtime, RunErrorWritesTheReportAndEndsWithItsCode) {
  unit::RecordingHost host;
  unit::FreshMachine(host);
  const Where here = Where::current();
  EXPECT_EQ(ExitCode([&] { platform::RunError(100, here); }), 100);
  EXPECT_EQ(host.lines, std::vector<std::string>{platform::RunErrorMessage(100, here)});
  EXPECT_EQ(unit::TextRow(0), host.lines[0]);
  // The display mode stays as it was.
  platform::Int10h(0x0013);
  EXPECT_EQ(ExitCode([] { platform::RunError(203); }), 203);
  EXPECT_EQ(platform::TheMachine().vga.mode, platform::kMode13h);
}

// The start-up records what each step found.
std::vector<std::string> g_steps;

TEST(Runtime, StartUpRunsInOrderBeforeTheMainSequence) {
  unit::RecordingHost host;
  platform::ResetMachine({}, &host);
  // What the program finds in text memory at start: a colour under the cursor.
  platform::Mem(platform::kTextSegment, 1) = 0x1F;
  g_steps.clear();
  const platform::Program program{
      [] {
        g_steps.push_back("zero globals, colour " +
                          std::to_string(platform::TheMachine().console.attribute()));
      },
      [] {
        g_steps.push_back("library start-up, colour " +
                          std::to_string(platform::TheMachine().console.attribute()));
      },
      [] { g_steps.push_back("main"); }};
  EXPECT_EQ(platform::RunProgram(program), 0);
  EXPECT_EQ(g_steps, (std::vector<std::string>{"zero globals, colour 7",
                                               "library start-up, colour 31", "main"}));

  // Started in graphics mode, the console selects text before the library.
  platform::ResetMachine({}, &host);
  platform::Int10h(0x0013);
  g_steps.clear();
  const platform::Program from_graphics{
      [] {
        g_steps.push_back("zero globals in mode " +
                          std::to_string(platform::TheMachine().vga.mode));
      },
      [] {
        g_steps.push_back("library in mode " + std::to_string(platform::TheMachine().vga.mode));
      },
      nullptr};
  EXPECT_EQ(platform::RunProgram(from_graphics), 0);
  EXPECT_EQ(g_steps, (std::vector<std::string>{"zero globals in mode 19", "library in mode 3"}));
}

TEST(Runtime, TheExitCodeIsTheOneTheProgramEndedWith) {
  struct Case {
    const char* what;
    void (*main_sequence)();
    int code;
  };
  const Case cases[] = {
      {"the main sequence returns", [] {}, 0},
      {"Halt(0)", [] { platform::Halt(0); }, 0},
      {"Halt(3)", [] { platform::Halt(3); }, 3},
      {"Halt(255)", [] { platform::Halt(255); }, 255},
      {"a run-time error", [] { platform::RunError(204); }, 204},
      {"from inside the heap",
       [] {
         platform::Far<uint8_t> p;
         platform::GetMem(p, platform::Heap::kMaxBytes + 1);
       },
       203},
  };
  for (const Case& c : cases) {
    unit::RecordingHost host;
    platform::ResetMachine({}, &host);
    EXPECT_EQ(platform::RunProgram({nullptr, nullptr, c.main_sequence}), c.code) << c.what;
  }
  // An ending in the library's start-up: the main sequence never runs.
  unit::RecordingHost host;
  platform::ResetMachine({}, &host);
  g_steps.clear();
  EXPECT_EQ(platform::RunProgram(
                {nullptr, [] { platform::RunError(203); }, [] { g_steps.push_back("main"); }}),
            203);
  EXPECT_TRUE(g_steps.empty());
}

}  // namespace
