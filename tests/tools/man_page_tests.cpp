// The manual pages: each renders without a warning and names every option
// its program's --help names, so that the two cannot drift apart.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "tests/support/run_program.h"
#include "tests/support/skip.h"

namespace {

using testing_support::RunCommand;

// The options a --help text lists: "-h", "--video", ...
std::set<std::string> Options(const std::string& help) {
  std::set<std::string> names;
  const std::regex option(R"((?:^|[\s,|\[])(--?[a-z][a-z-]*))");
  for (std::sregex_iterator it(help.begin(), help.end(), option), end; it != end; ++it)
    names.insert((*it)[1]);
  return names;
}

TEST(ManPages, RenderCleanlyAndNameEveryOption) {
  const struct {
    std::string command;
    std::string page;
  } cases[] = {
      {SCALER_BIN_DIR "/stretch1", "stretch1.6"},
      {SCALER_BIN_DIR "/stretch2", "stretch2.6"},
      {SCALER_BIN_DIR "/stretch3", "stretch3.6"},
      {PCXTOOL, "pcxtool.1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    const std::string page = std::string(SCALER_MAN_DIR) + "/" + c.page;
    const auto text = RunCommand({"/usr/bin/groff", "-man", "-Tascii", "-P-bcu", "-ww", page});
    if (text.exit_code == 127) SCALER_SKIP() << "no groff";
    EXPECT_EQ(text.exit_code, 0);
    EXPECT_TRUE(text.err.empty()) << text.err;
    const auto help = RunCommand({c.command, "--help"});
    ASSERT_EQ(help.exit_code, 0);
    const std::set<std::string> in_page = Options(text.out), in_help = Options(help.out);
    EXPECT_GT(in_help.size(), 6u);
    for (const std::string& option : in_help)
      EXPECT_TRUE(in_page.contains(option)) << option << " is not in " << c.page;
  }
}

// Each program's page ends its examples with a headless run to the end,
// which must end as the program does, with 0.
TEST(ManPages, TheHeadlessExampleRunsTheProgramToItsEnd) {
  for (const char* program : {"stretch1", "stretch2", "stretch3"}) {
    SCOPED_TRACE(program);
    const std::string page = std::string(SCALER_MAN_DIR) + "/" + program + ".6";
    const std::string text = testing_support::ReadFile(page);
    const std::regex example(std::string(program) +
                             R"re( \\-\\-video headless \\-\\-keys "([^"]*)" \\-\\-capture out)re");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(text, match, example)) << text;
    testing_support::TempDir out;
    const auto run = RunCommand({std::string(SCALER_BIN_DIR) + "/" + program, "--video", "headless",
                                 "--keys", match[1], "--capture", (out.path() / "out").string()});
    EXPECT_EQ(run.exit_code, 0) << match[1] << ": " << run.err;
  }
}

}  // namespace
