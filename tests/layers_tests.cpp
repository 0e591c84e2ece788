// The layers the build holds (scripts/layers.sh): a header of a layer above
// (in quotes or angle brackets, in a file of any C or C++ extension), a climb
// out of the folder, a header named through a macro, a header another folder
// of the host keeps private, or an outside library below the host, planted in
// a scratch copy of the tree, fails the check with the file, the line and
// the rule; the tree as it is passes.
#include <gtest/gtest.h>

#include <algorithm>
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
  for (const char* folder : {"platform", "MCGA", "demos", "examples", "host", "main", "tools"})
    fs::copy(kSource / folder, root / folder, fs::copy_options::recursive);
}

// `line` put first in `file` (a new file where there is none).
void Plant(const fs::path& file, const std::string& line) {
  const std::string text = fs::exists(file) ? testing_support::ReadFile(file) : "";
  fs::create_directories(file.parent_path());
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
      // Angle brackets name our folders as quotes do, in every layer.
      {"host/launcher.cpp", "#include <MCGA/MCGA.h>", "host/ may include only host/, platform/"},
      {"host/options.cpp", "#include <demos/scaler.h>", "host/ may include only"},
      {"platform/vga.cpp", "#include <host/frames.h>", "platform/ may include only platform/"},
      // Every extension a C or C++ source or header has, in any case.
      {"demos/planted.hpp", "#include \"host/launcher.h\"", "demos/ may include only"},
      {"MCGA/planted.cc", "#include \"host/frames.h\"", "MCGA/ may include only"},
      {"platform/planted.HXX", "#include \"MCGA/MCGA.h\"", "platform/ may include only"},
      {"examples/planted.ipp", "#include <host/backend.h>", "examples/ may include only"},
      // A header whose name only the preprocessor knows cannot be checked.
      {"demos/title.cpp", "#include SCALER_PLANTED_HEADER", "through a macro"},
      {"host/frames.cpp", "# include PLANTED(frames)", "through a macro"},
      // A folder's own headers are its own, but for the ones it shows.
      {"host/window/window_presenter.cpp",
       "#include \"host/png/png_writer.h\"\n"
       "#include \"host/record/capture.h\"\n#include \"host/record/gif_lzw.h\"",
       "a header private to host/record/"},
      {"host/launcher.h", "#include \"host/terminal/tty.h\"", "private to host/terminal/"},
      {"main/program_main.cpp", "#include <host/window/window_x11.h>", "private to host/window/"},
      // The picture tool sits above the host; the conversion it shares
      // with the programs below it.
      {"tools/convert/planted.cpp", "#include \"host/options.h\"",
       "tools/convert/ may include only tools/convert/"},
      {"tools/pcxtool.cpp", "#include \"demos/scaler.h\"", "tools/ may include only"},
  };
  // One file each, so that every one is reported on its own.
  TempDir root;
  Copy(root.path());
  for (const Case& c : cases) Plant(root.path() / c.file, c.planted);
  const auto r = RunCommand({"/bin/bash", kCheck, root.path().string()});
  EXPECT_EQ(r.exit_code, 1);
  for (const Case& c : cases) {
    // The planted line that breaks the rule is the last of those planted.
    const std::string planted(c.planted);
    const auto lines = std::count(planted.begin(), planted.end(), '\n') + 1;
    const size_t at = r.err.find(std::string(c.file) + ":" + std::to_string(lines) + ": ");
    ASSERT_NE(at, std::string::npos) << c.planted << " not reported in\n" << r.err;
    const std::string line = r.err.substr(at, r.err.find('\n', at) - at);
    EXPECT_NE(line.find(c.rule), std::string::npos) << line;
  }
  EXPECT_NE(r.err.find(std::to_string(std::size(cases)) + " include(s)"), std::string::npos)
      << r.err;
}

}  // namespace
