// pcxtool as a user runs it: conversions, install, info, and how it fails.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>

#include "tests/fuzz/jpeg_bombs.h"
#include "tests/support/images.h"
#include "tests/support/run_program.h"
#include "tests/support/skip.h"
#include "tests/tools/encoders.h"
#include "tests/tools/mixed_picture.h"
#include "tools/convert/pcx_writer.h"
#include "tools/pcx_reader.h"

// POSIX has the program declare this itself; RunMeasured hands it on so that the child sees the
// same environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using testing_support::RunCommand;
using testing_support::TempDir;

// True for exactly one newline, at the very end: "a\n" passes, while an empty string, "a" and
// "a\nb\n" do not.
bool OneLine(const std::string& s) {
  return !s.empty() && s.back() == '\n' && std::count(s.begin(), s.end(), '\n') == 1;
}

// 320x200 of twelve flat colours in blocks.
std::vector<uint8_t> BlockPicture() {
  std::vector<uint8_t> rgba(320 * 200 * 4);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      // Four columns of 80 and three rows of 67, the last only 66 high: block runs from 0 to 11,
      // and pixel (319, 199) gives 3 + 4 * 2 = 11.
      const int block = x / 80 + 4 * (y / 67);
      uint8_t* p = &rgba[(y * 320 + x) * 4];
      // At block 11 red is 226 and green 52, so no component leaves the range of a byte and no
      // block is black.
      p[0] = static_cast<uint8_t>(block * 20 + 6);
      p[1] = static_cast<uint8_t>(250 - block * 18);
      p[2] = static_cast<uint8_t>((block % 3) * 100 + 10);
      p[3] = 255;
    }
  return rgba;
}

// A linear congruential generator modulo 2^32, so a seed gives the same picture on every run. The
// bytes come from the top bits, as the low bits of such a generator repeat after short periods. It
// steps for the alpha bytes too, though these are fixed at 255 to make the picture opaque. The
// cast comes before the product so that a large size is not multiplied as int.
std::vector<uint8_t> Noise(int w, int h, uint32_t seed) {
  std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
  for (size_t i = 0; i < rgba.size(); ++i) {
    seed = seed * 1664525u + 1013904223u;
    rgba[i] = i % 4 == 3 ? 255 : static_cast<uint8_t>(seed >> 24);
  }
  return rgba;
}

// When this is false, the tests leave out the GIF and JPEG inputs they would make from a PNG.
bool HaveImageMagick() {
  return fs::exists("/usr/bin/convert");
}

TEST(Pcxtool, ConvertsPngGifAndJpeg) {
  TempDir dir;
  const auto source = BlockPicture();
  testing_support::WritePng(dir / "in.png", 320, 200, source);
  const struct {
    const char* file;
    int max_error;  // per component, 8-bit
  } inputs[] = {{"in.png", 4}, {"in.gif", 4}, {"in.jpg", 40}};
  for (const auto& in : inputs) {
    SCOPED_TRACE(in.file);
    if (std::string(in.file) != "in.png") {
      if (!HaveImageMagick()) continue;
      ASSERT_EQ(
          RunCommand({"/usr/bin/convert", (dir / "in.png").string(), (dir / in.file).string()})
              .exit_code,
          0);
    }
    const fs::path out = dir / "out.pcx";
    // The source already has the size of the screen and --stretch fills it, so pixel i of the
    // output can be set against pixel i of the source; bars or a crop would shift them.
    const auto r =
        RunCommand({PCXTOOL, "convert", (dir / in.file).string(), out.string(), "--stretch"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // Silence means nothing was given up to reach the size limit; the noise test expects a report
    // here instead.
    EXPECT_TRUE(r.err.empty()) << r.err;
    const auto bytes = testing_support::ReadBytes(out);
    EXPECT_LE(bytes.size(), pcxkit::kMaxFileSize);
    const pcxkit::IndexedImage image = pcxkit::DecodePcx(bytes);
    long total = 0;
    int worst = 0;
    for (size_t i = 0; i < pcxkit::kPixelCount; ++i)
      for (int k = 0; k < 3; ++k) {
        const int e = std::abs(image.palette[3 * image.pixels[i] + k] - source[4 * i + k]);
        total += e;
        worst = std::max(worst, e);
      }
    EXPECT_LE(worst, in.max_error);
    // Integer division over 192000 components, so an average error just under 4 still passes. The
    // worst error may reach 40 for a JPEG, but its average is held to the same bound as the
    // others.
    EXPECT_LE(total / (3 * 64000), 3);
  }
}

TEST(Pcxtool, NoisyPictureStillFitsIn65535Bytes) {
  TempDir dir;
  testing_support::WritePng(dir / "noise.png", 320, 200, Noise(320, 200, 1));
  // The empty string stands for a run without the option. It must not reach argv, where it would
  // be one more argument.
  for (const char* dither : {"", "--no-dither"}) {
    SCOPED_TRACE(dither);
    std::vector<std::string> argv = {PCXTOOL, "convert", (dir / "noise.png").string(),
                                     (dir / "noise.pcx").string(), "--stretch"};
    if (*dither) argv.push_back(dither);
    const auto r = RunCommand(argv);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // Noise has few neighbours alike, so runs save almost nothing and a lone colour above 191
    // costs two bytes; something has to go for the file to fit.
    EXPECT_NE(r.err.find("pcxtool: used "), std::string::npos) << "says what it gave up:\n"
                                                               << r.err;
    const auto bytes = testing_support::ReadBytes(dir / "noise.pcx");
    EXPECT_LE(bytes.size(), pcxkit::kMaxFileSize);
    EXPECT_NO_THROW(pcxkit::DecodePcx(bytes));
  }
}

// The exit codes pcxtool fails with, by what failed.
constexpr int kNoInput = 66, kCannotCreate = 73, kWriteFailed = 74, kNothingToDo = 1;

// A failed run says so in one line, exits with `code` and leaves no file behind.
void ExpectCleanFailure(int code, const TempDir& dir, const std::vector<std::string>& argv,
                        const std::string& message) {
  // The listing is taken on both sides of the run, so a half-written output or a leftover
  // temporary file shows up as a new name. It holds names and not contents: a caller that passes
  // an existing output has to check its bytes itself.
  const auto before = dir.List();
  const auto r = RunCommand(argv);
  EXPECT_EQ(r.exit_code, code);
  EXPECT_TRUE(OneLine(r.err)) << r.err;
  // rfind from position 0 can match only at the start, so this is a starts-with test.
  EXPECT_EQ(r.err.rfind("pcxtool: ", 0), 0u) << r.err;
  EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
  EXPECT_TRUE(r.out.empty()) << r.out;
  EXPECT_EQ(dir.List(), before);
}

TEST(Pcxtool, BadInputsFailCleanly) {
  TempDir dir;
  testing_support::WritePng(dir / "good.png", 320, 200, Noise(320, 200, 2));
  const auto good = testing_support::ReadBytes(dir / "good.png");
  // resize returns nothing, so the comma hands back b once it is shortened; the caller's vector is
  // untouched, as b is taken by value.
  const auto cut = [](std::vector<uint8_t> b) { return b.resize(b.size() / 2), b; };
  testing_support::WriteBytes(dir / "text.png",
                              std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o', '\n'});
  testing_support::WriteBytes(dir / "cut.png", cut(good));
  testing_support::WriteBytes(dir / "empty.png", {});
  fs::create_directory(dir / "folder.png");
  if (HaveImageMagick()) {
    for (const char* ext : {"jpg", "gif"}) {
      const fs::path whole = dir / (std::string("whole.") + ext);
      RunCommand({"/usr/bin/convert", (dir / "good.png").string(), whole.string()});
      testing_support::WriteBytes(dir / (std::string("cut.") + ext),
                                  cut(testing_support::ReadBytes(whole)));
      fs::remove(whole);
    }
  }
  const struct {
    const char* input;
    const char* message;
  } cases[] = {
      {"text.png", "text, not a PNG, JPEG, GIF or WebP picture"},
      {"cut.png", "truncated"},
      {"cut.jpg", "truncated"},
      {"cut.gif", "truncated"},
      {"empty.png", "an empty file, not a PNG, JPEG, GIF or WebP picture"},
      {"missing.png", "No such file or directory"},
      {"folder.png", "Is a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    // Inputs that could not be made without ImageMagick are passed over. missing.png is exempt, as
    // its absence is what is tested.
    if (!fs::exists(dir / c.input) && std::string(c.input) != "missing.png") continue;
    ExpectCleanFailure(kNoInput, dir,
                       {PCXTOOL, "convert", (dir / c.input).string(), (dir / "out.pcx").string()},
                       std::string("cannot read '") + (dir / c.input).string() + "': " + c.message);
  }
}

// ---- GIFs that declare more than they are. ----

// LZW data (code size 8) of `pixels` pixels of colour 0, as a GIF encoder
// writes them: strings of 1, 2, 3 ... pixels, the table cleared when full.
// A frame of millions of pixels takes a few kilobytes.
std::vector<uint8_t> FlatLzw(uint64_t pixels) {
  // The first free code after clear (256) and end (257) is 258, for two zeros, so n zeros, from
  // two up, have code 256 + n. Ten pixels go out as strings of 1, 2, 3 and 4: codes 0, 258, 259,
  // 260. From the second on, each is the entry a decoder completes while reading that very code.
  // One table reaches strings of 3838 pixels, 7367041 pixels in all, before it is cleared.
  constexpr int kMin = 8, kClear = 1 << kMin, kEnd = kClear + 1;
  std::vector<uint8_t> data;
  uint32_t bits = 0;
  int nbits = 0, width = kMin + 1, next = kEnd + 1;
  const auto emit = [&](int code) {
    // Codes are packed from the lowest bit up. Fewer than 8 bits are left over from the call
    // before and a code has at most 12, so 32 bits are plenty.
    bits |= static_cast<uint32_t>(code) << nbits;
    for (nbits += width; nbits >= 8; nbits -= 8, bits >>= 8)
      data.push_back(static_cast<uint8_t>(bits));
    // Widened only after the code has gone out, in step with a decoder: code 511 is the last of 9
    // bits and 512 the first of 10. The width stops at 12, the longest code GIF has.
    if (next >= (1 << width) && width < 12) ++width;
  };
  // The code of the string of `n` zeros: 0 for one, then the n-2'th added.
  const auto code = [&](uint64_t n) { return n == 1 ? 0 : kEnd + 1 + static_cast<int>(n - 2); };
  emit(kClear);
  for (uint64_t length = 1, left = pixels; left > 0;) {
    // The last string is cut to what is left. A shorter string is already in the table, so its
    // code is valid: 5 pixels go out as 1, 2 and 2.
    const uint64_t take = std::min(length, left);
    emit(code(take));
    left -= take;
    if (left == 0) break;
    // The clear code still goes out at the old width; only then do the width, the next code and
    // the string length start afresh, all together. Resetting one without the others would put the
    // codes out of step with the decoder's table.
    if (next >= 4095) {
      emit(kClear);
      width = kMin + 1, next = kEnd + 1, length = 1;
    } else {
      ++next, ++length;
    }
  }
  emit(kEnd);
  if (nbits > 0) data.push_back(static_cast<uint8_t>(bits));
  // GIF carries the data in sub-blocks of at most 255 bytes, each behind its length, and a length
  // of 0 ends them. The code size comes once, before the first.
  std::vector<uint8_t> blocks{kMin};
  for (size_t at = 0; at < data.size(); at += 255) {
    const size_t n = std::min<size_t>(255, data.size() - at);
    blocks.push_back(static_cast<uint8_t>(n));
    blocks.insert(blocks.end(), data.begin() + static_cast<long>(at),
                  data.begin() + static_cast<long>(at + n));
  }
  blocks.push_back(0);
  return blocks;
}

// A GIF of a `screen_w` x `screen_h` logical screen holding `frames` images
// of `w` x `h` (grey, flat).
std::vector<uint8_t> FlatGif(int screen_w, int screen_h, int w, int h, int frames) {
  // Two bytes, the low one first: 30001 is 0x7531 and goes out as 0x31, 0x75.
  const auto le = [](std::vector<uint8_t>& b, int v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
  };
  std::vector<uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a'};
  le(gif, screen_w);
  le(gif, screen_h);
  // 0xF7 announces a global colour table of 256 entries, so the loop below must add exactly 768
  // bytes. The greys run from 128 to 255, and colour 0 of the data is the 128.
  gif.insert(gif.end(), {0xF7, 0, 0});
  for (int i = 0; i < 256; ++i) gif.insert(gif.end(), 3, static_cast<uint8_t>(128 + i / 2));
  // Encoded once and copied into each frame. A 1920x1080 frame takes 2036 strings, under 3 KB, so
  // 300 of them stay below the million bytes the test allows.
  const std::vector<uint8_t> data = FlatLzw(static_cast<uint64_t>(w) * static_cast<uint64_t>(h));
  for (int f = 0; f < frames; ++f) {
    gif.push_back(0x2C);
    le(gif, 0), le(gif, 0), le(gif, w), le(gif, h);
    // No local colour table and no interlacing, so the picture data follows at once.
    gif.push_back(0);
    gif.insert(gif.end(), data.begin(), data.end());
  }
  gif.push_back(0x3B);
  return gif;
}

struct Measured {
  // Stays -1 when the program could not be started or was ended by a signal, and so matches none
  // of the exit codes expected.
  int exit_code = -1;
  long peak_kb = 0;  // the largest resident set
};

// Runs `argv` to its end and takes its peak memory from the kernel.
Measured RunMeasured(const std::vector<std::string>& argv) {
  // posix_spawn takes a null-terminated array of pointers to non-const char. They point into argv,
  // which outlives the call. args[0] is used as the path as it stands, without a search of PATH,
  // so argv must not be empty and must start with a path.
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Both outputs are thrown away, so there is no pipe to drain while waiting. A test that needs
  // the message runs the program again with RunCommand.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  Measured m;
  if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) == 0) {
    int status = 0;
    rusage usage{};
    // wait4 gives the usage of this child alone, where getrusage for children would keep the
    // largest of all runs so far and let one case spoil the next. Linux counts ru_maxrss in
    // kilobytes.
    if (::wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status)) {
      m.exit_code = WEXITSTATUS(status);
      m.peak_kb = usage.ru_maxrss;
    }
  }
  posix_spawn_file_actions_destroy(&actions);
  return m;
}

// Decoded whole as RGBA, the 20000x20000 image would take 1.6 GB and the 300 frames about 2.5 GB
// together, so a peak below 200 MB shows that neither was held. An image is judged by its own
// declared size, even when the screen around it is small.
TEST(Pcxtool, AGifCostsWhatItsFirstImageDeclaresAndNoMore) {
  TempDir dir;
  const struct {
    const char* what;
    int screen_w, screen_h, w, h, frames;
    int exit_code;
  } cases[] = {
      // Only the first image is shown: the other 299 are never decoded.
      {"300 frames of 1920x1080", 1920, 1080, 1920, 1080, 300, 0},
      // A small screen holding an image over the limit: refused undecoded.
      {"100x100 holding 20000x20000", 100, 100, 20000, 20000, 1, kNoInput},
      {"100x100 holding 30001x1", 100, 100, 30001, 1, 1, kNoInput},
      // An image larger than the screen is cut to it.
      {"100x100 holding 5000x5000", 100, 100, 5000, 5000, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path in = dir / "in.gif";
    testing_support::WriteBytes(in, FlatGif(c.screen_w, c.screen_h, c.w, c.h, c.frames));
    EXPECT_LT(fs::file_size(in), 1'000'000u);
    const Measured m = RunMeasured({PCXTOOL, "convert", in.string(), (dir / "out.pcx").string()});
    EXPECT_EQ(m.exit_code, c.exit_code);
    EXPECT_LT(m.peak_kb, 200 * 1024) << "peak " << m.peak_kb / 1024 << " MB";
    if (c.exit_code != 0) {
      // A second run for the message, which RunMeasured does not keep. It has to name the size of
      // the image, not that of the screen.
      const auto r = RunCommand({PCXTOOL, "convert", in.string(), (dir / "out.pcx").string()});
      EXPECT_NE(
          r.err.find("image too large (" + std::to_string(c.w) + "x" + std::to_string(c.h) + ")"),
          std::string::npos)
          << r.err;
    }
  }
}

// Stretched to the screen, each of a 1x30000 picture's rows feeds 320 screen pixels;
// resizing must not hold all of them at once (115 MB of working rows for 120 KB of picture).
TEST(Pcxtool, ResizingATallPictureHoldsNoColumnOfRows) {
  TempDir dir;
  const fs::path in = dir / "in.png";
  testing_support::WritePng(in, 1, 30000, std::vector<uint8_t>(4 * 30000, 200));
  const Measured m =
      RunMeasured({PCXTOOL, "convert", in.string(), (dir / "out.pcx").string(), "--stretch"});
  EXPECT_EQ(m.exit_code, 0);
  // The bound lies well below the 115 MB of working rows, so holding them all at once cannot pass.
  EXPECT_LT(m.peak_kb, 50 * 1024) << "peak " << m.peak_kb / 1024 << " MB";
}

TEST(Pcxtool, UnwritableOutputFailsCleanly) {
  TempDir dir;
  testing_support::WritePng(dir / "in.png", 320, 200, BlockPicture());
  // A regular file that a case below uses as if it were a folder, which the system answers with
  // "Not a directory".
  testing_support::WriteBytes(dir / "file", std::vector<uint8_t>{1});
  fs::create_directory(dir / "folder.pcx");
  const std::string in = (dir / "in.png").string();
  const auto input_bytes = testing_support::ReadBytes(in);
  // A PNG named as the output is to be: its bytes say what it is.
  const std::string named_pcx = (dir / "photo.pcx").string();
  testing_support::WriteBytes(named_pcx, input_bytes);
  const struct {
    std::string input, output;
    int code;
    std::string message;
  } cases[] = {
      {in, (dir / "file" / "out.pcx").string(), kCannotCreate, "Not a directory"},
      {in, (dir / "missing" / "out.pcx").string(), kCannotCreate, "No such file or directory"},
      {in, (dir / "folder.pcx").string(), kCannotCreate,
       "'" + (dir / "folder.pcx").string() + "' is a folder"},
      {named_pcx, named_pcx, kCannotCreate, "will not overwrite the input"},
      // Opened, then the write fails.
      {in, "/dev/full", kWriteFailed, "cannot write '/dev/full': No space left on device"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    ExpectCleanFailure(c.code, dir, {PCXTOOL, "convert", c.input, c.output}, c.message);
  }
  // The listing would not show an input truncated or overwritten in place, so the bytes are
  // compared as well. photo.pcx matters most, being input and output of the same run.
  EXPECT_EQ(testing_support::ReadBytes(in), input_bytes);
  EXPECT_EQ(testing_support::ReadBytes(named_pcx), input_bytes);
}

// Destinations that are not regular files are written into, never replaced.
TEST(Pcxtool, DevicesAndFifosAsOutputAreWrittenIntoNotReplaced) {
  TempDir dir;
  testing_support::WritePng(dir / "in.png", 320, 200, BlockPicture());
  const std::string in = (dir / "in.png").string();

  // A null device stays the device. Run as root, a fault here would replace
  // the machine's /dev/null, so root tests a null device of its own.
  std::string null_device = "/dev/null";
  if (::geteuid() == 0) {
    null_device = (dir / "null").string();
    // Major 1, minor 3 is the null device on Linux. Making one can be denied even to root, as in a
    // container; the test is then skipped and leaves the machine's own device alone.
    if (::mknod(null_device.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
      SCALER_SKIP() << "root without mknod";
  }
  const auto listed = dir.List();
  auto r = RunCommand({PCXTOOL, "convert", in, null_device});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  struct stat st;
  ASSERT_EQ(::stat(null_device.c_str(), &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  EXPECT_EQ(dir.List(), listed);

  // /dev/stdout redirected to a file and to a pipe: the picture, and the
  // report on standard error.
  r = RunCommand({"/bin/sh", "-c", "exec \"$0\" convert \"$1\" /dev/stdout > \"$2\"", PCXTOOL, in,
                  (dir / "y.pcx").string()});
  // exec puts pcxtool in the shell's place, so this exit code is its own. The arguments after the
  // script arrive as $0, $1 and $2, which spares the paths any quoting inside it.
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find("wrote '/dev/stdout'"), std::string::npos) << r.err;
  EXPECT_NO_THROW(pcxkit::DecodePcx(testing_support::ReadBytes(dir / "y.pcx")));
  // The status of a pipeline is that of its last command, here cat, so it is the comparison with
  // y.pcx that shows the conversion went through. That comparison needs the same input to give the
  // same bytes on each run.
  r = RunCommand({"/bin/sh", "-c", "\"$0\" convert \"$1\" /dev/stdout | cat > \"$2\"", PCXTOOL, in,
                  (dir / "piped.pcx").string()});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(testing_support::ReadBytes(dir / "piped.pcx"),
            testing_support::ReadBytes(dir / "y.pcx"));

  // A FIFO with a reader stays a FIFO.
  const fs::path fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Opening a FIFO blocks until both ends are there, so cat goes into the background before
  // pcxtool opens the other end. The wait lets cat finish its copy before the shell exits. Were
  // the FIFO replaced by a file, cat would wait for a writer for good, hence the limit of 60
  // seconds and the kill 5 seconds later.
  r = RunCommand({"/usr/bin/timeout", "-k", "5", "60", "/bin/sh", "-c",
                  "cat \"$1\" > \"$2\" & \"$0\" convert \"$3\" \"$1\"; wait", PCXTOOL,
                  fifo.string(), (dir / "from-fifo.pcx").string(), in});
  // wait without operands returns 0, so this says that the time limit did not end the run; the
  // copied bytes below speak for pcxtool.
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_EQ(testing_support::ReadBytes(dir / "from-fifo.pcx"),
            testing_support::ReadBytes(dir / "y.pcx"));
}

// An input that is not a regular file is refused at once, never waited on.
TEST(Pcxtool, InputsThatAreNotRegularFilesAreRefusedAtOnce) {
  TempDir dir;
  // Nothing writes to this FIFO, so a plain blocking open for reading would never return.
  ASSERT_EQ(::mkfifo((dir / "fifo.png").c_str(), 0600), 0);
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socket_path = (dir / "socket.png").string();
  // Strictly less leaves room for the terminating zero, which is there because address starts out
  // zeroed.
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  std::copy(socket_path.begin(), socket_path.end(), address.sun_path);
  // bind creates the socket file at the path. Opening such a file fails with ENXIO, the "No such
  // device or address" of the last case.
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const struct {
    std::string input;
    const char* message;
  } cases[] = {
      {(dir / "fifo.png").string(), "not a regular file"},
      {"/dev/null", "not a regular file"},
      {"/dev/zero", "not a regular file"},
      {socket_path, "No such device or address"},
  };
  for (const auto& c : cases) {
    for (const char* command : {"convert", "info"}) {
      SCOPED_TRACE(c.input + " " + command);
      // timeout turns a hang into an exit code of its own after 60 seconds, which the check for 66
      // below then catches.
      std::vector<std::string> argv = {
          "/usr/bin/timeout", "-k", "5", "60", PCXTOOL, command, c.input};
      if (std::string(command) == "convert") argv.push_back((dir / "out.pcx").string());
      const auto before = dir.List();
      const auto r = RunCommand(argv);
      EXPECT_EQ(r.exit_code, kNoInput);
      EXPECT_TRUE(OneLine(r.err)) << r.err;
      EXPECT_NE(r.err.find("cannot read '" + c.input + "': " + c.message), std::string::npos)
          << r.err;
      EXPECT_EQ(dir.List(), before);
    }
  }
  ::close(sock);
}

TEST(Pcxtool, FailedConversionLeavesAnOldOutputAsItWas) {
  TempDir dir;
  const std::vector<uint8_t> old = {'o', 'l', 'd'};
  testing_support::WriteBytes(dir / "out.pcx", old);
  // The PNG signature and one more byte: enough to be taken for a PNG, too little to decode.
  testing_support::WriteBytes(dir / "bad.png",
                              std::vector<uint8_t>{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0});
  ExpectCleanFailure(kNoInput, dir,
                     {PCXTOOL, "convert", (dir / "bad.png").string(), (dir / "out.pcx").string()},
                     "PNG");
  // out.pcx is in the listing before and after, so only its bytes can tell whether it was touched.
  EXPECT_EQ(testing_support::ReadBytes(dir / "out.pcx"), old);
}

TEST(Pcxtool, UsageErrorsExit64) {
  // The test makes none of the files named here, and still expects 64 and not 66: the command line
  // is judged before an input is opened.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"frobnicate"},
      {"convert", "a.png"},
      {"convert", "a.png", "b.pcx", "c.pcx"},
      {"convert", "a.png", "b.pcx", "--bogus"},
      {"convert", "a.png", "b.pcx", "--fit", "--fill"},
      {"convert", "a.png", "b.pcx", "--drive", "d"},
      {"install", "a.png", "stretch9"},
      {"install", "a.png", "stretch1", "--drive"},
      {"install", "a.png", "stretch1", "--drive", "D=somewhere"},
      {"install", "a.png", "stretch1", "--drive=C="},
      // A folder alone, which the programs refuse too.
      {"install", "a.png", "stretch1", "--drive", "somewhere"},
      {"info"},
      {"info", "a.pcx", "--no-dither"},
      // PCX only: an output named as another format is a mistake.
      {"convert", "a.png", "b.png"},
      {"convert", "a.png", "b"},
      {"uninstall"},
      {"uninstall", "stretch9"},
      {"uninstall", "stretch1", "stretch2"},
      {"uninstall", "stretch1", "--fit"},
      {"info", "a.pcx", "--drive", "d"},
      // As the programs take --drive: a folder that is there.
      {"install", "a.png", "stretch1", "--drive", "C=/nonexistent/drive"},
      {"convert", "a.png", "b.pcx", "--fit=yes"},
      {"convert", "a.png", "b.pcx", "-x"},
  };
  for (const auto& args : cases) {
    std::vector<std::string> argv = {PCXTOOL};
    argv.insert(argv.end(), args.begin(), args.end());
    const auto r = RunCommand(argv);
    EXPECT_EQ(r.exit_code, 64) << testing::PrintToString(args);
    // One line, and the hint the programs give.
    EXPECT_EQ(r.err.rfind("pcxtool: ", 0), 0u) << r.err;
    // The message and the hint make two lines, so neither OneLine nor ExpectCleanFailure fits
    // these failures.
    EXPECT_TRUE(r.err.ends_with("\nTry 'pcxtool --help'.\n")) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;
  }
  const auto help = RunCommand({PCXTOOL, "--help"});
  EXPECT_EQ(help.exit_code, 0);
  for (const char* needle : {"4:3", "--fill", "--no-dither", "C:\\qwork\\vornix1.pcx", "65535",
                             "uninstall PROGRAM", "WebP", "colour 0 black", "320 MB"})
    EXPECT_NE(help.out.find(needle), std::string::npos) << needle;
}

// Options as every program takes them: anywhere after the command or before
// it, --opt=VALUE or --opt VALUE, and "--" before a name that begins with a dash.
TEST(Pcxtool, ReadsItsCommandLineAsTheProgramsDo) {
  TempDir dir;
  // The name begins with a dash only while it is relative. A full path would never look like an
  // option, so the runs below change to the folder first.
  testing_support::WritePng(dir / "-in.png", 320, 200, BlockPicture());
  fs::create_directory(dir / "C");
  const std::vector<std::vector<std::string>> cases = {
      {"convert", "--stretch", "--", "-in.png", "out.pcx"},
      {"--no-dither", "convert", "./-in.png", "out.pcx", "--fill"},
      {"install", "--drive=C=C", "--", "-in.png", "stretch2"},
      {"install", "./-in.png", "--drive", "C=C", "stretch2", "--stretch"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(testing::PrintToString(args));
    // The shell gets the folder as $1, changes to it, drops it with shift and runs what remains,
    // so pcxtool sees args unchanged. The C=C of the install cases is relative too and means the
    // folder made above.
    std::vector<std::string> argv = {
        "/bin/sh", "-c", "cd \"$1\" && shift && exec \"$@\"", "sh", dir.path().string(), PCXTOOL};
    argv.insert(argv.end(), args.begin(), args.end());
    const auto r = RunCommand(argv);
    EXPECT_EQ(r.exit_code, 0) << r.err;
  }
  // The first two cases write out.pcx and the last two the picture of stretch2, so what is decoded
  // here is what the later run of each pair left.
  EXPECT_NO_THROW(pcxkit::DecodePcx(testing_support::ReadBytes(dir / "out.pcx")));
  EXPECT_NO_THROW(
      pcxkit::DecodePcx(testing_support::ReadBytes(dir / "C" / "windows" / "s_dragon.pcx")));
}

TEST(Pcxtool, InstallsWhereEachDemoLooks) {
  TempDir drive;
  testing_support::WritePng(drive / "in.png", 320, 200, BlockPicture());
  // An existing folder and file in other letter case are the ones the emulated PC finds.
  fs::create_directory(drive / "ZIPS");
  // Three bytes that are no picture, so decoding GEN3.PCX later proves that the install replaced
  // them.
  testing_support::WriteBytes(drive / "ZIPS" / "GEN3.PCX", std::vector<uint8_t>{1, 2, 3});
  const std::string in = (drive / "in.png").string();

  auto r =
      RunCommand({PCXTOOL, "install", in, "stretch1", "--drive", "C=" + drive.path().string()});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // A new folder in small letters beside ZIPS would leave two names that are the same to DOS.
  EXPECT_FALSE(fs::exists(drive / "zips"));
  EXPECT_NO_THROW(pcxkit::DecodePcx(testing_support::ReadBytes(drive / "ZIPS" / "GEN3.PCX")));

  r = RunCommand(
      {PCXTOOL, "install", in, "stretch3", "--fill", "--drive=C=" + drive.path().string()});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("C:\\qwork\\vornix1.pcx"), std::string::npos) << r.out;
  // qwork was not on this drive before, so install has to make the folder as well.
  EXPECT_NO_THROW(pcxkit::DecodePcx(testing_support::ReadBytes(drive / "qwork" / "vornix1.pcx")));

  // A drive that is not there is refused as the programs refuse it.
  r = RunCommand({PCXTOOL, "install", in, "stretch2", "--drive", "C=" + (drive / "nope").string()});
  // A drive that is not there counts as a usage error, 64, and not as an output that cannot be
  // created, 73.
  EXPECT_EQ(r.exit_code, 64);
  EXPECT_NE(r.err.find("for --drive: not a folder"), std::string::npos) << r.err;
}

// Every file under `folder` with its contents, to see that nothing changed.
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
  // Keyed by relative path in a map, so two snapshots compare with == whatever order the iterator
  // went in. Whatever is not a regular file is entered as "(folder)". The iterator does not
  // descend into folders that are links, while a link to a file is read through and shows the
  // contents of its target.
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    files[fs::relative(entry.path(), folder).string()] =
        entry.is_regular_file() ? testing_support::ReadFile(entry.path()) : "(folder)";
  return files;
}

// The frames of stretch1 run with `env` (VAR=VALUE, or -u VAR) and `args`.
std::vector<testing_support::IndexedPng> Stretch1Frames(const std::vector<std::string>& env,
                                                        const std::vector<std::string>& args,
                                                        const fs::path& capture) {
  // /usr/bin/env applies its options and assignments before it runs the program, so `env` has to
  // stand before the program's name and `args` after it. An empty `env` leaves the environment as
  // it is.
  std::vector<std::string> argv = {"/usr/bin/env"};
  argv.insert(argv.end(), env.begin(), env.end());
  argv.insert(argv.end(),
              {std::string(SCALER_BIN_DIR) + "/stretch1", "--video", "headless", "--keys",
               "enter enter enter enter enter", "--capture", capture.string()});
  argv.insert(argv.end(), args.begin(), args.end());
  const auto run = RunCommand(argv);
  // ASSERT needs a function that returns void, so a failed run is recorded here and the function
  // goes on. The result may then be empty, and a caller has to look at its size before indexing.
  EXPECT_EQ(run.exit_code, 0) << run.err;
  std::vector<testing_support::IndexedPng> frames;
  // Only frames in mode 13h, the VGA's 320x200 with 256 colours, are kept, so index 0 is the first
  // of these and not the first of the capture.
  for (const auto& row : testing_support::ReadFrames(capture))
    if (row.mode == "13h") frames.push_back(testing_support::ReadIndexedPng(capture / row.file));
  return frames;
}

TEST(Pcxtool, InstallWritesTheUsersDriveAndTheProgramShowsIt) {
  TempDir home;
  testing_support::WritePng(home / "in.png", 320, 200, BlockPicture());
  const auto shipped = Snapshot(SHIPPED_DOSROOT);
  const struct {
    const char* what;
    std::vector<std::string> env;
    const char* drive;  // under the home folder
  } cases[] = {
      {"HOME alone", {"-u", "XDG_DATA_HOME"}, ".local/share/scaler-demos/C"},
      {"XDG_DATA_HOME", {"XDG_DATA_HOME=" + (home / "xdg").string()}, "xdg/scaler-demos/C"},
      {"a relative XDG_DATA_HOME is not used",
       {"XDG_DATA_HOME=xdg"},
       ".local/share/scaler-demos/C"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The first and the last case lead to the same drive. Without this the last could pass on the
    // picture the first one installed.
    fs::remove_all(home / ".local");
    std::vector<std::string> env = c.env;
    // HOME goes last because env takes options such as -u only ahead of the first assignment.
    env.push_back("HOME=" + home.path().string());
    std::vector<std::string> argv = {"/usr/bin/env"};
    argv.insert(argv.end(), env.begin(), env.end());
    argv.insert(argv.end(), {PCXTOOL, "install", (home / "in.png").string(), "stretch1"});
    const auto r = RunCommand(argv);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const fs::path drive = home / c.drive;
    const fs::path installed = drive / "zips" / "gen3.pcx";
    EXPECT_NE(r.out.find("installed '" + installed.string() + "' as C:\\zips\\gen3.pcx"),
              std::string::npos)
        << r.out;
    EXPECT_NO_THROW(pcxkit::DecodePcx(testing_support::ReadBytes(installed)));

    // stretch1 run as that user shows it, as it shows that drive given.
    const auto own = Stretch1Frames(env, {}, home / "own");
    const auto given = Stretch1Frames({}, {"--drive", "C=" + drive.string()}, home / "given");
    const auto ship = Stretch1Frames({}, {"--drive", "C=" SHIPPED_DOSROOT}, home / "ship");
    ASSERT_EQ(own.size(), 3u);
    ASSERT_EQ(given.size(), 3u);
    // own finds the drive by itself and given is told it, so equal frames show that the program
    // looks where pcxtool wrote. The difference from ship rules out that both fell back on the
    // shipped picture.
    EXPECT_EQ(own[0].pixels, given[0].pixels);
    EXPECT_EQ(own[0].palette, given[0].palette);
    EXPECT_NE(own[0].pixels, ship[0].pixels);
    // The next case captures into the same three folders.
    for (const char* cc : {"own", "given", "ship"}) fs::remove_all(home / cc);
  }
  EXPECT_EQ(Snapshot(SHIPPED_DOSROOT), shipped) << "the shipped drive is never written";
}

TEST(Pcxtool, InfoTellsWhatTheDemosShow) {
  TempDir dir;
  const auto full = pcxkit::EncodePcx(testing_support::MixedPicture(9));
  // The first 100 lines of a picture, with a header that says so.
  std::vector<uint8_t> half(full.begin(), full.begin() + 128);
  // The low byte of ymax: rows 0 to 99 are 100 lines. The high byte is 0 already, as 199 fits in
  // one.
  half[10] = 99;
  {
    std::vector<uint8_t> lines;
    const auto picture = testing_support::MixedPicture(9);
    // EncodeLine appends, so the hundred calls build up one stream, each from the 320 pixels of
    // its line.
    for (int y = 0; y < 100; ++y)
      pcxkit::EncodeLine(std::span(picture.pixels).subspan(y * 320, 320), lines);
    half.insert(half.end(), lines.begin(), lines.end());
    half.insert(half.end(), full.end() - 769, full.end());
  }
  std::vector<uint8_t> large = full;
  // The zeros go between the picture's data and the marker. The screen is full by then, so all 200
  // rows still decode and only the size is out of bounds.
  large.insert(large.end() - 769, 30000, 0);
  // The data of half.pcx ends after 32000 pixels with the screen not yet full, so the marker
  // becomes pixel 32001 while the count of rows stays at 100. tiny.pcx has 500 bytes, fewer than
  // the 768 of a palette, and so meets the run-time error.
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    std::vector<const char*> says;
  } cases[] = {
      {"full.pcx",
       full,
       {"bytes per line:  320", "well-formed 320x200", "rows decoded: 200 of 200",
        "palette: last 768 bytes", "background:    colour 0, red "}},
      {"half.pcx",
       half,
       {"(320x100)", "not a well-formed", "rows decoded: 100 of 200",
        "marker byte 12 is decoded as one more pixel"}},
      {"large.pcx", large, {"larger than 65535 bytes", "rows decoded: 200 of 200"}},
      {"tiny.pcx", std::vector<uint8_t>(500, 0), {"header:", "run-time error 100"}},
      {"empty.pcx", {}, {"size: 0 bytes", "header: incomplete", "run-time error 100"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::WriteBytes(dir / c.name, c.bytes);
    const auto r = RunCommand({PCXTOOL, "info", (dir / c.name).string()});
    // info describes a malformed file and counts that as success; missing.pcx below fails because
    // there is nothing to describe.
    EXPECT_EQ(r.exit_code, 0) << r.err;
    for (const char* s : c.says) EXPECT_NE(r.out.find(s), std::string::npos) << s << "\n" << r.out;
  }
  ExpectCleanFailure(kNoInput, dir, {PCXTOOL, "info", (dir / "missing.pcx").string()},
                     "No such file");
}

TEST(Pcxtool, InfoOnAPictureOfAnotherFormatSaysToConvertIt) {
  TempDir dir;
  const auto rgba = BlockPicture();
  testing_support::WritePng(dir / "a.png", 320, 200, rgba);
  testing_support::WriteWebp(dir / "a.webp", 320, 200, rgba);
  testing_support::WriteJpeg(dir / "a.jpg", 64, 40,
                             [](int, int, uint8_t* p) { p[0] = p[1] = p[2] = 9; });
  // A signature, a 1x1 screen and no image. The format is told from the first bytes, so no more is
  // needed.
  testing_support::WriteBytes(dir / "a.gif", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0});
  // The first pair is spelled out to fix the element type of the list; bare braces alone could not
  // be deduced.
  for (const auto& [file, format] : {std::pair{"a.png", "a PNG"},
                                     {"a.webp", "a WebP"},
                                     {"a.jpg", "a JPEG"},
                                     {"a.gif", "a GIF"}}) {
    SCOPED_TRACE(file);
    ExpectCleanFailure(kNoInput, dir, {PCXTOOL, "info", (dir / file).string()},
                       std::string(format) + " picture, not a PCX: 'pcxtool convert' makes");
  }
}

TEST(Pcxtool, ColourZeroOfEveryPictureMadeIsBlack) {
  TempDir dir;
  const auto flat = [](int w, int h, uint8_t r, uint8_t g, uint8_t b) {
    std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
    for (size_t i = 0; i < rgba.size(); i += 4)
      rgba[i] = r, rgba[i + 1] = g, rgba[i + 2] = b, rgba[i + 3] = 255;
    return rgba;
  };
  const struct {
    const char* what;
    int w, h;
    std::vector<uint8_t> rgba;
    const char* fit;
    int picture_rows;  // rows from the top that show the picture; the rest are bars
  } cases[] = {
      {"red, the whole screen", 320, 200, flat(320, 200, 255, 0, 0), "--stretch", 200},
      {"white", 320, 200, flat(320, 200, 255, 255, 255), "--stretch", 200},
      {"noise, every colour used", 320, 200, Noise(320, 200, 7), "--stretch", 200},
      {"red and wide, with bars", 640, 200, flat(640, 200, 255, 0, 0), "--fit", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing_support::WritePng(dir / "in.png", c.w, c.h, c.rgba);
    const fs::path out = dir / "out.pcx";
    const auto r = RunCommand({PCXTOOL, "convert", (dir / "in.png").string(), out.string(), c.fit});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const pcxkit::IndexedImage image = pcxkit::DecodePcx(testing_support::ReadBytes(out));
    // The or is 0 only when red, green and blue are all 0.
    EXPECT_EQ(image.palette[0] | image.palette[1] | image.palette[2], 0) << "colour 0 is black";
    // Picks out the two red sources by their first pixel: white has 255 in green as well, and the
    // noise of seed 7 starts with 61.
    if (c.rgba[0] == 255 && c.rgba[1] == 0) {          // red: the picture never takes colour 0
      // picture_rows is only tested for 200, the whole screen. Then rows 0 to 199 are checked,
      // otherwise rows 70 to 129, as the loop ends before 200 - 70.
      const int top = c.picture_rows == 200 ? 0 : 70;  // a 640x200 source fits in rows 70-129
      for (int y = top; y < 200 - top; ++y)
        for (int x = 0; x < 320; ++x) ASSERT_NE(image.at(x, y), 0) << x << "," << y;
      if (top > 0) {
        EXPECT_EQ(image.at(0, 0), 0) << "the bars are colour 0";
        EXPECT_EQ(image.at(319, 199), 0);
      }
    }
    const auto info = RunCommand({PCXTOOL, "info", out.string()});
    EXPECT_NE(info.out.find("background:    colour 0, red 0, green 0, blue 0 (of 63), black"),
              std::string::npos)
        << info.out;
  }
}

// A 320x200 PCX given to convert is made again: its colours, colour 0 black.
TEST(Pcxtool, APcxIsMadeAgainOnABlackBackground) {
  TempDir dir;
  const testing_support::Picture picture = testing_support::TestPicture();
  // Were the first colour of the source black already, the check of the output's colour 0 would
  // show nothing.
  ASSERT_NE(picture.palette[0] | picture.palette[1] | picture.palette[2], 0);
  testing_support::WriteBytes(dir / "in.pcx", testing_support::EncodePcx(picture));
  const auto r = RunCommand(
      {PCXTOOL, "convert", (dir / "in.pcx").string(), (dir / "out.pcx").string(), "--fit"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const pcxkit::IndexedImage out = pcxkit::DecodePcx(testing_support::ReadBytes(dir / "out.pcx"));
  EXPECT_EQ(out.palette[0] | out.palette[1] | out.palette[2], 0);
  // Stretched, not fitted: made for the screen already. Each pixel keeps its
  // colour as the VGA shows it, but where one of the 256 had to give way.
  size_t near = 0;
  // Colours are compared through each picture's own palette, since the indexes may be renumbered.
  // Dropping two bits gives what the VGA holds: 131 and 124 become 32 and 31, one step apart, and
  // still count as near.
  for (size_t i = 0; i < pcxkit::kPixelCount; ++i) {
    int worst = 0;
    for (int k = 0; k < 3; ++k)
      worst = std::max(worst, std::abs((out.palette[3 * out.pixels[i] + k] >> 2) -
                                       (picture.palette[3 * picture.pixels[i] + k] >> 2)));
    near += worst <= 1;
  }
  // At least 62720 of the 64000 pixels.
  EXPECT_GE(near, pcxkit::kPixelCount * 98 / 100);

  std::vector<uint8_t> cut = testing_support::EncodePcx(picture);
  // Halving loses the marker and the palette at the end but keeps the header, from which the
  // message can still call the file a PCX.
  cut.resize(cut.size() / 2);
  testing_support::WriteBytes(dir / "cut.pcx", cut);
  ExpectCleanFailure(kNoInput, dir,
                     {PCXTOOL, "convert", (dir / "cut.pcx").string(), (dir / "no.pcx").string()},
                     "a PCX that is not a well-formed 320x200 256-colour picture");
}

TEST(Pcxtool, AJpegCostsWhatItsScansHoldAndNoMore) {
  TempDir dir;
  using fuzz::BombColours;
  // The three refusals meet three separate bounds. CMYK at 10000x10000 needs 4 x 100 million
  // coefficients of 2 bytes, 800 MB. Grey needs 200 MB, below the 320, but one scan covers 1250 x
  // 1250 = 1562500 blocks: 60 repeats make 93.75 million, over the 60 million allowed, and 20 make
  // 31.25 million.
  const struct {
    const char* what;
    std::vector<uint8_t> jpeg;
    int exit_code;
    const char* message;
  } cases[] = {
      // 100 million pixels over scans without data, each filled all the same.
      {"CMYK, the last scan repeated 1000 times",
       fuzz::ProgressiveBomb(BombColours::kCmyk, 10000, 10000, 1000), kNoInput,
       "scans (at most 500"},
      {"CMYK, 800 MB of coefficients", fuzz::ProgressiveBomb(BombColours::kCmyk, 10000, 10000, 0),
       kNoInput, "refused a JPEG of 10000x10000 that needs more than 320 MB to decode"},
      {"grey, the last scan 60 times", fuzz::ProgressiveBomb(BombColours::kGrey, 10000, 10000, 60),
       kNoInput, "scans decode more than 60 million blocks"},
      // Within the bounds: decoded.
      {"grey, the last scan 20 times", fuzz::ProgressiveBomb(BombColours::kGrey, 10000, 10000, 20),
       0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path in = dir / "in.jpg";
    testing_support::WriteBytes(in, c.jpeg);
    // Under 20 KB for 100 million pixels: the length of a file tells nothing of what decoding it
    // costs.
    EXPECT_LT(c.jpeg.size(), 20'000u);
    const Measured m = RunMeasured({PCXTOOL, "convert", in.string(), (dir / "out.pcx").string()});
    EXPECT_EQ(m.exit_code, c.exit_code);
    // Leaves room for the 200 MB of coefficients of the grey picture that is decoded, yet lies
    // below the 800 MB the CMYK ones would take.
    EXPECT_LT(m.peak_kb, 600 * 1024) << "peak " << m.peak_kb / 1024 << " MB";
    // Run once more for the message, with an output name of its own, so that a file left behind
    // would be new to the listing.
    if (c.exit_code != 0)
      ExpectCleanFailure(c.exit_code, dir,
                         {PCXTOOL, "convert", in.string(), (dir / "no.pcx").string()}, c.message);
  }
}

// A JPEG decoded at the scale the screen needs and a PNG a row at a time:
// neither holds the 8000x6000 picture (192 MB as RGBA).
TEST(Pcxtool, LargePicturesAreNeverHeldWhole) {
  TempDir dir;
  // x / 32 ends at 249 for column 7999 and y / 24 at 249 for row 5999, so neither gradient wraps.
  const auto shade = [](int x, int y, uint8_t* p) {
    p[0] = static_cast<uint8_t>(x / 32), p[1] = static_cast<uint8_t>(y / 24), p[2] = 90;
  };
  // Made a row at a time: a test that held them would pass its peak on to
  // the runs it starts.
  testing_support::WriteJpeg(dir / "big.jpg", 8000, 6000, shade);
  testing_support::WritePngRows(dir / "big.png", 8000, 6000, shade);
  for (const char* file : {"big.jpg", "big.png"}) {
    SCOPED_TRACE(file);
    const Measured m =
        RunMeasured({PCXTOOL, "convert", (dir / file).string(), (dir / "out.pcx").string()});
    EXPECT_EQ(m.exit_code, 0);
    // A third of the 192 MB, so a run that held the whole picture as RGBA could not pass.
    EXPECT_LT(m.peak_kb, 64 * 1024) << "peak " << m.peak_kb / 1024 << " MB";
  }
}

// stretch1's first picture frame with the user's drive under `home`.
testing_support::IndexedPng FirstPictureFrame(const fs::path& home, const fs::path& capture) {
  // XDG_DATA_HOME is unset so that the drive is sought under `home`, whatever the environment of
  // the test run holds.
  const auto frames = Stretch1Frames({"-u", "XDG_DATA_HOME", "HOME=" + home.string()}, {}, capture);
  fs::remove_all(capture);
  // An empty picture stands for no frames. A caller that compares has to rule it out, or two
  // failed runs would look alike.
  return frames.empty() ? testing_support::IndexedPng{} : frames[0];
}

TEST(Pcxtool, UninstallGivesBackTheShippedPicture) {
  TempDir home;
  testing_support::WritePng(home / "in.png", 320, 200, BlockPicture());
  const fs::path drive = home / ".local/share/scaler-demos/C";
  // Taken before anything is installed under this home: it is the picture uninstall has to bring
  // back.
  const auto shipped = FirstPictureFrame(home.path(), home / "capture");
  ASSERT_FALSE(shipped.pixels.empty());
  const auto pcxtool = [&](std::vector<std::string> args) {
    std::vector<std::string> argv = {"/usr/bin/env", "-u", "XDG_DATA_HOME",
                                     "HOME=" + home.path().string(), PCXTOOL};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunCommand(argv);
  };
  ASSERT_EQ(pcxtool({"install", (home / "in.png").string(), "stretch1"}).exit_code, 0);
  // A picture for a second program, to see later that uninstalling stretch1 leaves it alone.
  ASSERT_EQ(pcxtool({"install", (home / "in.png").string(), "stretch3"}).exit_code, 0);
  testing_support::WriteBytes(drive / "zips" / "notes.txt", {'m', 'i', 'n', 'e'});
  // Shows that the install took effect; otherwise finding the shipped picture again below would
  // prove nothing.
  EXPECT_NE(FirstPictureFrame(home.path(), home / "capture").pixels, shipped.pixels);

  const auto r = pcxtool({"uninstall", "stretch1"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("removed '" + (drive / "zips" / "gen3.pcx").string() + "'"),
            std::string::npos)
      << r.out;
  const auto back = FirstPictureFrame(home.path(), home / "capture");
  EXPECT_EQ(back.pixels, shipped.pixels);
  EXPECT_EQ(back.palette, shipped.palette);
  // That file only: the folder, the user's other files and pictures stay.
  EXPECT_TRUE(fs::exists(drive / "zips" / "notes.txt"));
  EXPECT_TRUE(fs::exists(drive / "qwork" / "vornix1.pcx"));

  // The picture is gone by now, so the second call finds nothing to remove and answers with 1
  // instead of 0.
  const auto again = pcxtool({"uninstall", "stretch1"});
  EXPECT_EQ(again.exit_code, kNothingToDo);
  EXPECT_TRUE(OneLine(again.err)) << again.err;
  EXPECT_NE(again.err.find("no picture of yours for stretch1"), std::string::npos) << again.err;
  // With --drive: that drive's picture.
  TempDir other;
  ASSERT_EQ(pcxtool({"install", (home / "in.png").string(), "stretch2", "--drive",
                     "C=" + other.path().string()})
                .exit_code,
            0);
  EXPECT_EQ(pcxtool({"uninstall", "stretch2", "--drive", "C=" + other.path().string()}).exit_code,
            0);
  // Only the picture goes; the folder that install made for it stays behind, empty.
  EXPECT_EQ(other.List(), std::vector<std::string>{"windows"});
  EXPECT_TRUE(fs::is_empty(other / "windows"));
}

// A link planted in the user's drive, at the program's folder or at its
// picture, is refused; what it leads to stays as it was.
TEST(Pcxtool, InstallNeverWritesThroughALinkInTheDrive) {
  TempDir dir;
  testing_support::WritePng(dir / "in.png", 320, 200, BlockPicture());
  const fs::path elsewhere = dir / "elsewhere";
  fs::create_directories(elsewhere);
  // Named as the picture is, so a write or a removal through the link at the folder would hit this
  // very file.
  testing_support::WriteBytes(elsewhere / "gen3.pcx", {'k', 'e', 'e', 'p'});
  const struct {
    const char* what;
    std::function<void(const fs::path& drive)> plant;
  } cases[] = {
      {"the folder a link to another folder",
       [&](const fs::path& drive) { fs::create_directory_symlink(elsewhere, drive / "zips"); }},
      {"the folder a link in other letter case",
       [&](const fs::path& drive) { fs::create_directory_symlink(elsewhere, drive / "ZIPS"); }},
      {"the picture a link to another file",
       [&](const fs::path& drive) {
         fs::create_directories(drive / "zips");
         fs::create_symlink(elsewhere / "gen3.pcx", drive / "zips" / "gen3.pcx");
       }},
      {"the picture a link that leads nowhere",
       [&](const fs::path& drive) {
         fs::create_directories(drive / "zips");
         fs::create_symlink(elsewhere / "new.pcx", drive / "zips" / "gen3.pcx");
       }},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new drive for each case, so that the links of one do not stand in the way of the next.
    const fs::path drive = dir / ("drive" + std::to_string(n++));
    fs::create_directories(drive);
    c.plant(drive);
    // Taken after planting, so the link is part of it. elsewhere lies under dir too, so a change
    // at the far end of a link shows as well.
    const auto before = Snapshot(dir.path());
    // uninstall can follow install on the same drive because both are refused and leave it as
    // planted.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"install", (dir / "in.png").string(), "stretch1"},
          std::vector<std::string>{"uninstall", "stretch1"}}) {
      std::vector<std::string> argv = {PCXTOOL};
      argv.insert(argv.end(), args.begin(), args.end());
      argv.insert(argv.end(), {"--drive", "C=" + drive.string()});
      const auto r = RunCommand(argv);
      // Installing: the picture cannot be created; uninstalling: nothing to remove there.
      EXPECT_EQ(r.exit_code, args[0] == "install" ? kCannotCreate : kNothingToDo) << args[0];
      EXPECT_TRUE(OneLine(r.err)) << r.err;
      EXPECT_NE(r.err.find("it is a link"), std::string::npos) << r.err;
      EXPECT_EQ(Snapshot(dir.path()), before) << args[0];
    }
    // Writing through the link that leads nowhere would have created this file.
    EXPECT_FALSE(fs::exists(elsewhere / "new.pcx"));
  }
}

}  // namespace
