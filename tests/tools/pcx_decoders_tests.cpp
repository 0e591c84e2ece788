// Decoders written elsewhere (netpbm's pcxtoppm, ImageMagick) read our files as we do.
#include <gtest/gtest.h>

#include "tests/support/images.h"
#include "tests/support/run_program.h"
#include "tests/support/skip.h"
#include "tests/tools/mixed_picture.h"
#include "tools/convert/pcx_writer.h"
#include "tools/pcx_reader.h"

namespace {

namespace fs = std::filesystem;

struct Decoder {
  const char* name;
  fs::path program;
};

// Lists just the decoders this machine has; the tests skip themselves when the list is empty.
std::vector<Decoder> Decoders() {
  std::vector<Decoder> found;
  if (fs::path p = testing_support::FindProgram("pcxtoppm"); !p.empty())
    found.push_back({"pcxtoppm", p});
  // Decode recognises ImageMagick by this very path, so the two must change together.
  if (fs::exists("/usr/bin/convert")) found.push_back({"ImageMagick", "/usr/bin/convert"});
  return found;
}

testing_support::Ppm Decode(const Decoder& d, const fs::path& pcx) {
  // Both write a PPM on standard output.
  const testing_support::RunResult r =
      d.program == "/usr/bin/convert"
          ? testing_support::RunCommand({d.program, "pcx:" + pcx.string(), "ppm:-"})
          : testing_support::RunCommand({d.program, pcx.string()});
  // EXPECT and not ASSERT, because ASSERT cannot return from a function with a result. After a
  // failure the output is still parsed.
  EXPECT_EQ(r.exit_code, 0) << d.name << ": " << r.err;
  return testing_support::ParsePpm(
      std::span(reinterpret_cast<const uint8_t*>(r.out.data()), r.out.size()));
}

// ASSERT leaves only this function, at the first wrong pixel, so the caller's loop still goes on
// to the next decoder.
void ExpectSamePixels(const testing_support::Ppm& ppm, const pcxkit::IndexedImage& image,
                      const char* who) {
  ASSERT_EQ(ppm.width, pcxkit::kWidth) << who;
  ASSERT_EQ(ppm.height, pcxkit::kHeight) << who;
  // A PPM has no palette, so colours are compared, not indices: a pixel of index 5 must show
  // palette bytes 15 to 17.
  for (size_t i = 0; i < pcxkit::kPixelCount; ++i)
    for (int k = 0; k < 3; ++k)
      ASSERT_EQ(ppm.rgb[3 * i + k], image.palette[3 * image.pixels[i] + k])
          << who << ": pixel " << i % pcxkit::kWidth << "," << i / pcxkit::kWidth;
}

TEST(PcxDecoders, AgreeWithOurWriter) {
  const auto decoders = Decoders();
  if (decoders.empty()) SCALER_SKIP() << "neither pcxtoppm nor /usr/bin/convert is installed";
  testing_support::TempDir dir;
  const pcxkit::IndexedImage image = testing_support::MixedPicture(42);
  const fs::path file = dir / "mixed.pcx";
  // The file comes straight from the writer, and the decoders are held to the picture in memory,
  // so our own reader plays no part here.
  testing_support::WriteBytes(file, pcxkit::EncodePcx(image));
  for (const Decoder& d : decoders) ExpectSamePixels(Decode(d, file), image, d.name);
}

TEST(PcxDecoders, AgreeOnAConvertedPicture) {
  const auto decoders = Decoders();
  if (decoders.empty()) SCALER_SKIP() << "neither pcxtoppm nor /usr/bin/convert is installed";
  testing_support::TempDir dir;
  // A smooth picture with a sharp-edged block, dithered by the converter.
  std::vector<uint8_t> rgba(400 * 300 * 4);
  // The block covers 151 to 249 and 101 to 199, as the comparisons are strict. Red and green run
  // from 0 to 255 across the picture, and blue ends at (399 + 299) / 3 = 232, so no cast wraps.
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 400; ++x) {
      uint8_t* p = &rgba[(y * 400 + x) * 4];
      const bool block = x > 150 && x < 250 && y > 100 && y < 200;
      p[0] = static_cast<uint8_t>(block ? 250 : x * 255 / 399);
      p[1] = static_cast<uint8_t>(block ? 40 : y * 255 / 299);
      p[2] = static_cast<uint8_t>((x + y) / 3);
      p[3] = 255;
    }
  testing_support::WritePng(dir / "in.png", 400, 300, rgba);
  const auto r = testing_support::RunCommand(
      {PCXTOOL, "convert", (dir / "in.png").string(), (dir / "out.pcx").string()});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // The reference is our reading of the same file, not in.png: dithering to a palette and scaling
  // to the screen have changed the pixels.
  const pcxkit::IndexedImage ours = pcxkit::DecodePcx(testing_support::ReadBytes(dir / "out.pcx"));
  for (const Decoder& d : decoders) ExpectSamePixels(Decode(d, dir / "out.pcx"), ours, d.name);
}

}  // namespace
