// scaler-frames against the example's own run: the expected file it writes
// holds for that run, and each kind of difference (exit code, frame count,
// clock, mode, digest, picture, text, a missing frame) fails it, naming
// what differs; an expected file it cannot read is a usage error.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/run_program.h"

namespace {

namespace fs = std::filesystem;
using namespace testing_support;

const fs::path kBin = SCALER_BIN_DIR;
const fs::path kKeys = fs::path(SCALER_SOURCE_DIR) / "examples" / "keys.txt";

RunResult Check(const fs::path& expect, const fs::path& capture = {}) {
  std::vector<std::string> argv{(kBin / "scaler-frames").string(), "--keys", kKeys.string(),
                                "--expect", expect.string()};
  if (!capture.empty()) argv.insert(argv.end(), {"--capture", capture.string()});
  argv.push_back((kBin / "plasma").string());
  return RunCommand(argv);
}

struct Case {
  const char* what;
  // Turns the expected file of the run (which --print wrote) into the one
  // checked; the pictures of the run lie beside it as frame-N.png/.txt.
  std::string (*edit)(const std::string& described);
  int code;
  const char* says;  // in standard error
};

std::string Replace(const std::string& text, const std::string& pattern, const std::string& by) {
  return std::regex_replace(text, std::regex(pattern), by, std::regex_constants::format_first_only);
}

const Case kCases[] = {
    {"AsDescribed", [](const std::string& d) { return d; }, 0, ""},
    {"PictureAndText",
     [](const std::string& d) {
       return "2 1000 13h frame-2.png\n" +
              Replace(d, "\n1\t0\t3\t[0-9a-f]+", "\n1 0 3 frame-1.txt");
     },
     0, ""},
    {"ExitCode", [](const std::string& d) { return Replace(d, "exit 0", "exit 124"); }, 1,
     "exit code 0, expected 124"},
    {"FrameCount", [](const std::string& d) { return Replace(d, "frames ", "frames 1"); }, 1,
     "frames, expected 1"},
    {"Clock", [](const std::string& d) { return Replace(d, "\n2\t1000\t", "\n2\t1001\t"); }, 1,
     "frame 2: at 1000 ms, expected 1001 ms"},
    {"Mode", [](const std::string& d) { return Replace(d, "\n2\t1000\t13h", "\n2\t1000\t3"); }, 1,
     "frame 2: mode 13h, expected 3"},
    {"OneDigitOff",
     [](const std::string& d) {
       return Replace(d, "\n(3\t[0-9]+\t13h\t)[0-9a-f]{16}", "\n$1ffffffffffffffff");
     },
     1, "frame 3: digest"},
    // The turned palette over the same pixels.
    {"AnotherPalette", [](const std::string&) { return std::string("3 1500 13h frame-2.png\n"); },
     1, "frame 3: its palette differs from"},
    {"PictureForText", [](const std::string&) { return std::string("1 0 3 frame-2.png\n"); }, 1,
     "another kind of frame"},
    {"Missing", [](const std::string&) { return std::string("99 0 3 0000000000000000\n"); }, 1,
     "frame 99: not recorded"},
    {"Unreadable", [](const std::string&) { return std::string("frame two\n"); }, 66,
     "line 1: expected"},
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.what;
}

class ScalerFrames : public ::testing::TestWithParam<Case> {};

TEST_P(ScalerFrames, ChecksARun) {
  const Case& c = GetParam();
  TempDir dir;
  const RunResult described =
      RunCommand({(kBin / "scaler-frames").string(), "--keys", kKeys.string(), "--print",
                  "--capture", (dir / "run").string(), (kBin / "plasma").string()});
  ASSERT_EQ(described.exit_code, 0) << described.err;
  fs::copy_file(dir / "run" / "00001.txt", dir / "frame-1.txt");
  fs::copy_file(dir / "run" / "00002.png", dir / "frame-2.png");
  std::ofstream(dir / "expect.txt") << c.edit(described.out);
  const RunResult run = Check(dir / "expect.txt");
  EXPECT_EQ(run.exit_code, c.code) << run.err;
  EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
}

// Words it cannot take end as every tool's do (64), an input it cannot read
// as a PICTURE the programs cannot (66).
TEST(ScalerFramesUsage, EndsWithTheCodesOfEveryTool) {
  const std::string frames = (kBin / "scaler-frames").string();
  const struct {
    std::vector<std::string> argv;
    int code;
    const char* says;
  } cases[] = {
      {{frames, "--bogus", "plasma"}, 64, "unknown option '--bogus'"},
      {{frames, "--print"}, 64, "no program given"},
      {{frames, "--timeout", "soon", "--print", "plasma"}, 64, "bad --timeout"},
      {{frames, "--keys", "/nonexistent/keys.txt", "--print", "plasma"},
       66,
       "cannot read the key script"},
  };
  for (const auto& c : cases) {
    const RunResult run = RunCommand(c.argv);
    EXPECT_EQ(run.exit_code, c.code) << c.argv[1] << ": " << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
  }
}

INSTANTIATE_TEST_SUITE_P(EveryDifference, ScalerFrames, ::testing::ValuesIn(kCases),
                         [](const auto& param_info) { return std::string(param_info.param.what); });

}  // namespace
