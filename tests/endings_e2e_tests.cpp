// How the programs end when the picture, the memory or the options fail,
// run as a user runs them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>

#include "scaler/programs.h"
#include "tests/support/images.h"
#include "tests/support/run_program.h"
#include "tests/support/skip.h"

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

using Program = scaler::ListedProgram;  // its name, its picture under drive C:

// The lines of each program's title screen; a program of the list that is
// not here fails the test that needs them.
size_t TitleLines(const Program& p) {
  // The count is of newlines on standard output up to the end of the title, so a title that gains
  // or loses a line needs its number changed here.
  const std::map<std::string, size_t> lines = {{"stretch1", 5}, {"stretch2", 4}, {"stretch3", 6}};
  const auto it = lines.find(p.name);
  EXPECT_NE(it, lines.end()) << p.name << ": how many lines has its title?";
  // EXPECT_NE records the failure and carries on, so an unknown name still gets here and must not
  // dereference the end iterator.
  return it == lines.end() ? 0 : it->second;
}

// The program the single-program cases run.
const Program& Stretch1() {
  for (const Program& p : scaler::kListedPrograms)
    if (std::string(p.name) == "stretch1") return p;
  // A reference has to be returned, so a list without stretch1 stops the whole test binary instead
  // of failing one case.
  std::abort();
}

// Runs a listed program on the given folder as drive C: with a fixed key script, and has its
// frames recorded under `capture`. Options in `extra` go after the common ones, as the heap test
// does with --heap.
RunResult RunWith(const Program& p, const fs::path& drive, const fs::path& capture,
                  std::vector<std::string> extra = {}) {
  std::vector<std::string> args{"--video", "headless",      "--drive", "C=" + drive.string(),
                                "--keys",  "enter +2 enter"};
  args.insert(args.end(), extra.begin(), extra.end());
  return RunProgram(p.name, args, capture);
}

// Text after the last newline is not counted: "a\nb" gives 1.
size_t Lines(const std::string& text) {
  return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

// Each listed program meets each case on a fresh drive, so nothing made for one case is there for
// the next. A failed ASSERT leaves the whole test, and the remaining pairs are then not run.
TEST(Endings, APictureThatCannotBeOpenedSaysPcxNotFound) {
  struct Case {
    const char* what;
    void (*make)(const fs::path& picture);
  };
  // The first two cases share an empty `make`. What tells them apart is the comparison with
  // "missing folder" below, so that text must stay the same in both places.
  const Case cases[] = {
      {"missing", [](const fs::path&) {}},
      {"missing folder", [](const fs::path&) {}},
      {"a folder", [](const fs::path& picture) { fs::create_directories(picture); }},
  };
  for (const Program& p : scaler::kListedPrograms) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(p.name) + ", picture " + c.what);
      TempDir drive, capture;
      if (std::string(c.what) != "missing folder")
        fs::create_directories((drive.path() / p.picture).parent_path());
      // For "a folder" the picture's own path becomes a directory: the name exists, but there is
      // no file to read.
      c.make(drive.path() / p.picture);
      const RunResult run = RunWith(p, drive.path(), capture.path() / "f");
      EXPECT_EQ(run.exit_code, 0) << run.err;
      // This has to be an ASSERT, because frames[1] is indexed next.
      ASSERT_EQ(run.frames.size(), 2u);
      // The captured text screen has 25 rows: the message in the first, then 24 empty ones. Each
      // row ends in a newline, with no trailing blanks.
      EXPECT_EQ(ReadFile(run.capture / run.frames[1].file),
                "PCX Not Found\n" + std::string(24, '\n'));
      // The title plus the message line: for stretch1 that is 5 + 1 = 6 newlines.
      EXPECT_EQ(Lines(run.out), TitleLines(p) + 1);
      EXPECT_TRUE(run.out.ends_with("\nPCX Not Found\n")) << run.out;
      // The host's hint, on standard error alone: where it looked, what helps.
      std::string dos = std::string("C:\\") + p.picture;
      // The list writes its paths with forward slashes, which serve the host path as they are. The
      // DOS name needs backslashes, as in C:\zips\gen3.pcx.
      std::replace(dos.begin(), dos.end(), '/', '\\');
      // All of standard error is compared, so one extra line of output fails too. With --drive
      // given, the hint names a single host path.
      EXPECT_EQ(run.err, std::string(p.name) + ": no picture " + dos + ": looked for '" +
                             (drive.path() / p.picture).string() + "'; 'pcxtool install PICTURE " +
                             p.name + "' installs one, '" + p.name + " PICTURE' shows one\n");
    }
  }
}

// A program copied away from its data finds no shipped drive C: and says
// where it looked for it, and then where it looked for its picture.
TEST(Endings, AProgramAwayFromItsDataSaysWhereItLooked) {
  TempDir dir;
  fs::create_directories(dir / "bin");
  // Only the executable is copied, so there is no share folder next to the new bin folder.
  fs::copy_file(fs::path(SCALER_BIN_DIR) / "stretch1", dir / "bin" / "stretch1");
  // XDG_DATA_HOME points into the temporary folder, so a picture installed by the user who runs
  // the tests cannot be found and change the result. No --drive is given, which makes the program
  // work out its own places.
  const RunResult run = RunCommand({"/usr/bin/env", "XDG_DATA_HOME=" + (dir / "data").string(),
                                    (dir / "bin" / "stretch1").string(), "--video", "headless",
                                    "--keys", "enter +2 enter"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_TRUE(run.out.ends_with("\nPCX Not Found\n")) << run.out;
  // The shipped drive is expected at share/scaler-demos/C, next to the bin folder and not inside
  // it.
  const std::string shipped = (dir / "share" / "scaler-demos" / "C").string();
  // The order matters: the missing drive is reported before the missing picture, and the user's
  // data folder is named before the shipped one.
  EXPECT_EQ(run.err, "stretch1: the shipped drive C: is not at '" + shipped +
                         "', beside this program's folder; give --drive C=DIR\n"
                         "stretch1: no picture C:\\zips\\gen3.pcx: looked for '" +
                         (dir / "data" / "scaler-demos" / "C" / "zips" / "gen3.pcx").string() +
                         "' and '" + shipped +
                         "/zips/gen3.pcx'; 'pcxtool install PICTURE stretch1' installs one, "
                         "'stretch1 PICTURE' shows one\n");
}

TEST(Endings, AnUnreadablePictureSaysPcxNotFound) {
  TempDir drive, capture;
  const fs::path picture = drive.path() / Stretch1().picture;
  WriteBytes(picture, EncodePcx(TestPicture()));
  chmod(picture.c_str(), 0);
  RunResult run;
  // For an ordinary user mode 0 is enough to make opening the file fail.
  if (geteuid() != 0) {
    run = RunWith(Stretch1(), drive.path(), capture.path() / "f");
  } else {
    // Root reads every file: the program runs as nobody, who may enter the
    // drive and write the capture but not read the picture.
    const fs::path setpriv = FindProgram("setpriv");
    if (setpriv.empty()) SCALER_SKIP() << "as root this needs setpriv (util-linux)";
    fs::permissions(drive.path(), fs::perms(0755));
    fs::permissions(capture.path(), fs::perms(0777));
    // The arguments repeat those of RunWith, because here setpriv is the command and the program
    // only its argument, after "--".
    run = RunCommand({setpriv.string(), "--reuid=65534", "--regid=65534", "--clear-groups", "--",
                      (fs::path(SCALER_BIN_DIR) / Stretch1().name).string(), "--video", "headless",
                      "--drive", "C=" + drive.path().string(), "--keys", "enter +2 enter",
                      "--capture", (capture.path() / "f").string()});
    run.frames = ReadFrames(capture.path() / "f");
    // Recorded frames show that the program did start as nobody and could write its capture.
    EXPECT_FALSE(run.frames.empty()) << run.err;
  }
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_TRUE(run.out.ends_with("\nPCX Not Found\n")) << run.out;
}

TEST(Endings, AFileShorterThanItsPaletteIsRunTimeError100) {
  // A palette is 256 colours of 3 bytes, 768 in all, so 767 is the longest file that is still too
  // short.
  for (size_t size : {size_t{0}, size_t{500}, size_t{767}}) {
    SCOPED_TRACE(size);
    TempDir drive, capture;
    WriteBytes(drive.path() / Stretch1().picture, std::vector<uint8_t>(size, 0x41));
    const RunResult run = RunWith(Stretch1(), drive.path(), capture.path() / "f");
    EXPECT_EQ(run.exit_code, 100);
    // The address after "at " is left out of the comparison; the exit code is the error's number.
    EXPECT_NE(run.out.find("\nRuntime error 100 at "), std::string::npos) << run.out;
    // No text mode on this path: the display stays in graphics.
    ASSERT_FALSE(run.frames.empty());
    EXPECT_EQ(run.frames.back().mode, "13h");
  }
}

TEST(Endings, TooSmallAHeapIsRunTimeError203InGraphicsMode) {
  // Too small for the frame buffer, for the texture after it, and for the
  // file copy after both.
  for (const char* heap : {"1000", "64000", "128000"}) {
    SCOPED_TRACE(heap);
    TempDir drive, capture;
    WriteBytes(drive.path() / Stretch1().picture, EncodePcx(TestPicture()));
    // 64000 is 320 * 200, one byte for each pixel of a mode 13h screen, and 128000 is twice that,
    // so each size stops the program one allocation later than the one before.
    const RunResult run = RunWith(Stretch1(), drive.path(), capture.path() / "f", {"--heap", heap});
    EXPECT_EQ(run.exit_code, 203);
    EXPECT_NE(run.out.find("\nRuntime error 203 at "), std::string::npos) << run.out;
    ASSERT_EQ(run.frames.size(), 2u);
    EXPECT_EQ(run.frames.back().mode, "13h");
  }
}

TEST(Endings, UsageErrorsShowNothingAndExit64) {
  struct Case {
    std::vector<std::string> args;
    // The text that standard error must contain. For a bad key script it is the faulty word,
    // "jump", not the option.
    const char* named;
  };
  const Case cases[] = {
      {{"--bogus"}, "--bogus"},           {{"--video", "vga"}, "--video"},
      {{"--keys", "enter jump"}, "jump"}, {{"--fps", "-1"}, "--fps"},
      {{"--heap", "lots"}, "--heap"},     {{"--drive", "C"}, "--drive"},
      {{"--capture"}, "--capture"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.named);
    TempDir capture;
    const RunResult run = RunProgram("stretch1", c.args, {});
    // 64 is EX_USAGE in sysexits.h.
    EXPECT_EQ(run.exit_code, 64);
    EXPECT_TRUE(run.out.empty());
    EXPECT_NE(run.err.find(c.named), std::string::npos) << run.err;
  }
}

TEST(Endings, TheShippedPicturesLoad) {
  for (const Program& p : scaler::kListedPrograms) {
    SCOPED_TRACE(p.name);
    TempDir capture;
    // No --drive is given, so the pictures come from the place the program finds by itself.
    const RunResult run = RunProgram(
        p.name, {"--video", "headless", "--keys", "enter +3 space +3 space +3 space +3 space"},
        capture.path() / "f");
    EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
    // A run that finds no picture ends with two frames, as the first test shows, so a third means
    // that the program got further.
    ASSERT_GE(run.frames.size(), 3u);
    EXPECT_EQ(run.out.find("PCX Not Found"), std::string::npos);
  }
}

TEST(Endings, AScriptThatRunsOutEndsTheRunWith124) {
  TempDir capture;
  const RunResult run =
      RunProgram("stretch1", {"--video", "headless", "--keys", "enter"}, capture.path() / "f");
  // The script holds a single enter, and the program then waits for a key that never comes. The
  // run must end with its own code instead of hanging.
  EXPECT_EQ(run.exit_code, 124);
  EXPECT_EQ(run.err,
            "stretch1: keyboard script ended (the program waits for a key after the last one: add "
            "keys to --keys)\n");
}

}  // namespace
