// The terminal backend against terminals that misbehave, each on a
// pseudo-terminal that answers the program's requests as xterm does: stray
// answers, bytes that are no UTF-8, malformed or split replies, answers
// that come after the program has gone, a terminal that claims kitty's
// graphics without having them, and one that takes no escape sequences.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/pty_program.h"

namespace {

using std::chrono::milliseconds;
using testing_support::PtyClock;
using testing_support::PtyProgram;
using testing_support::PtySetup;

constexpr char kFrameEnd[] = "\x1b[?2026l";

// Reads for `d`, answering what the program asks.
void ReadFor(PtyProgram& run, PtyClock::duration d) {
  run.ReadUntil([] { return false; }, d);
}

std::string Repeated(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Whatever the terminal sent while the program waited at its title, the
// picture after Enter comes within a refresh or two (here: well within a
// second, whatever the machine's load): an answer no request is waiting
// for moves nothing.
TEST(TerminalReplies, StrayAnswersDoNotHoldTheNextFrame) {
  struct Before {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"nothing", ""},
      {"one stray status answer", "\x1b[0n"},
      {"a flood of status answers", Repeated("\x1b[0n", 2000)},
      {"stray answers to other requests",
       "\x1b[?63;1;2;4;6;9;15;22c\x1b[?2;0;1000;1000S\x1b_Gi=31;OK\x1b\\"},
  };
  std::vector<std::unique_ptr<PtyProgram>> runs;
  for (size_t i = 0; i < std::size(cases); ++i) {
    runs.push_back(std::make_unique<PtyProgram>(
        "stretch1", std::vector<std::string>{"--video", "terminal", "--term-graphics", "symbols"}));
    runs.back()->AnswerRequests();
    ASSERT_TRUE(runs.back()->started());
  }
  for (size_t i = 0; i < runs.size(); ++i)
    ASSERT_TRUE(runs[i]->Shows(kFrameEnd)) << cases[i].what << ": the title";
  // Idle at the title: a stray answer once took half of this as a round trip.
  const PtyClock::time_point idle_until = PtyClock::now() + std::chrono::seconds(3);
  while (PtyClock::now() < idle_until)
    for (auto& run : runs) ReadFor(*run, milliseconds(50));
  for (size_t i = 0; i < runs.size(); ++i) {
    PtyProgram& run = *runs[i];
    run.TypeWhileReading(cases[i].bytes);
    run.Forget();
    run.Type("\r");
    const PtyClock::time_point typed = PtyClock::now();
    ASSERT_TRUE(run.Shows(kFrameEnd)) << cases[i].what << ": the picture";
    EXPECT_LT(PtyClock::now() - typed, milliseconds(1000)) << cases[i].what;
    run.Type("\x03");
    EXPECT_EQ(run.Exit(), 255) << cases[i].what;
  }
}

// A byte that begins no UTF-8 character (Latin-1 "é") swallows nothing
// after it: the animation runs on until Ctrl-C.
TEST(TerminalReplies, Latin1ByteTypesNothing) {
  PtyProgram run("stretch2", {"--video", "terminal", "--term-graphics", "symbols"});
  run.AnswerRequests();
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(run.Shows(kFrameEnd)) << "the title";
  run.Type("\r");
  ReadFor(run, milliseconds(500));
  for (int i = 0; i < 5; ++i) {
    run.Type("\xe9");
    ReadFor(run, milliseconds(200));
  }
  EXPECT_FALSE(run.ExitWithin(milliseconds(0))) << "ended by a key it was not typed";
  run.Type("\x03");
  EXPECT_EQ(run.Exit(), 255);
}

// Replies that are malformed, or split byte by byte over reads, are never
// typed: stretch1 stays at its title until Enter.
TEST(TerminalReplies, BadRepliesLeaveTheTitleAlone) {
  struct Reply {
    const char* what;
    std::string attributes;  // the answer to CSI c, and what comes before it
    PtyClock::duration gap;  // between the bytes of every answer
  } cases[] = {
      {"negative XTSMGRAPHICS", "\x1b[?2;0;-5;-5S\x1b[?63;1;2;4;6;9;15;22c", {}},
      {"empty and absurd fields", "\x1b[?2;0;;99999999S\x1b[?62;;4c", {}},
      {"answers split 60 ms apart", "\x1b[?2;0;1000;1000S\x1b[?63;1;2;4;6;9;15;22c",
       milliseconds(60)},
      {"negative XTSMGRAPHICS split 60 ms apart", "\x1b[?2;-5S\x1b[?62c", milliseconds(60)},
  };
  for (const Reply& c : cases) {
    PtyProgram run("stretch1", {"--video", "terminal", "--term-graphics", "symbols"});
    run.AnswerRequests(c.attributes);
    run.SplitAnswers(c.gap);
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.Shows(kFrameEnd)) << c.what << ": the title";
    run.Forget();
    ReadFor(run, milliseconds(1500));
    EXPECT_EQ(run.out().find("\x1b[?2026h"), std::string::npos) << c.what << ": a key was typed";
    EXPECT_FALSE(run.ExitWithin(milliseconds(0))) << c.what;
    run.Type("\r");
    EXPECT_TRUE(run.Shows(kFrameEnd)) << c.what << ": the picture";
    run.Type("\x03");
    EXPECT_EQ(run.Exit(), 255) << c.what;
  }
}

// Whatever ends the run, nothing the program asked reaches the shell: no
// request is sent at the end, and the answers on their way are read.
TEST(TerminalReplies, NothingIsLeftForTheShell) {
  struct Ending {
    const char* what;
    PtyClock::duration answer_delay;
    bool stall;  // the terminal stops reading before SIGTERM
  } cases[] = {
      {"a stall, then SIGTERM", {}, true},
      {"Ctrl-C, answers 150 ms late", milliseconds(150), false},
  };
  for (const Ending& c : cases) {
    PtySetup setup;
    setup.hold_terminal = true;
    PtyProgram run("stretch2", {"--video", "terminal", "--term-graphics", "symbols"}, setup);
    run.AnswerRequests("\x1b[?62;22c", c.answer_delay);
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.Shows(kFrameEnd)) << c.what << ": the title";
    run.Type("\r");
    ReadFor(run, milliseconds(800));
    if (c.stall) {
      std::this_thread::sleep_for(milliseconds(1500));  // not reading: the pty fills
      kill(run.pid(), SIGTERM);
      EXPECT_EQ(run.ExitWithin(milliseconds(1000)), 255) << c.what << ": still running";
    } else {
      run.Type("\x03");
    }
    EXPECT_EQ(run.Exit(), 255) << c.what;
    // The terminal reads again, and answers what it finds, late or not.
    std::this_thread::sleep_for(milliseconds(400));
    run.ReadAvailable();
    EXPECT_GT(run.answers(), 0) << c.what;
    EXPECT_EQ(run.LeftForShell(), "") << c.what;
  }
}

// Ctrl-C while the terminal is asked what it can do, its answer late: the
// ending reads the answer, so that the shell does not get it.
TEST(TerminalReplies, AnAnswerToTheStartUpQuestionIsReadAtTheEnd) {
  PtySetup setup;
  setup.hold_terminal = true;
  PtyProgram run("stretch1", {"--video", "terminal"}, setup);
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(run.Shows("\x1b[c")) << "the question";
  run.Type("\x03");
  std::this_thread::sleep_for(milliseconds(100));
  run.Type("\x1b[?2;0;1000;1000S\x1b[?62;22c");
  EXPECT_EQ(run.Exit(), 255);
  EXPECT_EQ(run.LeftForShell(), "");
}

// TERM claims kitty (as when kitty's variables come along into another
// terminal): kitty's images only once the terminal answered its query;
// otherwise sixel where the device attributes name it, else symbols.
TEST(TerminalReplies, KittyOnlyWhenTheTerminalSaysSo) {
  enum class Drawn { kSymbols, kSixel, kKitty };
  struct Terminal {
    const char* what;
    std::string attributes;
    bool kitty;
    Drawn drawn;
  } cases[] = {
      {"no kitty, sixel", "\x1b[?63;1;2;4;6;9;15;22c", false, Drawn::kSixel},
      {"no kitty, no sixel", "\x1b[?62;22c", false, Drawn::kSymbols},
      {"kitty", "\x1b[?62;22c", true, Drawn::kKitty},
  };
  for (const Terminal& c : cases) {
    PtySetup setup;
    setup.env = {{"TERM", "xterm-kitty"}};
    PtyProgram run("stretch1", {"--video", "terminal"}, setup);
    run.AnswerRequests(c.attributes);
    if (c.kitty) run.AnswerKittyQuery();
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.Shows(kFrameEnd)) << c.what << ": the title";
    run.Forget();
    run.Type("\r");
    ASSERT_TRUE(run.Shows(kFrameEnd)) << c.what << ": the picture";
    const std::string& frame = run.out();
    EXPECT_EQ(frame.find("\x1bP0;1;0q") != std::string::npos, c.drawn == Drawn::kSixel) << c.what;
    EXPECT_EQ(frame.find("\x1b_Ga=T") != std::string::npos, c.drawn == Drawn::kKitty) << c.what;
    if (c.drawn != Drawn::kKitty) {
      EXPECT_EQ(frame.find("\x1b_G"), std::string::npos) << c.what << ": kitty's commands";
    }
    run.Type("\x03");
    EXPECT_EQ(run.Exit(), 255) << c.what;
  }
}

// TERM unset or "dumb": no terminal to draw on. The default takes the
// headless backend with --keys, or says why in one line (64).
TEST(TerminalReplies, DumbTerminalIsNoTerminalToDrawOn) {
  struct Case {
    const char* what;
    const char* term;  // "" unsets it
    std::vector<std::string> args;
    int code;
    std::string out;  // what it writes, or with a '*' at its end, a part of it
  } cases[] = {
      {"which, TERM=dumb", "dumb", {"--which-video"}, 0, "none\r\n"},
      {"which, no TERM", "", {"--which-video"}, 0, "none\r\n"},
      {"which, TERM=dumb with keys", "dumb", {"--which-video", "--keys", "x"}, 0, "headless\r\n"},
      {"which, TERM=xterm", "xterm", {"--which-video"}, 0, "terminal\r\n"},
      {"run, TERM=dumb", "dumb", {}, 64, "no terminal (TERM is dumb*"},
      {"run, no TERM",
       "",
       {"--video", "terminal"},
       64,
       "stretch1: cannot use --video terminal: TERM is not set\r\n*"},
  };
  for (const Case& c : cases) {
    PtySetup setup;
    setup.env = {
        {"TERM", c.term}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"SDL_VIDEODRIVER", ""}};
    PtyProgram run("stretch1", c.args, setup);
    ASSERT_TRUE(run.started());
    EXPECT_EQ(run.Exit(), c.code) << c.what;
    if (c.out.ends_with('*'))
      EXPECT_NE(run.out().find(c.out.substr(0, c.out.size() - 1)), std::string::npos)
          << c.what << ": " << run.out();
    else
      EXPECT_EQ(run.out(), c.out) << c.what;
    EXPECT_EQ(run.out().find('\x1b'), std::string::npos) << c.what << ": escape sequences";
  }
}

}  // namespace
