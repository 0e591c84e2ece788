// scaler-frames against the example's own run: the expected file it writes
// holds for that run, and each kind of difference (exit code, frame count,
// clock, mode, digest, picture, text, a missing frame) fails it, naming
// what differs; an expected file it cannot read is a usage error. Text
// frames are compared with their colours: the console probe's screen in
// two colours has two digests.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "devel/frame_check.h"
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
// as a PICTURE the programs cannot (66), a lost output as theirs (74).
TEST(ScalerFramesUsage, EndsWithTheCodesOfEveryTool) {
  const std::string frames = (kBin / "scaler-frames").string();
  const struct {
    std::vector<std::string> argv;
    int code;
    const char* says;
  } cases[] = {
      {{frames, "--bogus", "plasma"}, 64, "unknown option '--bogus'"},
      {{frames, "--print"}, 64, "no program given"},
      {{frames, "--timeout", "soon", "--print", "plasma"}, 64, "bad value 'soon' for --timeout"},
      {{frames, "--timeout=0", "--print", "plasma"}, 64, "bad value '0' for --timeout"},
      {{frames, "--print=yes", "plasma"}, 64, "option '--print' takes no value"},
      {{frames, "--keys"}, 64, "option '--keys' needs a value"},
      {{frames, "--keys", "k.txt", "plasma"}, 64, "give --expect FILE or --print"},
      {{frames, "--keys", "/nonexistent/keys.txt", "--print", "plasma"},
       66,
       "cannot read the key script '/nonexistent/keys.txt': No such file or directory"},
      {{frames, "--keys", "/", "--print", "plasma"},
       66,
       "cannot read the key script '/': Is a directory"},
  };
  for (const auto& c : cases) {
    const RunResult run = RunCommand(c.argv);
    EXPECT_EQ(run.exit_code, c.code) << c.argv[1] << ": " << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    // A usage error as every program's: the message, then the hint.
    if (c.code == 64) {
      EXPECT_TRUE(run.err.ends_with("\nTry 'scaler-frames --help'.\n")) << run.err;
    }
  }
  // Every argument after PROGRAM is the program's, options of scaler-frames'
  // own names too: here the program refuses them.
  const RunResult passed = RunCommand({frames, "--keys=" + kKeys.string(), "--print", "--",
                                       (kBin / "plasma").string(), "--print", "--fps", "x"});
  EXPECT_EQ(passed.exit_code, 0) << passed.err;
  EXPECT_EQ(passed.out.rfind("exit 64\n", 0), 0u) << passed.out;
  EXPECT_NE(passed.err.find("unknown option '--print'"), std::string::npos) << passed.err;
  // What --print writes, lost in a full device: 74, as the programs' outputs.
  const RunResult full =
      RunCommand({"/bin/sh", "-c", "exec \"$@\" >/dev/full", "sh", frames, "--keys", kKeys.string(),
                  "--print", (kBin / "plasma").string()});
  EXPECT_EQ(full.exit_code, 74) << full.err;
  EXPECT_NE(full.err.find("scaler-frames: cannot write standard output: No space left on device"),
            std::string::npos)
      << full.err;
}

// The probe's screen: "c" draws it yellow on blue, another key in the
// start-up grey on black, the same characters.
RunResult Probe(const fs::path& dir, const std::string& first_key) {
  std::ofstream(dir / "keys.txt") << first_key << " enter\n";
  return RunCommand({(kBin / "scaler-frames").string(), "--keys", (dir / "keys.txt").string(),
                     "--print", "--capture", (dir / "run").string(),
                     (kBin / "console_probe").string()});
}

std::vector<std::string> Rows(const std::string& text) {
  std::vector<std::string> rows;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) rows.push_back(line);
  return rows;
}

TEST(ConsoleProbe, TextStandsWherePlacedInItsColoursAndTheHostGetsItsLines) {
  TempDir dir;
  const RunResult run = Probe(dir.path(), "c");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const std::vector<std::string> text = Rows(ReadFile(dir / "run" / "00002.txt"));
  const std::vector<std::string> colours = Rows(ReadFile(dir / "run" / "00002.attr"));
  ASSERT_EQ(text.size(), 25u);
  ASSERT_EQ(colours.size(), 25u);
  EXPECT_EQ(text[0], "at 7,25");  // WhereX, WhereY after "bottom" on row 25
  EXPECT_EQ(text[1], "red");
  EXPECT_EQ(text[11], std::string(29, ' ') + "Placed here");
  EXPECT_EQ(text[24], "bottom");
  // The attribute of every cell, two hex digits: LightRed on Blue for
  // "red", yellow on blue everywhere else (ClrScr took the colours).
  const auto cell = [&](int row, int col) { return colours[row].substr(col * 2, 2); };
  EXPECT_EQ(cell(1, 0), "1C");
  EXPECT_EQ(cell(1, 2), "1C");
  EXPECT_EQ(cell(1, 3), "1E");
  for (const auto& [row, col] : {std::pair{0, 0}, {11, 29}, {11, 79}, {24, 0}, {24, 79}})
    EXPECT_EQ(cell(row, col), "1E") << row << "," << col;
  // Standard error holds the program's console lines: each as the cursor
  // left it, the last at the end.
  EXPECT_NE(run.err.find("Placed here\nbottom\nat 7,25\nred\n"), std::string::npos) << run.err;
}

TEST(ConsoleProbe, TwoColoursOfTheSameTextHaveTwoDigests) {
  TempDir plain, coloured;
  const RunResult p = Probe(plain.path(), "p"), c = Probe(coloured.path(), "c");
  ASSERT_EQ(p.exit_code, 0) << p.err;
  ASSERT_EQ(c.exit_code, 0) << c.err;
  EXPECT_EQ(ReadFile(plain / "run" / "00002.txt"), ReadFile(coloured / "run" / "00002.txt"));
  const std::vector<std::string> pl = Rows(p.out), co = Rows(c.out);
  ASSERT_EQ(pl.size(), co.size());
  ASSERT_GE(pl.size(), 4u);  // exit, frames, the blank start, the screen
  EXPECT_EQ(pl[2], co[2]);   // the blank screen before the key
  EXPECT_NE(pl[3], co[3]);
}

// Digests of text frames as files: plain colours (or none beside the
// text) keep the digest of the characters alone; any other colour of any
// cell, even of a blank, changes it; a text file expected is compared
// with its colours too.
TEST(FrameDigests, TextFramesCountTheirColours) {
  TempDir dir;
  const std::string text = "Hello\n" + std::string(24, '\n');
  const auto colours = [](int cell, const char* attribute) {
    std::string all;
    for (int row = 0; row < 25; ++row) {
      std::string line;
      for (int col = 0; col < 80; ++col) line += row * 80 + col == cell ? attribute : "07";
      all += line + "\n";
    }
    return all;
  };
  struct Frame {
    const char* name;
    const char* attr;  // null: no .attr beside it
    int cell;
  };
  const Frame frames[] = {{"none", nullptr, 0},
                          {"plain", "07", 0},
                          {"yellow-h", "0E", 0},
                          {"blue-blank", "17", 5},
                          {"blue-corner", "17", 1999}};
  std::vector<std::string> digests;
  for (const Frame& f : frames) {
    std::ofstream(dir / (std::string(f.name) + ".txt")) << text;
    if (f.attr) std::ofstream(dir / (std::string(f.name) + ".attr")) << colours(f.cell, f.attr);
    digests.push_back(frame_check::FrameDigest(dir / (std::string(f.name) + ".txt")));
  }
  EXPECT_EQ(digests[0], digests[1]) << "plain colours leave the digest as it was";
  for (size_t i = 2; i < digests.size(); ++i)
    for (size_t j = 0; j < i; ++j) EXPECT_NE(digests[i], digests[j]) << frames[i].name;

  frame_check::Expectations expected;
  expected.frames.push_back({1, 0, "3", "plain.txt"});
  for (const char* name : {"none", "plain", "yellow-h"}) {
    const std::vector<std::string> differences = frame_check::Compare(
        expected, 0, {{1, 0, "3", dir / (std::string(name) + ".txt")}}, dir.path());
    if (std::string(name) == "yellow-h") {
      ASSERT_EQ(differences.size(), 1u);
      EXPECT_NE(differences[0].find("frame 1: its colours differ from"), std::string::npos)
          << differences[0];
    } else {
      EXPECT_TRUE(differences.empty()) << name << ": " << differences[0];
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryDifference, ScalerFrames, ::testing::ValuesIn(kCases),
                         [](const auto& param_info) { return std::string(param_info.param.what); });

}  // namespace
