// The manual pages: each renders without a warning and names the options
// its program's --help names, no more and no fewer, so that the two cannot
// drift apart.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host/exit_codes.h"
#include "scaler/programs.h"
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
  struct Case {
    std::string command;
    std::string page;
  };
  std::vector<Case> cases = {{PCXTOOL, "pcxtool.1"},
                             {SCALER_BIN_DIR "/scaler-frames", "scaler-frames.1"}};
  for (const scaler::ListedProgram& p : scaler::kListedPrograms)
    cases.push_back({std::string(SCALER_BIN_DIR) + "/" + p.name, std::string(p.name) + ".6"});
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
    // Nor more: a backend's options are in the page where the build has it.
    for (const std::string& option : in_page)
      EXPECT_TRUE(in_help.contains(option)) << option << " of " << c.page << " is not in --help";
  }
}

// Each program's page ends its examples with a headless run to the end,
// which must end as the program does, with 0.
TEST(ManPages, TheHeadlessExampleRunsTheProgramToItsEnd) {
  for (const scaler::ListedProgram& listed : scaler::kListedPrograms) {
    const char* program = listed.name;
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

// The numbers in `text`.
std::set<int> Numbers(const std::string& text) {
  std::set<int> numbers;
  const std::regex number(R"(\b[0-9]+\b)");
  for (std::sregex_iterator it(text.begin(), text.end(), number), end; it != end; ++it)
    numbers.insert(std::stoi(it->str()));
  return numbers;
}

// The part of `text` from the line that starts with `from` up to the next
// that starts with `to` (an empty `to`: the next blank line), or the end.
std::string Section(const std::string& text, const std::string& from, const std::string& to) {
  std::istringstream lines(text);
  std::string section;
  bool in = false;
  for (std::string line; std::getline(lines, line);) {
    if (in && (to.empty() ? line.empty() : line.starts_with(to))) break;
    if (line.starts_with(from)) in = true;
    if (in) section += line + "\n";
  }
  return section;
}

// The manual pages' EXIT STATUS and the paragraphs of the README and the
// authors' testing page name the codes
// of the exit code table that --help lists, no more and no fewer: each
// code of the table (the first of the program's own), and no number that
// is none of the table's.
TEST(ManPages, ExitStatusIsTheExitCodeTables) {
  const std::string source = SCALER_SOURCE_DIR;
  const struct {
    std::string what;
    std::string text;
    host::ExitCodeUser user;
  } cases[] = {
      {"stretch1.6",
       Section(testing_support::ReadFile(std::string(SCALER_MAN_DIR) + "/stretch1.6"),
               ".SH EXIT STATUS", ".SH"),
       host::kPrograms},
      {"pcxtool.1",
       Section(testing_support::ReadFile(source + "/man/pcxtool.1"), ".SH EXIT STATUS", ".SH"),
       host::kPcxtool},
      {"scaler-frames.1",
       Section(testing_support::ReadFile(source + "/man/scaler-frames.1"), ".SH EXIT STATUS",
               ".SH"),
       host::kScalerFrames},
      {"README.md",
       Section(testing_support::ReadFile(source + "/README.md"), "The exit code is the program's",
               ""),
       host::kPrograms},
      {"README.md, of pcxtool",
       Section(testing_support::ReadFile(source + "/README.md"), "pcxtool's exit code is", ""),
       host::kPcxtool},
      {"docs/testing.md",
       Section(testing_support::ReadFile(source + "/docs/testing.md"),
               "The exit code of scaler-frames", ""),
       host::kScalerFrames},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NE(c.text, "");
    std::set<int> table;
    const std::set<int> named = Numbers(c.text);
    for (const host::ExitCodeRow& row : host::ExitCodeTable()) {
      if (!(row.users & c.user)) continue;
      const std::set<int> codes =
          row.codes ? Numbers(row.codes) : std::set<int>{host::ToInt(row.code)};
      table.insert(codes.begin(), codes.end());
      const int first = row.codes ? std::stoi(row.codes) : host::ToInt(row.code);
      EXPECT_TRUE(named.contains(first)) << first << " (" << row.meaning << ") is not named";
    }
    for (int code : named) EXPECT_TRUE(table.contains(code)) << code << " is not in the table";
  }
}

}  // namespace
