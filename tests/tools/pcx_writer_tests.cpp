/*
 * Pins the PCX writer at three levels: EncodeLine turns one line into runs, EncodePcx puts the
 * lines between a header and the marker with its palette, and OrderPaletteForRle renumbers colours
 * beforehand to keep the file small. A run byte is 0xC0 plus a count of 1 to 63, so a value of 192
 * or more cannot stand alone and costs two bytes. The tests look at the bytes without the reader,
 * so a mistake shared by both sides would still show.
 */
#include "tools/convert/pcx_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tests/support/images.h"
#include "tests/support/run_program.h"
#include "tests/tools/mixed_picture.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Repeat(uint8_t value, int count) {
  // Parentheses pick the count-and-value constructor; braces would be read as a list of elements.
  return Bytes(count, value);
}

TEST(PcxWriter, EncodesRunsAndLoneBytes) {
  // The count sits in the low six bits: 320 alike are 5 x 63 = 315 and a rest of 5, written 0xC5.
  // A rest of one goes bare below 192, otherwise behind 0xC1.
  const struct {
    const char* what;
    Bytes line;
    Bytes encoded;
  } cases[] = {
      {"lone bytes below 192 stand for themselves", {0, 5, 191}, {0, 5, 191}},
      {"a lone 192 is a run of one", {192}, {0xC1, 192}},
      {"a lone 255 is a run of one", {7, 255, 7}, {7, 0xC1, 255, 7}},
      {"two alike are a run", {9, 9}, {0xC2, 9}},
      {"63 alike fill one run", Repeat(4, 63), {0xFF, 4}},
      {"64 alike: a full run and a lone byte", Repeat(4, 64), {0xFF, 4, 4}},
      {"64 of 200: a full run and a run of one", Repeat(200, 64), {0xFF, 200, 0xC1, 200}},
      {"a line of 320 alike: five full runs and one of 5",
       Repeat(0, 320),
       {0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xC5, 0}},
  };
  for (const auto& c : cases) {
    Bytes out;
    pcxkit::EncodeLine(c.line, out);
    EXPECT_EQ(out, c.encoded) << c.what;
  }
}

// Splits the pixel data into lines as a reader would and checks the encoder's rules.
TEST(PcxWriter, RunsStayInsideLinesAndHoldOneTo63) {
  const pcxkit::IndexedImage image = testing_support::MixedPicture(7);
  const Bytes file = pcxkit::EncodePcx(image);
  size_t pos = pcxkit::kHeaderSize;
  for (int y = 0; y < pcxkit::kHeight; ++y) {
    int x = 0;
    while (x < pcxkit::kWidth) {
      ASSERT_LT(pos, file.size() - 769) << "line " << y;
      const uint8_t b = file[pos++];
      int count = 1;
      uint8_t value = b;
      if (b >= 0xC0) {
        count = b & 0x3F;
        value = file[pos++];
        // A count of 0 would use up two bytes and leave x where it was.
        ASSERT_GE(count, 1) << "empty run in line " << y;
      }
      // Has to come before the loop below, which would otherwise index past the line.
      ASSERT_LE(x + count, pcxkit::kWidth) << "run crosses the end of line " << y;
      for (int i = 0; i < count; ++i, ++x) ASSERT_EQ(value, image.at(x, y)) << x << "," << y;
    }
  }
  EXPECT_EQ(pos, file.size() - 769) << "data after the last line";
}

TEST(PcxWriter, LaysOutHeaderDataMarkerAndPalette) {
  const pcxkit::IndexedImage image = testing_support::MixedPicture(3);
  const Bytes file = pcxkit::EncodePcx(image);
  const struct {
    int offset;
    int value;  // 16-bit little-endian where wide
    bool wide;
    const char* field;
  } fields[] = {{0, 10, false, "manufacturer"},
                {1, 5, false, "version"},
                {2, 1, false, "encoding"},
                {3, 8, false, "bits per pixel"},
                {4, 0, true, "xmin"},
                {6, 0, true, "ymin"},
                {8, 319, true, "xmax"},
                {10, 199, true, "ymax"},
                {12, 320, true, "hdpi"},
                {14, 200, true, "vdpi"},
                {64, 0, false, "reserved"},
                {65, 1, false, "planes"},
                {66, 320, true, "bytes per line"},
                {68, 1, true, "palette type"}};
  for (const auto& f : fields) {
    // The shift binds tighter than the or: 319 is stored as 0x3F, 0x01 and read as 63 + 256.
    const int v = f.wide ? file[f.offset] | file[f.offset + 1] << 8 : file[f.offset];
    EXPECT_EQ(v, f.value) << f.field;
  }
  // Fatal, since the offsets below are unsigned and count back from the end.
  ASSERT_GT(file.size(), 128u + 769u);
  EXPECT_EQ(file[file.size() - 769], 12);
  EXPECT_TRUE(std::equal(image.palette.begin(), image.palette.end(), file.end() - 768));
}

TEST(PcxWriter, PaletteOrderPutsLonePixelsBelow192AndKeepsThePicture) {
  // A checkerboard of colours 250 and 251 costs two bytes a pixel as it stands.
  pcxkit::IndexedImage image = testing_support::MixedPicture(1);
  // No neighbours are alike and both colours are above 191, so the data takes 64000 x 2 = 128000
  // bytes.
  for (int y = 0; y < pcxkit::kHeight; ++y)
    for (int x = 0; x < pcxkit::kWidth; ++x) image.at(x, y) = (x + y) % 2 ? 250 : 251;
  const pcxkit::IndexedImage before = image;
  EXPECT_GT(pcxkit::EncodePcx(image).size(), pcxkit::kMaxFileSize);

  pcxkit::OrderPaletteForRle(image);
  for (size_t i = 0; i < image.pixels.size(); ++i) {
    ASSERT_LT(image.pixels[i], 192);
    // Indexes may change but colours may not, so the comparison goes through both palettes.
    for (int k = 0; k < 3; ++k)
      ASSERT_EQ(image.palette[3 * image.pixels[i] + k], before.palette[3 * before.pixels[i] + k]);
  }
  // At one byte a pixel the most is 128 + 64000 + 769 = 64897 bytes.
  EXPECT_LE(pcxkit::EncodePcx(image).size(), pcxkit::kMaxFileSize);
}

}  // namespace
