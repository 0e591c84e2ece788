// Every image and relative link in the tracked Markdown files is a tracked
// file (or a folder holding one), so that no README shows a broken picture
// or sends a reader nowhere. Links out (https:, mailto:) and anchors within
// a page are not checked; code is not read for links.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/skip.h"

namespace {

namespace fs = std::filesystem;

// The targets of `[text](target)`, `![alt](target "title")`, `[id]: target`
// and `<img src="target">` in `markdown`, outside fenced code and `code`.
std::vector<std::string> Targets(const std::string& markdown) {
  std::vector<std::string> targets;
  std::istringstream lines(markdown);
  bool fenced = false;
  for (std::string line; std::getline(lines, line);) {
    if (line.find("```") != std::string::npos) {
      fenced = !fenced;
      continue;
    }
    if (fenced) continue;
    std::string text;  // the line without its `code`
    bool code = false;
    for (char c : line) {
      if (c == '`')
        code = !code;
      else if (!code)
        text += c;
    }
    const auto take = [&](size_t from, char end) {
      const size_t to = text.find(end, from);
      if (to == std::string::npos) return;
      std::string target = text.substr(from, to - from);
      target = target.substr(0, target.find(' '));  // a title after the target
      targets.push_back(target);
    };
    for (size_t at = text.find("]("); at != std::string::npos; at = text.find("](", at + 2))
      take(at + 2, ')');
    for (size_t at = text.find("src=\""); at != std::string::npos; at = text.find("src=\"", at + 5))
      take(at + 5, '"');
    if (text.starts_with("[") && text.find("]: ") != std::string::npos)
      targets.push_back(text.substr(text.find("]: ") + 3));
  }
  return targets;
}

// The targets of `markdown` (the file `page`, relative to the tree) that
// are neither links out nor tracked.
std::vector<std::string> Broken(const std::string& markdown, const fs::path& page,
                                const std::set<std::string>& tracked) {
  std::vector<std::string> broken;
  for (std::string target : Targets(markdown)) {
    target = target.substr(0, target.find('#'));
    if (target.empty() || target.find("://") != std::string::npos || target.starts_with("mailto:"))
      continue;
    const std::string path = (page.parent_path() / target).lexically_normal().generic_string();
    const std::string folder = path.ends_with('/') ? path : path + "/";
    const auto in = tracked.lower_bound(folder);
    if (!tracked.contains(path) && !(in != tracked.end() && in->starts_with(folder)))
      broken.push_back(target);
  }
  return broken;
}

TEST(DocsLinks, TheCheckFindsWhatIsBroken) {
  const std::set<std::string> tracked = {"README.md", "docs/a.gif", "docs/cmake.md",
                                         "host/README.md", "host/backend.h"};
  struct Case {
    const char* page;
    const char* markdown;
    std::vector<std::string> broken;
  } cases[] = {
      {"README.md", "![a](docs/a.gif) and ![b](docs/b.gif)", {"docs/b.gif"}},
      {"README.md", "[map](host/) [the header](host/backend.h#L3) [nowhere](hots/)", {"hots/"}},
      {"docs/cmake.md",
       "[up](../README.md) [side](a.gif \"title\") [gone](../a.gif)",
       {"../a.gif"}},
      {"README.md", "[out](https://example.org/x.png) [here](#running) [m](mailto:a@b)", {}},
      {"README.md", "<img src=\"docs/missing.png\" width=\"300\">", {"docs/missing.png"}},
      {"README.md", "[ref]: docs/none.gif", {"docs/none.gif"}},
      {"README.md", "```\n![code](not/a/link.png)\n```\n`[x](y)` is code", {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Broken(c.markdown, c.page, tracked), c.broken) << c.markdown;
}

TEST(DocsLinks, EveryLinkOfTheTrackedPagesIsATrackedFile) {
  const fs::path source = SCALER_SOURCE_DIR;
  if (!fs::exists(source / ".git")) SCALER_SKIP() << "not a git checkout";
  const auto listed =
      testing_support::RunCommand({"/usr/bin/git", "-C", source.string(), "ls-files", "--cached"});
  ASSERT_EQ(listed.exit_code, 0) << listed.err;
  std::set<std::string> tracked;
  std::istringstream names(listed.out);
  for (std::string name; std::getline(names, name);) tracked.insert(name);
  int pages = 0;
  for (const std::string& name : tracked) {
    if (!name.ends_with(".md")) continue;
    ++pages;
    const auto broken = Broken(testing_support::ReadFile(source / name), name, tracked);
    EXPECT_TRUE(broken.empty()) << name << " points at what git does not track: "
                                << testing::PrintToString(broken);
  }
  EXPECT_GE(pages, 2);
}

}  // namespace
