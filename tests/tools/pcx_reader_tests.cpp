/*
 * Checks the two ways of reading a 320x200 PCX: DecodePcx, which throws scaler::Error for a file
 * that breaks the format, and ViewAsDemos, which takes even an empty file and reports what the
 * demos would show. Good files come from EncodePcx over MixedPicture, so the first two tests lean
 * on the writer. FileWithData puts together files a writer would not make. Marker and palette are
 * found by counting back from the end: 768 palette bytes with the marker before them.
 */
#include "tools/pcx_reader.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "tests/support/images.h"
#include "tests/support/run_program.h"
#include "tests/tools/mixed_picture.h"
#include "tools/convert/pcx_writer.h"

namespace {

using Bytes = std::vector<uint8_t>;

TEST(PcxReader, RoundTripsWhatTheWriterWrites) {
  for (uint32_t seed : {1u, 2u, 99u}) {
    const pcxkit::IndexedImage image = testing_support::MixedPicture(seed);
    const Bytes file = pcxkit::EncodePcx(image);
    EXPECT_EQ(pcxkit::DecodePcx(file), image);

    const pcxkit::DemoView view = pcxkit::ViewAsDemos(file);
    EXPECT_EQ(view.surface, image.pixels);
    EXPECT_EQ(view.decoded, pcxkit::kPixelCount);
    EXPECT_EQ(view.unread, 1u) << "only the marker is left when the screen is full";
    for (size_t i = 0; i < pcxkit::kPaletteSize; ++i)
      ASSERT_EQ(view.palette6[i], image.palette[i] >> 2);
  }
}

TEST(PcxReader, RefusesWhatIsNotA320x200PictureWithPalette) {
  const Bytes good = pcxkit::EncodePcx(testing_support::MixedPicture(5));
  // Each entry breaks one thing in a file that is otherwise good, so a refusal can only come from
  // that. The width case sets xmax to 0x027F, 639.
  const struct {
    const char* what;
    std::function<void(Bytes&)> spoil;
  } cases[] = {
      {"manufacturer", [](Bytes& f) { f[0] = 0; }},
      {"encoding", [](Bytes& f) { f[2] = 0; }},
      {"bits per pixel", [](Bytes& f) { f[3] = 4; }},
      {"planes", [](Bytes& f) { f[65] = 3; }},
      {"width", [](Bytes& f) { f[8] = 0x7F, f[9] = 0x02; }},
      {"bytes per line", [](Bytes& f) { f[66] = 100, f[67] = 0; }},
      {"marker", [](Bytes& f) { f[f.size() - 769] = 0; }},
      {"data ends early", [](Bytes& f) { f.erase(f.begin() + 1000, f.end() - 769); }},
      {"shorter than a header", [](Bytes& f) { f.resize(100); }},
  };
  for (const auto& c : cases) {
    Bytes file = good;
    c.spoil(file);
    try {
      pcxkit::DecodePcx(file);
      // Not fatal, so the remaining cases still run; an exception of another type leaves the test
      // and fails it.
      ADD_FAILURE() << c.what << " is taken";
    } catch (const scaler::Error& e) {
      EXPECT_FALSE(e.message().empty()) << c.what;
    }
  }
}

// Header of zeros, data, marker, palette bytes 40, 41, ...
Bytes FileWithData(const Bytes& data) {
  Bytes file;
  file.reserve(128 + data.size() + 1 + pcxkit::kPaletteSize);
  file.resize(128, 0);
  file.insert(file.end(), data.begin(), data.end());
  file.push_back(12);
  // The cast wraps: byte 216 of the palette is 0 again.
  for (size_t i = 0; i < pcxkit::kPaletteSize; ++i) file.push_back(static_cast<uint8_t>(40 + i));
  return file;
}

// The loader of the demos reads the data up to the palette, whatever the header says.
TEST(PcxReader, ViewsFilesAsTheDemosLoadThem) {
  {
    SCOPED_TRACE("a run of count 0 writes nothing, 193 200 one pixel of 200, 255 0 63 zeros");
    // One pixel of 200, 63 zeros, the 5 and the marker make 66.
    const auto v = pcxkit::ViewAsDemos(FileWithData({192, 77, 193, 200, 255, 0, 5}));
    EXPECT_EQ(v.empty_packets, 1u);
    EXPECT_EQ(v.surface[0], 200);
    EXPECT_EQ(v.surface[64], 5);
    EXPECT_EQ(v.surface[65], 12) << "the marker is decoded as one more pixel";
    EXPECT_EQ(v.decoded, 66u);
  }
  {
    SCOPED_TRACE("data for more than the screen is cut at 64000 bytes");
    Bytes data;
    for (int i = 0; i < 1016; ++i) data.insert(data.end(), {0xFF, 3});  // 64008 pixels
    const auto v = pcxkit::ViewAsDemos(FileWithData(data));
    EXPECT_EQ(v.decoded, pcxkit::kPixelCount);
    // The first 1015 runs give 63945 pixels; the last fits 55 of its 63, which leaves 8.
    EXPECT_EQ(v.dropped, 8u);
  }
  {
    SCOPED_TRACE("a run that starts on the last data byte takes the first palette byte");
    Bytes file = FileWithData({5});
    // A run of 3: with the 5 before it that makes 4 pixels.
    file[file.size() - 769] = 0xC3;  // where the marker belongs
    const auto v = pcxkit::ViewAsDemos(file);
    EXPECT_EQ(v.decoded, 4u);
    EXPECT_EQ(v.surface[3], 40);
  }
  {
    SCOPED_TRACE("768 to 896 bytes decode nothing but have a palette");
    // The last 768 of the 800 bytes are palette, which leaves 32, fewer than the 128 of a header.
    const auto v = pcxkit::ViewAsDemos(Bytes(800, 0xC5));
    EXPECT_EQ(v.decoded, 0u);
    EXPECT_TRUE(v.palette_read);
    EXPECT_EQ(v.palette6[0], 0xC5 >> 2);
  }
  for (size_t size : {0u, 1u, 767u}) {
    SCOPED_TRACE("shorter than 768 bytes: no palette, run-time error 100");
    const auto v = pcxkit::ViewAsDemos(Bytes(size, 0xFF));
    EXPECT_EQ(v.decoded, 0u);
    EXPECT_FALSE(v.palette_read);
  }
}

}  // namespace
