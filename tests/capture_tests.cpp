// The recorders' parts: the GIF's LZW codes against giflib's, the worker
// threads against encoding on the program's thread, the names a capture
// takes for its own, and a worker's failure reaching the program.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "host/frames.h"
#include "host/png/png_writer.h"
#include "host/record/capture.h"
#include "host/record/gif_lzw.h"
#include "host/record/gif_recorder.h"
#include "host/record/workers.h"
#include "tests/support/images.h"
#include "tests/support/run_program.h"
#include "tools/convert/error.h"

namespace {

using namespace host;
using testing_support::ReadBytes;
using testing_support::TempDir;
namespace fs = std::filesystem;

// ---- LZW ----

// What giflib writes for the pixels after the image descriptor and table.
std::vector<uint8_t> GiflibData(const std::vector<uint8_t>& pixels, int width, int height,
                                int bits) {
  // The callback that giflib writes through: it appends to the vector passed to EGifOpen as user
  // data. It returns the full size because giflib takes a smaller count for a failed write.
  struct Sink {
    static int Out(GifFileType* gif, const GifByteType* data, int size) {
      auto* bytes = static_cast<std::vector<uint8_t>*>(gif->UserData);
      bytes->insert(bytes->end(), data, data + size);
      return size;
    }
  };
  std::vector<uint8_t> bytes;
  int error = 0;
  GifFileType* gif = EGifOpen(&bytes, &Sink::Out, &error);
  EXPECT_NE(gif, nullptr);
  EGifPutScreenDesc(gif, width, height, 8, 0, nullptr);
  // The colours stay black because only the table's size matters here: giflib takes the LZW code
  // size from it. The size has to be a power of two, or GifMakeMapObject returns null.
  std::vector<GifColorType> colours(static_cast<size_t>(1 << bits));
  ColorMapObject* map = GifMakeMapObject(1 << bits, colours.data());
  EGifPutImageDesc(gif, 0, 0, width, height, false, map);
  // EGifPutImageDesc has made its own copy of the map by now, so this one can go.
  GifFreeMapObject(map);
  // Marks where the compressed data starts: the header, the descriptor, the colour table and the
  // code size byte lie before it.
  const size_t data = bytes.size();
  std::vector<GifPixelType> line(static_cast<size_t>(width));
  for (int y = 0; y < height; ++y) {
    // EGifPutLine takes a pointer to bytes it may change, so each row goes through a scratch line
    // and the caller's pixels stay as they are.
    std::copy_n(&pixels[static_cast<size_t>(y * width)], width, line.begin());
    EGifPutLine(gif, line.data(), width);
  }
  // Copied before EGifCloseFile, which appends the file's trailer to the same vector.
  std::vector<uint8_t> out(bytes.begin() + static_cast<long>(data), bytes.end());
  EGifCloseFile(gif, &error);
  // giflib writes the code size byte with the descriptor.
  out.insert(out.begin(), bytes[data - 1]);
  return out;
}

// A test picture given by its size, its bits per pixel and a function for its pixels. The function
// is called row by row from the left with one shared generator, so the order of the calls is part
// of the picture.
struct LzwCase {
  const char* what;
  int width, height, bits;
  std::function<uint8_t(int x, int y, std::mt19937& random)> pixel;
};

const LzwCase kLzwCases[] = {
    {"one pixel", 1, 1, 8, [](int, int, std::mt19937&) { return uint8_t{7}; }},
    {"flat", 640, 400, 8, [](int, int, std::mt19937&) { return uint8_t{0}; }},
    // Noise fills the table again and again: clear codes and every width.
    {"noise", 640, 400, 8, [](int, int, std::mt19937& r) { return static_cast<uint8_t>(r()); }},
    {"doubled noise", 640, 400, 8,
     [](int x, int y, std::mt19937& r) {
       // Kept between calls and refilled at pixel (0, 0), which therefore has to be asked for
       // first. Each entry covers a 2 x 2 block: x = 3, y = 5 reads entry 2 * 320 + 1 = 641.
       static std::vector<uint8_t> base(320 * 200);
       if (x == 0 && y == 0)
         for (uint8_t& b : base) b = static_cast<uint8_t>(r() % 40);
       return base[static_cast<size_t>(y / 2 * 320 + x / 2)];
     }},
    {"sixteen colours", 640, 400, 4,
     [](int x, int y, std::mt19937& r) {
       // Both branches stay below 16, the limit of this case's 4 bits. Cells of 8 x 16 pixels are
       // noise on every third diagonal and flat between them, which mixes short and long matches.
       return static_cast<uint8_t>((x / 8 + y / 16) % 3 == 0 ? r() % 16 : 7);
     }},
    {"a narrow odd rectangle", 3, 517, 8,
     [](int x, int y, std::mt19937&) { return static_cast<uint8_t>(x * 31 + y * 7); }},
};

TEST(GifLzw, WritesTheCodesGiflibWrites) {
  GifLzw lzw;  // one encoder for every case: nothing is left over from the last
  for (const LzwCase& c : kLzwCases) {
    SCOPED_TRACE(c.what);
    // Seeded anew for each case, so a picture is the same in every run and does not depend on the
    // cases before it.
    std::mt19937 random(1);
    std::vector<uint8_t> pixels(static_cast<size_t>(c.width * c.height));
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x)
        pixels[static_cast<size_t>(y * c.width + x)] = c.pixel(x, y, random);
    std::vector<uint8_t> ours;
    lzw.Encode(pixels, c.width, c.height, c.width, c.bits, ours);
    // Compared inside EXPECT_TRUE so that a mismatch prints the size and not the contents of two
    // long vectors.
    EXPECT_TRUE(ours == GiflibData(pixels, c.width, c.height, c.bits)) << ours.size() << " bytes";
  }
}

TEST(GifLzw, ReadsARectangleOfALargerPicture) {
  std::mt19937 random(2);
  std::vector<uint8_t> picture(640 * 400);
  for (uint8_t& p : picture) p = static_cast<uint8_t>(random() % 5);
  std::vector<uint8_t> rect;
  // Cuts out rows 10 to 59 and columns 33 to 133 by hand, giving giflib a packed 101 x 50 picture
  // to encode.
  for (int y = 10; y < 60; ++y)
    rect.insert(rect.end(), &picture[static_cast<size_t>(y * 640 + 33)],
                &picture[static_cast<size_t>(y * 640 + 33 + 101)]);
  GifLzw lzw;
  std::vector<uint8_t> ours;
  // The same rectangle read in place: the span starts at its top left pixel, and the stride of 640
  // leads from one row to the next. Using the width as the stride would run the rows together.
  lzw.Encode(std::span<const uint8_t>(picture).subspan(10 * 640 + 33), 101, 50, 640, 8, ours);
  EXPECT_TRUE(ours == GiflibData(rect, 101, 50, 8));
}

// ---- PNG ----

// RGB pictures that take each of the row filters.
struct RgbCase {
  const char* what;
  int width, height;
  std::function<uint8_t(int x, int y, int channel, std::mt19937& random)> value;
};

const RgbCase kRgbCases[] = {
    {"flat", 5, 3, [](int, int, int c, std::mt19937&) { return static_cast<uint8_t>(40 * c); }},
    {"gradients", 97, 61,
     [](int x, int y, int c, std::mt19937&) {
       // The sum wraps at 256: the last pixel's third channel is 288 + 300 + 140 = 728, stored as
       // 216.
       return static_cast<uint8_t>(x * 3 + y * 5 + c * 70);
     }},
    {"noise", 64, 48, [](int, int, int, std::mt19937& r) { return static_cast<uint8_t>(r()); }},
    {"doubled rows and columns", 80, 60,
     [](int x, int y, int c, std::mt19937&) {
       // Halving x and y makes 2 x 2 blocks of one colour, so each odd row repeats the row above
       // it.
       return static_cast<uint8_t>((x / 2 * 37 + y / 2 * 11) * (c + 1));
     }},
};

TEST(PngEncoder, RgbDecodesToItsPixels) {
  // One encoder serves pictures of different sizes, so anything left over from the case before
  // would show.
  PngEncoder encoder(6);
  for (const RgbCase& c : kRgbCases) {
    SCOPED_TRACE(c.what);
    std::mt19937 random(3);
    std::vector<uint8_t> rgb(static_cast<size_t>(c.width * c.height * 3));
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x)
        for (int k = 0; k < 3; ++k)
          rgb[static_cast<size_t>((y * c.width + x) * 3 + k)] = c.value(x, y, k, random);
    const auto file = encoder.Rgb(c.width, c.height, rgb);
    png_image image{};
    // libpng refuses to read into an image whose version is not set.
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_memory(&image, file.data(), file.size()));
    EXPECT_EQ(image.width, static_cast<png_uint_32>(c.width));
    EXPECT_EQ(image.height, static_cast<png_uint_32>(c.height));
    // Has to be set between the two calls: it asks for three bytes a pixel, and PNG_IMAGE_SIZE
    // depends on it. The row stride of 0 further down means rows without padding, the layout of
    // rgb.
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> decoded(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, decoded.data(), 0, nullptr));
    EXPECT_TRUE(decoded == rgb);
  }
}

TEST(PngEncoder, IndexedDecodesToItsIndicesAndPalette) {
  TempDir dir;
  std::mt19937 random(4);
  std::vector<uint8_t> pixels(320 * 200);
  // Uses only seven indices, 0 to 180 in steps of 30, so an encoder that renumbered the colours in
  // use would fail the comparison.
  for (uint8_t& p : pixels) p = static_cast<uint8_t>(random() % 7 * 30);
  std::array<uint8_t, 768> palette;
  // Fills all 256 entries, wrapping at 256 (byte 52 is 260, stored as 4). The whole palette is
  // compared later, unused entries included.
  for (size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<uint8_t>(i * 5);
  PngEncoder encoder;
  const auto file = encoder.Indexed(320, 200, pixels, palette);
  testing_support::WriteBytes(dir / "f.png", {file.begin(), file.end()});
  const testing_support::IndexedPng png = testing_support::ReadIndexedPng(dir / "f.png");
  EXPECT_EQ(png.width, 320);
  EXPECT_EQ(png.height, 200);
  EXPECT_TRUE(png.pixels == pixels);
  EXPECT_EQ(png.palette, palette);
}

// ---- Worker threads change nothing ----

// Screen `look`: a box that moves, in colours that change, every fifth in
// text mode.
std::unique_ptr<platform::Screen> LookScreen(int look) {
  auto s = std::make_unique<platform::Screen>();
  if (look % 5 == 4) {
    s->mode = platform::kMode3;
    // Writes 40 cells of one letter in the row look % 25, each a character followed by its
    // attribute: look 4 puts E in row 4.
    for (int i = 0; i < 40; ++i) {
      s->text[static_cast<size_t>((look % 25 * 80 + i) * 2)] =
          static_cast<uint8_t>('A' + look % 26);
      s->text[static_cast<size_t>((look % 25 * 80 + i) * 2 + 1)] = 0x1F;
    }
    return s;
  }
  s->mode = platform::kMode13h;
  // The box stays inside the picture: its lowest row is at most 149 + 49 = 199 and its rightmost
  // column at most 259 + 59 = 318. Its values run from 1 to 30, so it never blends into the
  // background's 0.
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 60; ++x)
      s->pixels[static_cast<size_t>((y + look % 150) * 320 + x + look * 3 % 260)] =
          static_cast<uint8_t>(1 + (x + y + look) % 30);
  // Components stay in the DAC's range of 0 to 63, and each moves on by one from a look to the
  // next, so the palette changes along with the box.
  for (size_t i = 0; i < 768; ++i)
    s->dac[i] = static_cast<uint8_t>((i * 7 + static_cast<size_t>(look)) % 64);
  return s;
}

// Clocks of a run: steps of 14 ms with stretches at one clock (--fps 0)
// and a screen that stays longer than a GIF delay can say.
std::vector<uint64_t> Clocks() {
  std::vector<uint64_t> clocks;
  uint64_t t = 0;
  for (int i = 0; i < 120; ++i) {
    clocks.push_back(t);
    // The zero steps are tested first, but 60 % 17 is 9, so the long step is reached. Its 700000
    // ms are 70000 hundredths of a second, above the 65535 that a GIF's 16-bit delay can hold.
    t += i % 17 < 5 ? 0 : i == 60 ? 700000 : 14;
  }
  return clocks;
}

TEST(Workers, TheRecordingIsTheSameWithAndWithoutThreads) {
  TempDir dir;
  const std::vector<uint64_t> clocks = Clocks();
  // The run with 0 threads is the reference for the other two; four workers give frames the chance
  // to be finished out of order.
  for (int threads : {0, 1, 4}) {
    auto sink = OpenGifRecorder(dir / ("run" + std::to_string(threads) + ".gif"), threads).sink;
    for (size_t i = 0; i < clocks.size(); ++i) {
      // Every third frame shows the one before again: the same picture.
      const auto screen = LookScreen(static_cast<int>(i % 3 == 2 ? i - 1 : i));
      sink->OnFrame({static_cast<int>(i) + 1, clocks[i], *screen});
    }
    sink->Finish(clocks.back() + 30);
  }
  const auto inline_bytes = ReadBytes(dir / "run0.gif");
  // Keeps the comparisons from passing on files that are all equally empty.
  ASSERT_GT(inline_bytes.size(), 1000u);
  EXPECT_TRUE(ReadBytes(dir / "run1.gif") == inline_bytes);
  EXPECT_TRUE(ReadBytes(dir / "run4.gif") == inline_bytes);
}

TEST(Workers, TheCaptureIsTheSameWithAndWithoutThreads) {
  TempDir dir;
  // Each thread count gets a folder of its own, named after it, so the two captures can be
  // compared file by file.
  for (int threads : {0, 3}) {
    CaptureSink sink(dir / std::to_string(threads), threads);
    sink.Start();
    for (int i = 0; i < 40; ++i)
      sink.OnFrame({i + 1, static_cast<uint64_t>(i) * 14, *LookScreen(i)});
    sink.Finish(600);
  }
  const auto names = [](const fs::path& folder) {
    std::vector<std::string> list;
    for (const auto& e : fs::directory_iterator(folder))
      list.push_back(e.path().filename().string());
    // A directory is listed in no particular order; without sorting, equal folders could compare
    // as different.
    std::sort(list.begin(), list.end());
    return list;
  };
  // 40 frames, frames.tsv, and beside each text frame its colours.
  const auto list = names(dir / "0");
  const auto texts = std::count_if(list.begin(), list.end(),
                                   [](const std::string& name) { return name.ends_with(".txt"); });
  ASSERT_GT(texts, 0);
  ASSERT_EQ(std::count_if(list.begin(), list.end(),
                          [](const std::string& name) { return name.ends_with(".attr"); }),
            texts);
  // Looks 4, 9 and so on up to 39 are text, 8 of the 40, which makes 41 + 8 = 49 files.
  ASSERT_EQ(list.size(), 41u + static_cast<size_t>(texts));
  // Checked before the contents, so that the names of one folder are enough for the loop to cover
  // both.
  ASSERT_EQ(names(dir / "3"), names(dir / "0"));
  for (const std::string& name : names(dir / "0"))
    EXPECT_TRUE(ReadBytes(dir / "0" / name) == ReadBytes(dir / "3" / name)) << name;
}

TEST(Workers, QueueStaysBoundedAndFailuresReachTheCaller) {
  Workers workers(2, 2);
  std::atomic<int> running{0}, most{0}, ran{0};
  for (int i = 0; i < 20; ++i) {
    // The jobs hold references to this function's counters, so WaitAll has to return before those
    // go out of scope.
    workers.Submit([&](int worker) {
      EXPECT_GE(worker, 0);
      EXPECT_LT(worker, 2);
      const int now = ++running;
      int seen = most.load();
      // Raises the maximum without a lock. A failed exchange loads the current value into seen,
      // and the loop ends once that is no smaller than now.
      while (now > seen && !most.compare_exchange_weak(seen, now)) {
      }
      // Keeps a job running long enough for others to overlap with it; instant jobs might never
      // show two at once.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      --running;
      ++ran;
    });
  }
  // Submitted last, after the 20 counted jobs, so the failure does not affect how many of them are
  // expected to run.
  workers.Submit([](int) { throw scaler::Error(scaler::ExitCode::kIoError, "a frame failed"); });
  workers.WaitAll();
  EXPECT_EQ(ran, 20);
  EXPECT_LE(most, 2);
  // WaitAll above is expected to return normally: the failure is held until this call, which
  // throws it on the caller's thread and clears it.
  EXPECT_THROW(workers.RethrowFailure(), scaler::Error);
  EXPECT_NO_THROW(workers.RethrowFailure()) << "once";
}

TEST(Capture, AFrameThatCannotBeWrittenEndsTheRun) {
  TempDir dir;
  CaptureSink sink(dir / "cc", 2);
  // Creates the capture's folder, which must exist before the blocking folder can be made inside
  // it.
  sink.Start();
  // A frame's name taken by a folder: its file cannot be created.
  fs::create_directory(dir / "cc" / "00002.png");
  try {
    // The write fails on a worker, so the error may surface at a later OnFrame or only in Finish;
    // both calls are therefore inside the try.
    for (int i = 0; i < 10; ++i) sink.OnFrame({i + 1, 0, *LookScreen(0)});
    sink.Finish(0);
    // FAIL records the failure and returns without throwing, so the handler below cannot swallow
    // it.
    FAIL() << "finished";
  } catch (const scaler::Error& e) {
    EXPECT_EQ(std::string(e.what()),
              "cannot write '" + (dir / "cc" / "00002.png").string() + "': File exists");
  }
}

// A frame's number has at least five digits and is padded with zeros only up to five: 100000 is
// accepted, 000001 is not. The extension must be one of the three in lower case with nothing after
// it, so a user's own notes.txt is not taken for a frame.
TEST(Capture, NamesItTakesForItsOwn) {
  for (const char* name : {"frames.tsv", "00001.png", "99999.txt", "100000.png", "1234567.txt",
                           "00001.attr", "100000.attr"})
    EXPECT_TRUE(IsCaptureFileName(name)) << name;
  for (const char* name : {"0001.png", "000001.png", "00001.PNG", "00001.png.part", ".00001.png",
                           "0000a.png", "00001.gif", "frames.tsv.old", "notes.txt", ".png",
                           "00001.attr.txt", "0001.attr", "00001.ATTR", "000001.attr"})
    EXPECT_FALSE(IsCaptureFileName(name)) << name;
}

}  // namespace
