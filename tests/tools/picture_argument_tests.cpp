// A picture named on a program's command line: shown as if installed, a PNG
// converted as pcxtool converts it, the picture libraries loaded only then,
// and a picture that cannot be used refused before anything is shown.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/images.h"
#include "tests/support/run_program.h"

namespace {

namespace fs = std::filesystem;
using testing_support::RunCommand;
using testing_support::RunResult;
using testing_support::TempDir;

const std::string kBin = SCALER_BIN_DIR;

struct Program {
  const char* name;
  const char* picture;  // on drive C:
  const char* keys;
};
constexpr Program kStretch1{"stretch1", "zips/gen3.pcx", "enter enter enter enter enter"};
constexpr Program kStretch3{"stretch3", "qwork/vornix1.pcx", "enter +40 space +20 space"};

// A run headless into `capture`; `env` before the program (VAR=VALUE).
RunResult RunHeadless(const Program& p, std::vector<std::string> args, const fs::path& capture,
                      std::vector<std::string> env = {}) {
  std::vector<std::string> argv = {"/usr/bin/env"};
  argv.insert(argv.end(), env.begin(), env.end());
  argv.insert(argv.end(), {kBin + "/" + p.name, "--video", "headless", "--keys", p.keys,
                           "--capture", capture.string()});
  argv.insert(argv.end(), args.begin(), args.end());
  RunResult run = RunCommand(argv);
  run.capture = capture;
  run.frames = testing_support::ReadFrames(capture);
  return run;
}

// frames.tsv and every frame file, byte for byte.
void ExpectSameFrames(const RunResult& a, const RunResult& b) {
  ASSERT_GT(a.frames.size(), 2u);
  ASSERT_EQ(testing_support::ReadFile(a.capture / "frames.tsv"),
            testing_support::ReadFile(b.capture / "frames.tsv"));
  for (const auto& row : a.frames)
    EXPECT_EQ(testing_support::ReadBytes(a.capture / row.file),
              testing_support::ReadBytes(b.capture / row.file))
        << row.file;
}

// 320x200 RGBA with a few flat areas and a gradient.
std::vector<uint8_t> Photo() {
  std::vector<uint8_t> rgba(320 * 200 * 4);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      uint8_t* p = &rgba[static_cast<size_t>((y * 320 + x) * 4)];
      p[0] = static_cast<uint8_t>(x * 255 / 319);
      p[1] = static_cast<uint8_t>((x / 40 + y / 25) % 2 ? 200 : 30);
      p[2] = static_cast<uint8_t>(y * 255 / 199);
      p[3] = 255;
    }
  return rgba;
}

TEST(PictureArgument, ShowsThePictureAsIfItWereInstalled) {
  TempDir dir;
  testing_support::WriteBytes(dir / "pic.pcx",
                              testing_support::EncodePcx(testing_support::TestPicture()));
  testing_support::WritePng(dir / "pic.png", 320, 200, Photo());
  testing_support::WriteBytes(dir / "notes.txt", {'n', 'o', 't', ' ', 'a', ' ', 'P', 'C', 'X'});
  const struct {
    const Program& program;
    const char* file;
    bool convert;  // installed with pcxtool install, as a user would
  } cases[] = {
      {kStretch1, "pic.pcx", false},
      {kStretch1, "pic.png", true},
      {kStretch3, "pic.png", true},
      // Not an image: the program's own loader judges it, as if installed.
      {kStretch1, "notes.txt", false},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.program.name) + " " + c.file);
    const fs::path drive = dir / ("drive" + std::to_string(n));
    fs::create_directories(drive);
    if (c.convert) {
      const RunResult installed = RunCommand({PCXTOOL, "install", (dir / c.file).string(),
                                              c.program.name, "--drive", "C=" + drive.string()});
      ASSERT_EQ(installed.exit_code, 0) << installed.err;
    } else {
      testing_support::WriteBytes(drive / c.program.picture,
                                  testing_support::ReadBytes(dir / c.file));
    }
    const fs::path empty = dir / "empty";
    fs::create_directories(empty);
    const RunResult given =
        RunHeadless(c.program, {"--drive", "C=" + empty.string(), (dir / c.file).string()},
                    dir / ("given" + std::to_string(n)));
    const RunResult installed = RunHeadless(c.program, {"--drive", "C=" + drive.string()},
                                            dir / ("installed" + std::to_string(n)));
    EXPECT_EQ(given.exit_code, installed.exit_code) << given.err;
    EXPECT_EQ(given.out, installed.out);
    if (given.frames.size() > 2) ExpectSameFrames(given, installed);
    ++n;
  }
}

// Names of the libraries the dynamic loader loaded for a run.
std::string LoadedLibraries(const std::vector<std::string>& args, const fs::path& capture) {
  return RunHeadless(kStretch1, args, capture, {"LD_DEBUG=files"}).err;
}

TEST(PictureArgument, ThePictureLibrariesLoadOnlyForAnImage) {
  TempDir dir;
  testing_support::WriteBytes(dir / "pic.pcx",
                              testing_support::EncodePcx(testing_support::TestPicture()));
  testing_support::WritePng(dir / "pic.png", 320, 200, Photo());
  const std::string pcx = LoadedLibraries({(dir / "pic.pcx").string()}, dir / "a");
  const std::string png = LoadedLibraries({(dir / "pic.png").string()}, dir / "b");
  for (const char* library : {"libscaler-picture.so", "libimagequant", "libjpeg"}) {
    EXPECT_EQ(pcx.find(library), std::string::npos) << library;
    EXPECT_NE(png.find(library), std::string::npos) << library;
  }
}

TEST(PictureArgument, APictureThatCannotBeUsedEndsTheRunBeforeItStarts) {
  TempDir dir;
  testing_support::WriteBytes(dir / "cut.png", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0});
  fs::create_directories(dir / "folder.pcx");
  ASSERT_EQ(::mkfifo((dir / "fifo.pcx").c_str(), 0600), 0);
  testing_support::WriteBytes(dir / "-dash.pcx",
                              testing_support::EncodePcx(testing_support::TestPicture()));
  const struct {
    std::vector<std::string> args;
    int exit_code;
    std::string message;  // on standard error
  } cases[] = {
      {{(dir / "missing.png").string()}, 66, "No such file or directory"},
      {{(dir / "folder.pcx").string()}, 66, "Is a directory"},
      {{(dir / "fifo.pcx").string()}, 66, "not a regular file"},
      {{(dir / "cut.png").string()}, 66, "cannot convert '" + (dir / "cut.png").string() + "'"},
      {{"a.pcx", "b.pcx"}, 64, "one PICTURE only"},
      {{"--", "-dash.pcx"}, 0, ""},  // after --, a name that starts with a dash
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    std::vector<std::string> argv = {"/usr/bin/timeout",
                                     "-k",
                                     "5",
                                     "30",
                                     kBin + "/stretch1",
                                     "--video",
                                     "headless",
                                     "--keys",
                                     "enter enter enter enter enter"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    // In the folder, so that "-dash.pcx" is found where it is.
    std::vector<std::string> in_dir = {"/bin/sh", "-c", "cd \"$0\" && exec \"$@\"",
                                       dir.path().string()};
    in_dir.insert(in_dir.end(), argv.begin(), argv.end());
    const RunResult r = RunCommand(in_dir);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    if (c.exit_code != 0) {
      EXPECT_TRUE(r.out.empty()) << "nothing is shown: " << r.out;
      EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
  }
}

}  // namespace
