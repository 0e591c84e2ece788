// The programs link neither libchafa nor GLib: only the terminal's module
// does, loaded when a terminal is opened. Where the module cannot be
// loaded, one line says why.
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/skip.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

struct PtyRun {
  int code = -1;
  std::string out;  // what the terminal showed, standard error included
};

// `argv` on the slave side of a pty without a display, killed after 20 s.
PtyRun RunInPty(const std::vector<std::string>& argv) {
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
    setenv("TERM", "xterm-256color", 1);
    std::vector<char*> c;
    for (const std::string& a : argv) c.push_back(const_cast<char*>(a.c_str()));
    c.push_back(nullptr);
    execv(c[0], c.data());
    _exit(127);
  }
  PtyRun run;
  if (pid < 0) return run;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  char buffer[4096];
  for (;;) {
    pollfd fd{master, POLLIN, 0};
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      break;
    }
    if (poll(&fd, 1, 100) <= 0) continue;
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;  // EIO once the program has gone
    run.out.append(buffer, static_cast<size_t>(n));
  }
  int status = 0;
  waitpid(pid, &status, 0);
  close(master);
  run.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

TEST(TerminalModule, OnlyTheModuleLinksChafa) {
  const fs::path ldd = testing_support::FindProgram("ldd");
  if (ldd.empty()) SCALER_SKIP() << "ldd is not installed";
  const fs::path bin(SCALER_BIN_DIR);
  const fs::path module = bin.parent_path() / "lib" / "scaler-demos" / "libscaler-terminal.so";
  ASSERT_TRUE(fs::exists(module));
  const std::string program = testing_support::RunCommand({ldd, (bin / "stretch1").string()}).out;
  for (const char* library : {"libchafa", "libglib", "libpcre2"})
    EXPECT_EQ(program.find(library), std::string::npos) << program;
  EXPECT_NE(testing_support::RunCommand({ldd, module.string()}).out.find("libchafa"),
            std::string::npos);
}

TEST(TerminalModule, MissingModuleSaysSoInOneLine) {
  // A copy of the program in a tree of its own, with the pictures and no
  // modules.
  TempDir tree;
  const fs::path bin(SCALER_BIN_DIR);
  fs::create_directories(tree.path() / "bin");
  fs::copy_file(bin / "stretch1", tree.path() / "bin" / "stretch1");
  fs::create_directory_symlink(fs::canonical(bin.parent_path() / "share"), tree.path() / "share");
  const std::string program = (tree.path() / "bin" / "stretch1").string();
  struct Case {
    std::vector<std::string> argv;
    const char* says;
  } cases[] = {
      {{program, "--video", "terminal"},
       "cannot use --video terminal: cannot load the terminal module: "},
      {{program}, "no terminal (cannot load the terminal module: "},
  };
  for (const Case& c : cases) {
    const PtyRun run = RunInPty(c.argv);
    EXPECT_EQ(run.code, 64) << run.out;
    EXPECT_NE(run.out.find(c.says), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("libscaler-terminal.so"), std::string::npos) << run.out;
    // The reason, and the usage hint after it.
    EXPECT_LE(std::count(run.out.begin(), run.out.end(), '\n'), 2) << run.out;
  }
}

}  // namespace
