// scripts/run.sh: each program plays where it would by itself (the
// terminal over SSH: a terminal, no display), and a name that is no
// program is a usage error. The build and the packages are stand-ins here.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "scaler/features.h"
#include "tests/support/pty_program.h"
#include "tests/support/run_program.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

// A PATH on which cmake does nothing and every package is installed, so that
// run.sh goes straight to the built programs.
class Stubs {
 public:
  Stubs() {
    Write("cmake", "exit 0");
    Write("dpkg-query", "echo 'install ok installed'");
  }
  std::vector<std::string> Env() const {
    return {"/usr/bin/env",
            "-u",
            "DISPLAY",
            "-u",
            "WAYLAND_DISPLAY",
            "-u",
            "SDL_VIDEODRIVER",
            "PATH=" + dir_.path().string() + ":/usr/bin:/bin",
            "BUILD_DIR=" SCALER_BUILD_DIR,
            "/bin/bash",
            SCALER_SOURCE_DIR "/scripts/run.sh"};
  }

 private:
  void Write(const char* tool, const char* body) {
    const fs::path stub = dir_.path() / tool;
    std::ofstream(stub) << "#!/bin/sh\n" << body << "\n";
    ::chmod(stub.c_str(), 0755);
  }
  TempDir dir_;
};

TEST(RunScript, AnUnknownNameIsAUsageErrorNamingThePrograms) {
  Stubs stubs;
  std::vector<std::string> argv = stubs.Env();
  argv.push_back("stretch9");
  const auto run = testing_support::RunCommand(argv);
  EXPECT_EQ(run.exit_code, 64);
  EXPECT_NE(run.err.find("unknown program 'stretch9' (stretch3, stretch1, stretch2)\n"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(run.err.find("cannot read"), std::string::npos) << run.err;
}

#if SCALER_HAVE(TERMINAL)
// Over SSH: standard input and output a terminal, no display. The program
// plays in the terminal (its title on the alternate screen), not headless.
TEST(RunScript, WithATerminalAndNoDisplayThePlayIsInTheTerminal) {
  Stubs stubs;
  std::vector<std::string> args = stubs.Env();
  const std::string command = args.front();
  args.erase(args.begin());
  args.push_back("stretch1");
  testing_support::PtyProgram run(command, args);
  ASSERT_TRUE(run.started());
  run.AnswerRequests();
  EXPECT_TRUE(run.Shows("\x1b[?1049h")) << run.out();
  EXPECT_TRUE(run.Shows("24.05.96")) << run.out();
  EXPECT_EQ(run.out().find("No display and no terminal"), std::string::npos) << run.out();
  run.Type("\x03");  // Ctrl-C: Ctrl-Break
  EXPECT_EQ(run.Exit(), 255);
}
#endif

}  // namespace
