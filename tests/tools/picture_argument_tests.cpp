// A picture named on a program's command line: shown as if installed, a PNG
// converted as pcxtool converts it, the picture libraries loaded only then,
// and a picture that cannot be used refused before anything is shown.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

// Runs the built programs as child processes and judges them from outside, by exit code, output,
// captured frames and loaded libraries. A test writes its pictures into its own temporary folder,
// starts a program on the headless video with scripted keys, and reads back what the run left in
// its capture folder. Two helpers start such runs: one hands back the whole result for comparing
// runs, the other just the decoded mode 13h frames for checking colours at chosen points. The
// signal test spawns its child itself, because it has to act while the program is still running.
extern char** environ;

#include "tests/fuzz/jpeg_bombs.h"
#include "tests/support/images.h"
#include "tests/support/run_program.h"
#include "tests/tools/encoders.h"

namespace {

namespace fs = std::filesystem;
using testing_support::RunCommand;
using testing_support::RunResult;
using testing_support::TempDir;

// A std::string rather than a literal, so that the tests can append a program's name with +.
const std::string kBin = SCALER_BIN_DIR;

// What a run needs to know of one program. The picture path is relative to the root of the drive
// folder, so a test can install a PCX by writing it there.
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
  // env sets the variables for the program alone, so they reach neither the test nor env's own
  // start. With no variables it simply runs the program.
  std::vector<std::string> argv = {"/usr/bin/env"};
  argv.insert(argv.end(), env.begin(), env.end());
  argv.insert(argv.end(), {kBin + "/" + p.name, "--video", "headless", "--keys", p.keys,
                           "--capture", capture.string()});
  // The caller's arguments go last, so a picture's name follows all the fixed options.
  argv.insert(argv.end(), args.begin(), args.end());
  RunResult run = RunCommand(argv);
  run.capture = capture;
  run.frames = testing_support::ReadFrames(capture);
  return run;
}

// frames.tsv and every frame file, byte for byte.
void ExpectSameFrames(const RunResult& a, const RunResult& b) {
  ASSERT_GT(a.frames.size(), 2u);
  // Equal tables mean that both runs list the same files, which lets the loop look up a's file
  // names in b's folder too. A difference here leaves this helper but not the calling test.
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
      // Four bytes a pixel, row after row: (5, 1) starts at byte (320 + 5) * 4 = 1300.
      uint8_t* p = &rgba[static_cast<size_t>((y * 320 + x) * 4)];
      // Spreads the width over the full byte range: x = 0 gives 0, 160 gives 127 and 319 gives
      // 255.
      p[0] = static_cast<uint8_t>(x * 255 / 319);
      // A chequerboard of 8 by 8 blocks, each 40 wide and 25 high. At (0, 0) the sum is 0 and
      // gives 30; at (40, 0) it is 1 and gives 200.
      p[1] = static_cast<uint8_t>((x / 40 + y / 25) % 2 ? 200 : 30);
      p[2] = static_cast<uint8_t>(y * 255 / 199);
      p[3] = 255;
    }
  return rgba;
}

// Each case runs the program twice, once with the picture as an argument and once with it
// installed on drive C, and expects the same result from both.
TEST(PictureArgument, ShowsThePictureAsIfItWereInstalled) {
  TempDir dir;
  testing_support::WriteBytes(dir / "pic.pcx",
                              testing_support::EncodePcx(testing_support::TestPicture()));
  testing_support::WritePng(dir / "pic.png", 320, 200, Photo());
  const struct {
    const Program& program;
    const char* file;
    bool convert;  // installed with pcxtool install, as a user would
  } cases[] = {
      {kStretch1, "pic.pcx", false},
      {kStretch1, "pic.png", true},
      {kStretch3, "pic.png", true},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.program.name) + " " + c.file);
    // Each case has a drive of its own: the first two install for the same program, and one must
    // not find the other's picture.
    const fs::path drive = dir / ("drive" + std::to_string(n));
    fs::create_directories(drive);
    if (c.convert) {
      // The argument run gets the PNG itself, so equal frames also show that the program converts
      // it just as the tool does.
      const RunResult installed = RunCommand({PCXTOOL, "install", (dir / c.file).string(),
                                              c.program.name, "--drive", "C=" + drive.string()});
      ASSERT_EQ(installed.exit_code, 0) << installed.err;
    } else {
      testing_support::WriteBytes(drive / c.program.picture,
                                  testing_support::ReadBytes(dir / c.file));
    }
    // The argument run gets a drive C with nothing on it, so the picture it shows cannot be an
    // installed one.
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
  // With LD_DEBUG=files the loader reports each object it loads on standard error, so that text is
  // the list to search.
  return RunHeadless(kStretch1, args, capture, {"LD_DEBUG=files"}).err;
}

// The PNG run is the control for the PCX run: it shows that these names do turn up in the loader's
// report when the libraries are loaded, so their absence means something.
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
  // The eight bytes of the PNG signature and one more: enough to be recognised as a PNG, too short
  // to hold its header.
  testing_support::WriteBytes(dir / "cut.png", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0});
  fs::create_directories(dir / "folder.pcx");
  // Opening a FIFO to read normally waits for a writer, and none ever comes here, so a program
  // that simply opened it would hang.
  ASSERT_EQ(::mkfifo((dir / "fifo.pcx").c_str(), 0600), 0);
  testing_support::WriteBytes(dir / "-dash.pcx",
                              testing_support::EncodePcx(testing_support::TestPicture()));
  // Files that are no picture the programs take, whatever their names say.
  testing_support::WriteBytes(dir / "photo.bmp", {'B', 'M', 0x36, 0x10, 0, 0, 0, 0, 0, 0, 0x36});
  testing_support::WriteBytes(dir / "photo.webp", {0x13, 0x9a, 0x02, 0xf0, 0x55, 0x00, 0x81});
  std::vector<uint8_t> planes = testing_support::EncodePcx(testing_support::TestPicture());
  // Byte 3 of a PCX header holds the bits per pixel. The rest of the file stays a valid picture,
  // so this field alone has to cause the refusal.
  planes[3] = 4;  // a 16-colour PCX's header
  testing_support::WriteBytes(dir / "planes.pcx", planes);
  testing_support::WriteBytes(dir / "bomb.jpg",
                              fuzz::ProgressiveBomb(fuzz::BombColours::kCmyk, 10000, 10000, 1000));
  const struct {
    std::vector<std::string> args;
    // 66 and 64 are the sysexits codes for input that cannot be used and for a wrong command line.
    int exit_code;
    std::string message;  // on standard error
  } cases[] = {
      {{(dir / "missing.png").string()}, 66, "No such file or directory"},
      {{(dir / "folder.pcx").string()}, 66, "Is a directory"},
      {{(dir / "fifo.pcx").string()}, 66, "not a regular file"},
      // In the conversion's words, thrown inside the picture module.
      {{(dir / "cut.png").string()},
       66,
       "cannot convert '" + (dir / "cut.png").string() +
           "': damaged PNG header (the file ends early)"},
      {{"/etc/passwd"}, 66, "'/etc/passwd' is text, not a PNG, JPEG, GIF, WebP or PCX picture"},
      {{(dir / "photo.bmp").string()}, 66, "is a BMP picture, not a PNG, JPEG, GIF, WebP or PCX"},
      {{(dir / "photo.webp").string()}, 66, "is data of an unknown kind, not a PNG"},
      {{(dir / "planes.pcx").string()}, 66, "is a PCX picture of 4 bits a pixel, not 8"},
      {{(dir / "bomb.jpg").string()}, 66, "scans (at most 500 are taken)"},
      {{"a.pcx", "b.pcx"}, 64, "one PICTURE only"},
      {{"--", "-dash.pcx"}, 0, ""},  // after --, a name that starts with a dash
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    // Stops a hung run after 30 seconds, and kills it 5 seconds later if it is still there.
    // timeout then returns a code that no case expects, so the case fails instead of blocking the
    // suite.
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
    // sh takes the first word after its script as $0, here the folder, and the rest as "$@", so no
    // path needs quoting. Because of exec, the exit code that comes back is that of timeout, which
    // passes on the program's.
    in_dir.insert(in_dir.end(), argv.begin(), argv.end());
    const RunResult r = RunCommand(in_dir);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    if (c.exit_code != 0) {
      EXPECT_TRUE(r.out.empty()) << "nothing is shown: " << r.out;
      // The one-line rule is checked for unusable pictures only; the usage error just has to
      // contain its message.
      if (c.exit_code == 66) {
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << "one line: " << r.err;
      }
      EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
  }
}

// The frames a run of `program` with `picture` captured, in mode 13h.
std::vector<testing_support::IndexedPng> PictureFrames(const Program& program,
                                                       const std::string& keys,
                                                       const fs::path& picture,
                                                       const TempDir& dir) {
  const fs::path empty = dir / "empty";
  fs::create_directories(empty);
  const fs::path capture = dir / "capture";
  // Clears what an earlier call with the same folder left, so that old frames are not counted with
  // the new ones.
  fs::remove_all(capture);
  const RunResult run =
      RunCommand({kBin + "/" + program.name, "--video", "headless", "--keys", keys, "--capture",
                  capture.string(), "--drive", "C=" + empty.string(), picture.string()});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  std::vector<testing_support::IndexedPng> frames;
  // Keeps the mode 13h frames only, which are 320 by 200 with one byte a pixel, as ColourAt
  // assumes.
  for (const auto& row : testing_support::ReadFrames(capture))
    if (row.mode == "13h") frames.push_back(testing_support::ReadIndexedPng(capture / row.file));
  return frames;
}

// The colour the frame shows at (x, y), 8 bits a component.
std::array<int, 3> ColourAt(const testing_support::IndexedPng& frame, int x, int y) {
  // The pixel is a palette index, and each palette entry takes three bytes: index 5 has its red,
  // green and blue at 15, 16 and 17.
  const int index = frame.pixels[static_cast<size_t>(y * 320 + x)];
  return {frame.palette[3 * index], frame.palette[3 * index + 1], frame.palette[3 * index + 2]};
}

std::vector<uint8_t> Halves(int w, int h, std::array<uint8_t, 3> left,
                            std::array<uint8_t, 3> right) {
  std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
      // With an odd width the middle column goes to the right: for w = 5, columns 0 and 1 are left
      // and 2 to 4 are right.
      const auto& c = x < w / 2 ? left : right;
      p[0] = c[0], p[1] = c[1], p[2] = c[2], p[3] = 255;
    }
  return rgba;
}

constexpr std::array<int, 3> kRed{255, 0, 0}, kBlue{0, 0, 255}, kBlack{0, 0, 0};

TEST(PictureArgument, AWebpPhotoIsShownAsItIsOnABlackBackground) {
  TempDir dir;
  // 4:3, so that it fills the screen: red left, blue right.
  testing_support::WriteWebp(dir / "halves.webp", 400, 300,
                             Halves(400, 300, {255, 0, 0}, {0, 0, 255}));
  const auto frames =
      PictureFrames(kStretch1, "enter enter enter enter enter", dir / "halves.webp", dir);
  // Stops the test here on any other count, since frames[1] is read below.
  ASSERT_EQ(frames.size(), 3u);
  // The second halving: the picture at half size in the middle, colour 0 around it.
  EXPECT_EQ(ColourAt(frames[1], 100, 100), kRed);
  // Half of 320x200, centred, covers x 80 to 239 and y 50 to 149. So 100 and 220 lie inside on
  // either side of the middle at 160, while (10, 10) and (300, 190) lie outside.
  EXPECT_EQ(ColourAt(frames[1], 220, 100), kBlue);
  EXPECT_EQ(ColourAt(frames[1], 10, 10), kBlack);
  EXPECT_EQ(ColourAt(frames[1], 300, 190), kBlack);
}

TEST(PictureArgument, ARedPhotosZoomStandsOnBlack) {
  TempDir dir;
  testing_support::WriteJpeg(dir / "red.jpg", 640, 480,
                             [](int, int, uint8_t* p) { p[0] = 255, p[1] = 0, p[2] = 0; });
  const auto frames = PictureFrames(kStretch3, "enter +70 space +30 space", dir / "red.jpg", dir);
  ASSERT_GT(frames.size(), 20u);
  // A frame of the zoom drawn small, after the fade from white: the picture
  // in the middle, the screen cleared around it.
  const auto& small = frames[frames.size() - 1];
  // JPEG is lossy, so the centre only has to be close to red: (250, 4, 3) passes, (236, 0, 0) does
  // not. The corners are background and must be exactly black.
  const auto centre = ColourAt(small, 160, 100);
  EXPECT_GE(centre[0], 240);
  EXPECT_LE(centre[1] + centre[2], 16);
  EXPECT_EQ(ColourAt(small, 0, 0), kBlack);
  EXPECT_EQ(ColourAt(small, 319, 199), kBlack);
}

// SIGTERM while the picture is being converted (a PNG of 100 million pixels
// takes a while): the run ends as any interrupted run, with ^C and 255.
TEST(PictureArgument, ASignalDuringTheConversionEndsTheRunWith255) {
  TempDir dir;
  testing_support::WritePngRows(dir / "huge.png", 10000, 10000, [](int x, int, uint8_t* p) {
    // A grey ramp that starts again every 256 columns, as the cast keeps the low byte: x = 300
    // gives 44.
    p[0] = p[1] = p[2] = static_cast<uint8_t>(x);
  });
  const std::string out = (dir / "out.txt").string(), err = (dir / "err.txt").string();
  std::vector<std::string> argv = {
      kBin + "/stretch1",         "--video", "headless", "--keys", "enter enter enter enter enter",
      (dir / "huge.png").string()};
  std::vector<char*> args;
  // args points into the strings of argv, so argv must stay alive and unchanged until the spawn.
  // The list has to end with a null pointer.
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's output goes to files, so nobody has to drain a pipe while the test polls and
  // waits.
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT, 0600);
  pid_t pid = -1;
  ASSERT_EQ(posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  // Once the picture module is loaded, the conversion has begun.
  const fs::path maps = "/proc/" + std::to_string(pid) + "/maps";
  bool converting = false;
  // Polls every 10 ms, up to 3000 times, so it gives up after about 30 seconds. The child is not
  // reaped before waitpid below, so its pid cannot pass to another process meanwhile.
  for (int i = 0; i < 3000 && !converting; ++i) {
    converting = testing_support::ReadFile(maps).find("libscaler-picture") != std::string::npos;
    if (!converting) ::usleep(10'000);
  }
  // EXPECT rather than ASSERT: even if the module never showed up, the test must go on to signal
  // and reap the child.
  EXPECT_TRUE(converting);
  ::kill(pid, SIGTERM);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  // The program has to catch the signal and exit by itself; under the default action of SIGTERM
  // this would be false.
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 255) << testing_support::ReadFile(err);
  // An exact match, so anything else on standard output, before or after the ^C, fails the test.
  EXPECT_EQ(testing_support::ReadFile(out), "^C\n") << "nothing shown before";
}

}  // namespace
