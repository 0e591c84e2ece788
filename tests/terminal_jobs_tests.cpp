// Job control in an interactive shell on a pseudo-terminal: a program in
// the terminal stopped (Ctrl-Z, SIGTSTP) gives the shell a terminal in
// line mode on its main screen; `fg` gives the program the terminal back
// in raw mode, and the next key reaches it. Started in the background, it
// waits for the foreground before it takes the terminal.
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/pty_program.h"

namespace {

namespace fs = std::filesystem;
using testing_support::PtyProgram;

// The process whose parent is `parent`, or 0.
pid_t ChildOf(pid_t parent) {
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string pid, name, state;
    pid_t ppid = 0;
    if (stat >> pid >> name >> state >> ppid && ppid == parent) return std::stoi(pid);
  }
  return 0;
}

bool Raw(const termios& t) {
  return !(t.c_lflag & (ICANON | ECHO));
}

struct Stop {
  const char* what;
  const char* suffix;  // after the command: "&" starts it in the background
  int signal;          // sent once it shows its first frame
  const char* keys;    // or typed then
};

TEST(TerminalJobs, StopAndForegroundAgain) {
  const Stop stops[] = {
      {"SIGTSTP", "", SIGTSTP, ""},
      {"Ctrl-Z", "", 0, "\x1a"},
      {"started in the background", " &", 0, ""},
  };
  for (const Stop& s : stops) {
    PtyProgram shell("/bin/bash", {"--norc", "--noprofile", "--noediting", "-i"});
    ASSERT_TRUE(shell.started());
    // The program has left the alternate screen and the shell prompts.
    const auto prompt_on_main_screen = [&] {
      const std::string& out = shell.out();
      const size_t leave = out.rfind("\x1b[?1049l"), enter = out.rfind("\x1b[?1049h");
      return leave != std::string::npos && (enter == std::string::npos || leave > enter) &&
             out.find("$ ", leave) != std::string::npos;
    };
    shell.Type("PS1='$ '; set -b\r");
    ASSERT_TRUE(shell.Shows("$ ")) << s.what;
    const std::string program = std::string(SCALER_BIN_DIR) + "/stretch2";
    shell.Type(program + " --video terminal --term-graphics symbols" + s.suffix + "\r");
    if (*s.suffix) {
      // It stops as it takes the terminal over (SIGTTOU), drawing nothing.
      ASSERT_TRUE(shell.Shows("Stopped")) << s.what;
      EXPECT_EQ(shell.out().find("\x1b[?2026h"), std::string::npos) << s.what;
    } else {
      ASSERT_TRUE(shell.Shows("\x1b[?2026l")) << s.what << ": a first frame";
      // Past the title before Ctrl-Z. The signal comes at the title's key
      // wait: an Enter typed just before it might not be read before the
      // stop, and would go to the shell with "fg".
      if (s.signal)
        kill(ChildOf(shell.pid()), s.signal);
      else
        shell.Type("\r");
      shell.Type(s.keys);
      ASSERT_TRUE(shell.ReadUntil(prompt_on_main_screen))
          << s.what << ": the prompt on the main screen";
      EXPECT_FALSE(Raw(shell.Now())) << s.what << ": line mode for the shell";
    }
    shell.Forget();
    shell.Type("fg\r");
    ASSERT_TRUE(shell.Shows("\x1b[?1049h")) << s.what << ": the program again";
    ASSERT_TRUE(shell.ReadUntil([&] { return Raw(shell.Now()); })) << s.what << ": raw mode";
    ASSERT_TRUE(shell.Shows("\x1b[?2026l")) << s.what << ": redrawn";
    // One key, no Enter, and it is taken: past the title, or the end of
    // the animation.
    const bool at_title = *s.suffix || s.signal;
    shell.Forget();
    shell.Type(at_title ? "\r" : " ");
    if (at_title) {
      ASSERT_TRUE(shell.Shows("\x1b[?2026l")) << s.what << ": the animation";
      shell.Type(" ");
    }
    // The shell's prompt, not only the main screen: what is typed before the
    // program has given the terminal back to line mode reaches the shell
    // unechoed, its Enter a bare CR that ends no line.
    ASSERT_TRUE(shell.ReadUntil(prompt_on_main_screen)) << s.what << ": the end";
    shell.Type("echo rc=$?\r");
    EXPECT_TRUE(shell.Shows("rc=0")) << s.what;
    EXPECT_FALSE(Raw(shell.Now())) << s.what;
    shell.Type("exit\r");
    shell.Exit();
  }
}

}  // namespace
