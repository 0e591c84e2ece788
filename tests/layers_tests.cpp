// The layers the build holds (scripts/layers.sh): a header of a layer above,
// a climb out of the folder or an outside library below the host, planted in
// a scratch copy of the tree, fails the check with the file, the line and
// the rule; the tree as it is passes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/run_program.h"

namespace {

namespace fs = std::filesystem;
using testing_support::RunCommand;
using testing_support::TempDir;

const fs::path kSource = SCALER_SOURCE_DIR;
const std::string kCheck = (kSource / "scripts" / "layers.sh").string();

// A scratch copy of the layered folders.
void Copy(const fs::path& root) {
  for (const char* folder : {"platform", "MCGA", "demos", "examples", "host", "main"})
    fs::copy(kSource / folder, root / folder, fs::copy_options::recursive);
}

// `line` put first in `file`.
void Plant(const fs::path& file, const std::string& line) {
  const std::string text = testing_support::ReadFile(file);
  std::ofstream(file, std::ios::trunc) << line << "\n" << text;
}

TEST(Layers, TheTreeAsItIsPasses) {
  const auto r = RunCommand({"/bin/bash", kCheck, kSource.string()});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
}

TEST(Layers, AnIncludeAcrossTheLayersFailsNamingFileAndRule) {
  struct Case {
    const char* file;
    const char* planted;
    const char* rule;  // what the message must say besides the file and line
  } cases[] = {
      {"demos/stretch1.cpp", "#include \"host/frames.h\"",
       "demos/ may include only demos/, MCGA/, platform/"},
      {"demos/scaler.h", "#  include \"host/launcher.h\"", "demos/ may include only"},
      {"MCGA/pcx.cpp", "#include \"demos/scaler.h\"", "MCGA/ may include only MCGA/, platform/"},
      {"platform/heap.cpp", "#include \"MCGA/display.h\"", "platform/ may include only platform/"},
      {"host/session.cpp", "#include \"MCGA/display.h\"",
       "host/ may include only host/, platform/"},
      {"demos/stretch2.cpp", "#include \"../host/frames.h\"", "never with '..'"},
      {"platform/timer.cpp", "#include <SDL2/SDL.h>", "no outside libraries"},
      {"MCGA/display.cpp", "#include <png.h>", "no outside libraries"},
  };
  // One file each, so that every one is reported on its own.
  TempDir root;
  Copy(root.path());
  for (const Case& c : cases) Plant(root.path() / c.file, c.planted);
  const auto r = RunCommand({"/bin/bash", kCheck, root.path().string()});
  EXPECT_EQ(r.exit_code, 1);
  for (const Case& c : cases) {
    const size_t at = r.err.find(std::string(c.file) + ":1: ");
    ASSERT_NE(at, std::string::npos) << c.planted << " not reported in\n" << r.err;
    const std::string line = r.err.substr(at, r.err.find('\n', at) - at);
    EXPECT_NE(line.find(c.rule), std::string::npos) << line;
  }
  EXPECT_NE(r.err.find(std::to_string(std::size(cases)) + " include(s)"), std::string::npos)
      << r.err;
}

}  // namespace
