// Every script's --help prints its usage once and does nothing else: no
// build, no package installed, no test run (the tools they would call are
// stand-ins here that note being called).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/run_program.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::RunCommand;
using testing_support::TempDir;

// Puts stub tools first on the PATH, runs each shell script with --help and -h, and checks the
// exit code, the output and that no stub ran. The stubs share one log file, which is never cleared
// between runs, so a call made by one script also fails the checks after it.
TEST(Scripts, HelpPrintsTheUsageOnceAndDoesNothingElse) {
  TempDir stubs;
  const fs::path called = stubs.path() / "called";
  for (const char* tool : {"cmake", "ctest", "cpack", "ninja", "apt-get", "sudo", "dpkg-query",
                           "npm", "node", "emcmake", "chromium", "ccache"}) {
    const fs::path stub = stubs.path() / tool;
    // The stub logs its name, then fails, so a script that depends on the tool does not carry on
    // as if it had worked.
    std::ofstream(stub) << "#!/bin/sh\necho " << tool << " >> '" << called.string()
                        << "'\nexit 1\n";
    ::chmod(stub.c_str(), 0755);
  }
  std::vector<fs::path> scripts;
  for (const auto& entry : fs::directory_iterator(fs::path(SCALER_SOURCE_DIR) / "scripts"))
    if (entry.path().extension() == ".sh") scripts.push_back(entry.path());
  // Guards against a wrong directory or extension, where the loop would pass having tested little
  // or nothing.
  ASSERT_GE(scripts.size(), 5u);
  for (const fs::path& script : scripts) {
    for (const char* help : {"--help", "-h"}) {
      const std::string name = script.filename().string() + " " + help;
      // The stubs shadow the real tools, while /usr/bin and /bin still supply ordinary commands.
      const auto r = RunCommand({"/usr/bin/env", "PATH=" + stubs.path().string() + ":/usr/bin:/bin",
                                 "/bin/bash", script.string(), help});
      EXPECT_EQ(r.exit_code, 0) << name << ": " << r.err;
      EXPECT_EQ(r.err, "") << name;
      // Without a newline, npos + 1 wraps to 0 and the line is empty, which the length check
      // rejects.
      const std::string first = r.out.substr(0, r.out.find('\n') + 1);
      EXPECT_GT(first.size(), 20u) << name << ": " << r.out;
      size_t times = 0;
      for (size_t at = r.out.find(first); at != std::string::npos; at = r.out.find(first, at + 1))
        ++times;
      EXPECT_EQ(times, 1u) << name << ":\n" << r.out;
      EXPECT_NE(r.out.find("scripts/" + script.filename().string()), std::string::npos)
          << name << " names no way to call it:\n"
          << r.out;
      EXPECT_EQ(ReadFile(called), "") << name << " called these";
    }
  }
}

}  // namespace
