// --record into video, end to end: the programs recorded headless beside a
// --capture of the same run, read back with ffprobe and decoded by ffmpeg to
// raw RGB. One video frame per captured frame at the capture's clock, the
// picture shown 4:3, the pixels the capture's (mode 13h doubled, text mode
// as the GIF draws it); a recording ended by SIGTERM, streamed into a pipe
// or stopped by a full disk. Skipped where ffprobe or ffmpeg is missing.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "host/record/outputs.h"
#include "tests/support/images.h"
#include "tests/support/run_program.h"
#include "tests/support/skip.h"
#include "tests/window/x11_harness.h"

namespace {

namespace fs = std::filesystem;
using testing_support::FindProgram;
using testing_support::FrameRow;
using testing_support::ReadFile;
using testing_support::RunCommand;
using testing_support::RunProgram;
using testing_support::RunResult;
using testing_support::TempDir;

constexpr int kWidth = 640, kHeight = 400;
constexpr size_t kFrameBytes = size_t{kWidth} * kHeight * 3;

fs::path Bin(const std::string& program) {
  return fs::path(SCALER_BIN_DIR) / program;
}

bool HaveFfmpeg() {
  return !FindProgram("ffprobe").empty() && !FindProgram("ffmpeg").empty();
}

bool HaveVideo() {
  return host::FindOutput("x.mkv") != nullptr;
}

#define SKIP_WITHOUT_VIDEO()                                                     \
  do {                                                                           \
    if (!HaveVideo()) SCALER_SKIP() << "video recordings are not in this build"; \
    if (!HaveFfmpeg()) SCALER_SKIP() << "ffprobe or ffmpeg is not installed";    \
  } while (0)

RunResult Ffprobe(const std::vector<std::string>& args) {
  std::vector<std::string> argv{FindProgram("ffprobe").string(), "-v", "error"};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunCommand(argv);
}

// The first video stream's fields: codec_name, width, display_aspect_ratio...
std::map<std::string, std::string> StreamInfo(const fs::path& file) {
  const RunResult probe = Ffprobe({"-select_streams", "v:0", "-show_entries",
                                   "stream=codec_name,width,height,pix_fmt,display_aspect_ratio",
                                   "-of", "default=noprint_wrappers=1", file.string()});
  std::map<std::string, std::string> info;
  std::istringstream lines(probe.out);
  for (std::string line; std::getline(lines, line);)
    if (const size_t eq = line.find('='); eq != std::string::npos)
      info[line.substr(0, eq)] = line.substr(eq + 1);
  if (!probe.err.empty()) info["error"] = probe.err;
  return info;
}

// "4:3" as a number.
double Ratio(const std::string& text) {
  const size_t colon = text.find(':');
  if (colon == std::string::npos) return 0;
  return std::atof(text.substr(0, colon).c_str()) / std::atof(text.substr(colon + 1).c_str());
}

// The frames' presentation times in ms, in order.
std::vector<double> FrameTimes(const fs::path& file) {
  const RunResult probe = Ffprobe({"-select_streams", "v:0", "-show_entries", "frame=pts_time",
                                   "-of", "csv=p=0", file.string()});
  std::vector<double> times;
  std::istringstream lines(probe.out);
  for (std::string line; std::getline(lines, line);)
    if (!line.empty() && line[0] != ',') times.push_back(std::atof(line.c_str()) * 1000);
  return times;
}

// Every frame decoded to 640x400 RGB into `raw`; ffmpeg's complaints, if any.
std::string Decode(const fs::path& file, const fs::path& raw) {
  return RunCommand({FindProgram("ffmpeg").string(), "-v", "error", "-i", file.string(),
                     "-fps_mode", "passthrough", "-enc_time_base", "1:1000", "-f", "rawvideo",
                     "-pix_fmt", "rgb24", "-y", raw.string()})
      .err;
}

using Rgb = std::vector<uint8_t>;  // 640x400x3

// What a captured mode 13h frame looks like doubled.
Rgb Doubled(const fs::path& png) {
  const testing_support::IndexedPng picture = testing_support::ReadIndexedPng(png);
  Rgb rgb(kFrameBytes);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const uint8_t index = picture.pixels[static_cast<size_t>((y / 2) * 320 + x / 2)];
      for (int c = 0; c < 3; ++c)
        rgb[(static_cast<size_t>(y) * kWidth + x) * 3 + c] = picture.palette[index * 3u + c];
    }
  return rgb;
}

// The GIF's pictures: each image drawn over the ones before, and when it
// starts, in ms.
struct GifPicture {
  uint64_t start_ms;
  Rgb rgb;
};
std::vector<GifPicture> GifPictures(const fs::path& file) {
  int error = 0;
  GifFileType* gif = DGifOpenFileName(file.c_str(), &error);
  if (!gif) return {};
  std::vector<GifPicture> pictures;
  if (DGifSlurp(gif) == GIF_OK && gif->SWidth == kWidth && gif->SHeight == kHeight) {
    Rgb canvas(kFrameBytes, 0);
    uint64_t cs = 0;
    for (int i = 0; i < gif->ImageCount; ++i) {
      const SavedImage& image = gif->SavedImages[i];
      const GifImageDesc& d = image.ImageDesc;
      const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
      for (int y = 0; y < d.Height; ++y)
        for (int x = 0; x < d.Width; ++x) {
          const GifColorType& c = map->Colors[image.RasterBits[y * d.Width + x]];
          uint8_t* to = &canvas[(static_cast<size_t>(d.Top + y) * kWidth + d.Left + x) * 3];
          to[0] = c.Red, to[1] = c.Green, to[2] = c.Blue;
        }
      pictures.push_back({cs * 10, canvas});
      GraphicsControlBlock gcb{};
      DGifSavedExtensionToGCB(gif, i, &gcb);
      cs += static_cast<uint64_t>(gcb.DelayTime);
    }
  }
  DGifCloseFile(gif, &error);
  return pictures;
}

struct Difference {
  int max = 0;
  double mean = 0;
  double far = 0;  // the share of components more than 16 levels off
};
Difference Compare(const Rgb& expected, const uint8_t* got) {
  Difference d;
  uint64_t sum = 0, far = 0;
  for (size_t i = 0; i < kFrameBytes; ++i) {
    const int delta = std::abs(int{expected[i]} - int{got[i]});
    d.max = std::max(d.max, delta);
    sum += static_cast<uint64_t>(delta);
    if (delta > 16) ++far;
  }
  d.mean = static_cast<double>(sum) / kFrameBytes;
  d.far = static_cast<double>(far) / kFrameBytes;
  return d;
}

// ---- Frames, times, aspect and pixels, by format and program. ----

struct FramesCase {
  const char* name;
  const char* extension;
  const char* codec;
  const char* program;
  const char* keys;
  // Every pixel the capture's; else how far the components may differ on
  // average, and the share of them that may be more than 16 levels off.
  bool exact;
  double mean_difference;
  double far_share;
};

void PrintTo(const FramesCase& c, std::ostream* os) {
  *os << c.name;
}

const FramesCase kFramesCases[] = {
    {"MkvStretch2", ".mkv", "ffv1", "stretch2", "enter +300 space", true, 0, 0},
    {"MkvStretch3", ".mkv", "ffv1", "stretch3", "enter +70 space +45 space", true, 0, 0},
    {"Mp4Stretch2", ".mp4", "h264", "stretch2", "enter +300 space", false, 5, 0.05},
    {"Mp4Stretch3", ".mp4", "h264", "stretch3", "enter +70 space +45 space", false, 5, 0.05},
    {"WebmStretch2", ".webm", "vp9", "stretch2", "enter +300 space", false, 8, 0.1},
    {"WebmStretch3", ".webm", "vp9", "stretch3", "enter +70 space +45 space", false, 8, 0.1},
};

class VideoFrames : public testing::TestWithParam<FramesCase> {};

TEST_P(VideoFrames, AreTheCapturesFramesAtTheirTimesShown4To3) {
  SKIP_WITHOUT_VIDEO();
  const FramesCase& c = GetParam();
  TempDir dir;
  const fs::path video = dir / (std::string("run") + c.extension);
  const RunResult run =
      RunProgram(c.program, {"--video", "headless", "--keys", c.keys, "--record", video.string()},
                 dir / "cap");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  ASSERT_FALSE(run.frames.empty());

  const std::map<std::string, std::string> info = StreamInfo(video);
  EXPECT_FALSE(info.contains("error")) << info.at("error");
  EXPECT_EQ(info.at("codec_name"), c.codec);
  EXPECT_EQ(info.at("width"), "640");
  EXPECT_EQ(info.at("height"), "400");
  // WebM keeps the display size in whole pixels: 533x400.
  EXPECT_NEAR(Ratio(info.at("display_aspect_ratio")), 4.0 / 3, 0.001)
      << info.at("display_aspect_ratio");

  const std::vector<double> times = FrameTimes(video);
  ASSERT_EQ(times.size(), run.frames.size());
  for (size_t i = 0; i < times.size(); ++i)
    ASSERT_NEAR(times[i], static_cast<double>(run.frames[i].clock_ms), 1.0) << "frame " << i + 1;

  // Text frames against the GIF's pictures of the same keys, the title held
  // a second so that the GIF keeps it.
  const fs::path gif = dir / "run.gif";
  ASSERT_EQ(RunProgram(c.program,
                       {"--video", "headless", "--keys", std::string("+1000ms ") + c.keys,
                        "--record", gif, "--no-aspect"},
                       {})
                .exit_code,
            0);
  const std::vector<GifPicture> gif_pictures = GifPictures(gif);
  ASSERT_FALSE(gif_pictures.empty());

  const fs::path raw = dir / "run.rgb";
  EXPECT_EQ(Decode(video, raw), "");
  ASSERT_EQ(fs::file_size(raw), kFrameBytes * run.frames.size());
  std::ifstream frames(raw, std::ios::binary);
  Rgb got(kFrameBytes);
  Difference worst;
  for (const FrameRow& row : run.frames) {
    SCOPED_TRACE("frame " + std::to_string(row.number));
    frames.read(reinterpret_cast<char*>(got.data()), static_cast<std::streamsize>(kFrameBytes));
    Difference d;
    if (row.mode == "13h") {
      d = Compare(Doubled(run.capture / row.file), got.data());
      if (c.exact) {
        ASSERT_EQ(d.max, 0);
      }
    } else {
      // The GIF picture closest to it; a lossy format's chroma blurs the
      // glyphs' edges.
      d.mean = 1e9;
      for (const GifPicture& p : gif_pictures) {
        const Difference to = Compare(p.rgb, got.data());
        if (to.mean < d.mean) d = to;
      }
      if (c.exact) {
        ASSERT_EQ(d.max, 0);
      }
    }
    ASSERT_LE(d.mean, c.mean_difference);
    ASSERT_LE(d.far, c.far_share);
    worst.max = std::max(worst.max, d.max);
    worst.mean = std::max(worst.mean, d.mean);
    worst.far = std::max(worst.far, d.far);
  }
  RecordProperty("max_difference", worst.max);
  RecordProperty("mean_difference", std::to_string(worst.mean));
  RecordProperty("far_share", std::to_string(worst.far));
}

INSTANTIATE_TEST_SUITE_P(Formats, VideoFrames, testing::ValuesIn(kFramesCases),
                         [](const auto& param) { return std::string(param.param.name); });

// ---- Aspect, and how each format goes into a pipe. ----

struct FormatCase {
  const char* name;
  const char* extension;
};
const FormatCase kFormats[] = {{"Mkv", ".mkv"}, {"Mp4", ".mp4"}, {"Webm", ".webm"}};

void PrintTo(const FormatCase& c, std::ostream* os) {
  *os << c.name;
}

class VideoFormats : public testing::TestWithParam<FormatCase> {};

const std::vector<std::string> kShort = {"--video", "headless", "--keys",
                                         "enter enter enter enter enter"};

std::vector<std::string> Args(std::vector<std::string> args) {
  args.insert(args.begin(), kShort.begin(), kShort.end());
  return args;
}

// --no-aspect: square pixels, 8:5.
TEST_P(VideoFormats, NoAspectStoresSquarePixels) {
  SKIP_WITHOUT_VIDEO();
  TempDir dir;
  const fs::path video = dir / (std::string("run") + GetParam().extension);
  const RunResult run = RunProgram("stretch1", Args({"--no-aspect", "--record", video}), {});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(StreamInfo(video)["display_aspect_ratio"], "8:5");
}

// Into a pipe (standard output), written as it goes: the reader gets a
// whole file with every frame, and the console's lines go to standard error.
TEST_P(VideoFormats, StreamIntoAPipeWhole) {
  SKIP_WITHOUT_VIDEO();
  TempDir dir;
  const fs::path video = dir / (std::string("piped") + GetParam().extension);
  std::string command = Bin("stretch1").string();
  const std::string format = std::string(GetParam().extension).substr(1) + ":/dev/stdout";
  for (const std::string& a : Args({"--capture", (dir / "cap").string(), "--record", format}))
    command += " '" + a + "'";
  command += " | cat > '" + video.string() + "'";
  const RunResult run = RunCommand({"/bin/sh", "-c", command});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(Ffprobe({video.string()}).err, "");
  EXPECT_EQ(FrameTimes(video).size(), testing_support::ReadFrames(dir / "cap").size());
  EXPECT_EQ(Decode(video, dir / "raw"), "");
}

// Read at a reader's default rate (ffmpeg without passthrough rounds frames
// to the stream's rate), every format decodes without a message, from a
// file and from a pipe; in the file the decoding times rise and every
// packet has its duration. stretch2's frames stand one refresh each.
TEST_P(VideoFormats, DecodesAtTheDefaultRateWithoutAMessage) {
  SKIP_WITHOUT_VIDEO();
  TempDir dir;
  const std::string extension = GetParam().extension;
  const fs::path file = dir / ("run" + extension);
  const fs::path piped = dir / ("piped" + extension);
  std::string command = Bin("stretch2").string() + " --video headless --keys 'enter +150 space'";
  const RunResult run = RunCommand(
      {"/bin/sh", "-c",
       command + " --record '" + file.string() + "' && " + command + " --record " +
           extension.substr(1) + ":/dev/stdout 2>/dev/null | cat > '" + piped.string() + "'"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  for (const fs::path& video : {file, piped}) {
    SCOPED_TRACE(video.filename().string());
    EXPECT_EQ(RunCommand({FindProgram("ffmpeg").string(), "-v", "error", "-i", video.string(), "-f",
                          "null", "-"})
                  .err,
              "");
  }
  const RunResult packets = Ffprobe({"-select_streams", "v", "-show_entries", "packet=dts,duration",
                                     "-of", "csv=p=0", file.string()});
  std::istringstream lines(packets.out);
  long long last = LLONG_MIN;
  int count = 0;
  for (std::string line; std::getline(lines, line); ++count) {
    SCOPED_TRACE("packet " + std::to_string(count) + ": " + line);
    const size_t comma = line.find(',');
    ASSERT_NE(comma, std::string::npos);
    const long long dts = std::stoll(line.substr(0, comma));
    EXPECT_GT(dts, last);
    last = dts;
    EXPECT_GT(std::stoll(line.substr(comma + 1)), 0);
  }
  EXPECT_GT(count, 100);
}

// SIGTERM while recording: "^C", 255, and a file that reads whole.
TEST_P(VideoFormats, SigtermLeavesAWholeFile) {
  SKIP_WITHOUT_VIDEO();
  TempDir out, io;
  const fs::path video = out / (std::string("run") + GetParam().extension);
  const pid_t pid =
      window_testing::Spawn({Bin("stretch2").string(), "--video", "headless", "--keys",
                             "enter +100000000ms space", "--record", video.string()},
                            {}, io.path(), io / "out", io / "err");
  // Once the temporary holds a few frames.
  const auto grown = [&] {
    for (const auto& entry : fs::directory_iterator(out.path()))
      if (entry.file_size() > 200000) return true;
    return false;
  };
  for (int i = 0; i < 2000 && !grown(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  kill(pid, SIGTERM);
  const std::optional<int> code = window_testing::WaitExit(pid, std::chrono::seconds(20));
  if (!code) kill(pid, SIGKILL), waitpid(pid, nullptr, 0);
  ASSERT_TRUE(code) << "still running 20 s after SIGTERM";
  EXPECT_EQ(*code, 255) << ReadFile(io / "err");
  EXPECT_NE(ReadFile(io / "out").find("^C\n"), std::string::npos);
  EXPECT_EQ(out.List(), std::vector<std::string>{video.filename().string()});
  EXPECT_EQ(Ffprobe({video.string()}).err, "");
  EXPECT_GT(FrameTimes(video).size(), 1u);
  EXPECT_EQ(Decode(video, io / "raw"), "");
}

INSTANTIATE_TEST_SUITE_P(Formats, VideoFormats, testing::ValuesIn(kFormats),
                         [](const auto& param) { return std::string(param.param.name); });

// ---- A full disk: 74, and nothing left under the name. ----

// On a small tmpfs of its own (a mount namespace of its own, as root), every
// format of the output table runs out of space: exit code 74, the system's
// reason, and the folder as empty as it was.
TEST(FullDisk, EndsWith74AndLeavesNoFile) {
  if (::geteuid() != 0) SCALER_SKIP() << "mounting a small file system needs root";
  const fs::path unshare = FindProgram("unshare");
  if (unshare.empty()) SCALER_SKIP() << "unshare is not installed";
  if (RunCommand({unshare.string(), "-m", "/bin/sh", "-c", "mount -t tmpfs -o size=64k tmpfs /mnt"})
          .exit_code != 0)
    SCALER_SKIP() << "cannot mount a tmpfs here";
  for (const host::OutputRow& row : host::OutputTable()) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    const fs::path mount = dir / "small";
    fs::create_directory(mount);
    const std::string extensions = row.extensions;
    const fs::path file = mount / ("run" + extensions.substr(0, extensions.find(' ')));
    // stretch2 fills 256 KiB in any format within 1000 frames.
    const std::string command =
        "mount -t tmpfs -o size=256k tmpfs '" + mount.string() + "' || exit 99; '" +
        Bin("stretch2").string() + "' --video headless --keys 'enter +1000 space' --record '" +
        file.string() + "'; code=$?; echo LEFT:; ls -A '" + mount.string() + "'; exit $code";
    const RunResult run = RunCommand({unshare.string(), "-m", "/bin/sh", "-c", command});
    ASSERT_NE(run.exit_code, 99) << run.err;
    EXPECT_EQ(run.exit_code, 74) << run.err;
    EXPECT_NE(run.err.find("No space left on device"), std::string::npos) << run.err;
    // No file, no temporary.
    const size_t left = run.out.find("LEFT:\n");
    ASSERT_NE(left, std::string::npos) << run.out;
    EXPECT_EQ(run.out.substr(left + 6), "") << run.out;
  }
}

// ---- The module. ----

// FFmpeg's libraries are the module's alone: the programs start without
// them, and a GIF needs no module at all.
TEST(VideoModule, OnlyTheModuleLinksFfmpeg) {
  if (!HaveVideo()) SCALER_SKIP() << "video recordings are not in this build";
  const fs::path ldd = FindProgram("ldd");
  if (ldd.empty()) SCALER_SKIP() << "ldd is not installed";
  const fs::path module =
      Bin("stretch1").parent_path().parent_path() / "lib" / "scaler-demos" / "libscaler-video.so";
  ASSERT_TRUE(fs::exists(module));
  const std::string program = RunCommand({ldd, Bin("stretch1").string()}).out;
  for (const char* library : {"libavcodec", "libavformat", "libavutil"})
    EXPECT_EQ(program.find(library), std::string::npos) << program;
  EXPECT_NE(RunCommand({ldd, module.string()}).out.find("libavcodec"), std::string::npos);
}

// The recorder runs inside the module: what it throws reaches the program as
// it was thrown, its message and its exit code, whether the output cannot be
// created (73) or fails as it is written (74).
TEST(VideoModule, ItsErrorsReachTheProgramWithTheirMessageAndCode) {
  if (!HaveVideo()) SCALER_SKIP() << "video recordings are not in this build";
  TempDir dir;
  for (const host::OutputRow& row : host::OutputTable()) {
    if (!row.video) continue;
    SCOPED_TRACE(row.name);
    const std::string extensions = row.extensions;
    const std::string extension = extensions.substr(1, extensions.find(' ') - 1);
    const fs::path missing = dir / "no" / ("run." + extension);
    const struct {
      std::string record;
      int exit_code;
      std::string message;
    } cases[] = {
        {missing.string(), 73,
         "cannot write '" + missing.string() + "': No such file or directory"},
        {extension + ":/dev/full", 74, "cannot write '/dev/full': No space left on device"},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.record);
      if (c.record.ends_with("/dev/full") && !fs::exists("/dev/full")) continue;
      const RunResult run = RunProgram("stretch1", Args({"--record", c.record}), {});
      EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
      EXPECT_NE(run.err.find("stretch1: " + c.message + "\n"), std::string::npos) << run.err;
    }
  }
}

// A copy of the program in a tree of its own without the modules: a GIF is
// recorded as ever, a video is refused in one line naming the module (73).
TEST(VideoModule, AMissingModuleRefusesVideoInOneLine) {
  if (!HaveVideo()) SCALER_SKIP() << "video recordings are not in this build";
  TempDir tree;
  fs::create_directories(tree / "bin");
  fs::copy_file(Bin("stretch1"), tree / "bin" / "stretch1");
  fs::create_directory_symlink(fs::canonical(Bin("stretch1").parent_path().parent_path() / "share"),
                               tree / "share");
  const std::string program = (tree / "bin" / "stretch1").string();
  for (const char* name : {"run.gif", "run.mkv"}) {
    SCOPED_TRACE(name);
    std::vector<std::string> argv{program};
    for (const std::string& a : Args({"--record", (tree / name).string()})) argv.push_back(a);
    const RunResult run = RunCommand(argv);
    if (std::string(name) == "run.gif") {
      EXPECT_EQ(run.exit_code, 0) << run.err;
      EXPECT_TRUE(fs::exists(tree / name));
    } else {
      EXPECT_EQ(run.exit_code, 73) << run.err;
      EXPECT_NE(run.err.find("libscaler-video.so"), std::string::npos) << run.err;
      EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
      EXPECT_FALSE(fs::exists(tree / name));
    }
  }
}

}  // namespace
