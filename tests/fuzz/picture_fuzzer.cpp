// libFuzzer target for the picture tool's inputs: every input is a file
// given to `pcxtool convert` (PNG, JPEG, GIF, WebP or anything else), decoded and
// converted as that command does it, the fit and the dithering picked by
// the input's size. The outcome is a PCX file or an Error with a reason of
// one line; any other exception is a failure. A PCX made must be a
// well-formed 320x200 256-colour file of at most 65535 bytes that decodes
// to the picture converted, and that the demos' loader shows as it is.
#include <gif_lib.h>
#include <png.h>
#include <webp/encode.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <string>

#include "tests/fuzz/jpeg_bombs.h"
#include "tests/fuzz/jpeg_writer.h"
#include "tests/fuzz/seeds.h"
#include "tools/convert/convert.h"
#include "tools/convert/image_loader.h"
#include "tools/convert/pcx_image.h"
#include "tools/file_io.h"
#include "tools/pcx_reader.h"

namespace {

using fuzz::Bytes;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "picture_fuzzer: %s\n", what);
  std::abort();
}

void CheckPcx(const pcxkit::Converted& out) {
  if (out.pcx.size() > pcxkit::kMaxFileSize) Fail("a PCX file over 65535 bytes");
  std::optional<pcxkit::IndexedImage> decoded;
  try {
    decoded = pcxkit::DecodePcx(out.pcx);
  } catch (const scaler::Error& e) {
    std::fprintf(stderr, "picture_fuzzer: the PCX file made is %s\n", e.what());
    Fail("a PCX file that is not well-formed");
  }
  if (!(*decoded == out.image)) Fail("the PCX file holds another picture than the one converted");
  const pcxkit::DemoView view = pcxkit::ViewAsDemos(out.pcx);
  if (!view.palette_read || view.surface != out.image.pixels || view.dropped != 0)
    Fail("the demos' loader shows another picture");
  if (out.colours < 1 || out.colours > 256) Fail("a colour count out of range");
}

// --- Seeds: small pictures in each format and the shapes the tool meets.

uint8_t Shade(int x, int y, int channel) {
  return static_cast<uint8_t>(x * (3 + channel) + y * (5 - channel) + ((x / 4 + y / 4) & 1) * 90);
}

Bytes Png(int width, int height, uint32_t format) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(width);
  png.height = static_cast<png_uint_32>(height);
  png.format = format;
  const bool indexed = format & PNG_FORMAT_FLAG_COLORMAP;
  const int channels = indexed ? 1 : static_cast<int>(PNG_IMAGE_PIXEL_CHANNELS(format));
  Bytes colormap;
  if (indexed) {
    png.colormap_entries = 16;
    for (int i = 0; i < 16 * 3; ++i) colormap.push_back(static_cast<uint8_t>(i * 5));
  }
  Bytes pixels(static_cast<size_t>(width * height * channels));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < channels; ++c)
        pixels[static_cast<size_t>((y * width + x) * channels + c)] =
            indexed ? Shade(x, y, c) % 16 : Shade(x, y, c);
  const void* map = indexed ? colormap.data() : nullptr;
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&png, nullptr, &size, 0, pixels.data(), 0, map))
    Fail("cannot size a PNG seed");
  Bytes out(size);
  if (!png_image_write_to_memory(&png, out.data(), &size, 0, pixels.data(), 0, map))
    Fail("cannot write a PNG seed");
  out.resize(size);
  return out;
}

Bytes Jpeg(int width, int height, bool grey, bool progressive) {
  const int components = grey ? 1 : 3;
  return fuzz::EncodeJpeg(
      {.width = width, .height = height, .components = components, .progressive = progressive},
      [&](int y, uint8_t* row) {
        for (int x = 0; x < width; ++x)
          for (int c = 0; c < components; ++c)
            row[static_cast<size_t>(x * components + c)] = Shade(x, y, c);
      });
}

// A JPEG cut in half whose frame header declares 30000x3333, 100 million
// pixels: refused as truncated as soon as its data ends.
Bytes HugeAndCut(Bytes jpeg) {
  for (size_t at = 2; at + 9 < jpeg.size();) {
    const uint8_t marker = jpeg[at + 1];
    if (marker == 0xC0 || marker == 0xC2) {
      jpeg[at + 5] = 3333 >> 8, jpeg[at + 6] = 3333 & 0xFF;    // height
      jpeg[at + 7] = 30000 >> 8, jpeg[at + 8] = 30000 & 0xFF;  // width
      break;
    }
    at += 2 + (size_t{jpeg[at + 2]} << 8 | jpeg[at + 3]);
  }
  jpeg.resize(jpeg.size() / 2);
  return jpeg;
}

Bytes Webp(int width, int height) {
  Bytes rgba(static_cast<size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < 4; ++c)
        rgba[static_cast<size_t>((y * width + x) * 4 + c)] = c == 3 ? 255 : Shade(x, y, c);
  uint8_t* out = nullptr;
  const size_t size = WebPEncodeLosslessRGBA(rgba.data(), width, height, width * 4, &out);
  if (size == 0) Fail("cannot write a WebP seed");
  Bytes webp(out, out + size);
  WebPFree(out);
  return webp;
}

int AppendGif(GifFileType* gif, const GifByteType* data, int length) {
  auto* out = static_cast<Bytes*>(gif->UserData);
  out->insert(out->end(), data, data + length);
  return length;
}

struct GifFrame {
  int left, top, width, height;
  bool local_colours;
  int transparent;  // NO_TRANSPARENT_COLOR for none
};

Bytes Gif(int screen_width, int screen_height, std::initializer_list<GifFrame> frames) {
  Bytes out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, AppendGif, &error);
  if (!gif) Fail("cannot start a GIF seed");
  GifColorType colours[16];
  for (int i = 0; i < 16; ++i)
    colours[i] = {static_cast<GifByteType>(i * 16), static_cast<GifByteType>(255 - i * 16),
                  static_cast<GifByteType>(i * 40)};
  ColorMapObject* map = GifMakeMapObject(16, colours);
  EGifSetGifVersion(gif, true);
  EGifPutScreenDesc(gif, screen_width, screen_height, 4, 0, map);
  for (const GifFrame& f : frames) {
    GraphicsControlBlock gcb{};
    gcb.TransparentColor = f.transparent;
    gcb.DelayTime = 10;
    GifByteType ext[4];
    const size_t n = EGifGCBToExtension(&gcb, ext);
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(n), ext);
    EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, false, f.local_colours ? map : nullptr);
    std::vector<GifPixelType> line(static_cast<size_t>(f.width));
    for (int y = 0; y < f.height; ++y) {
      for (int x = 0; x < f.width; ++x) line[static_cast<size_t>(x)] = Shade(x, y, 0) % 16;
      EGifPutLine(gif, line.data(), f.width);
    }
  }
  EGifCloseFile(gif, &error);
  GifFreeMapObject(map);
  return out;
}

fuzz::Seeds MakeSeeds() {
  const Bytes png = Png(64, 40, PNG_FORMAT_RGBA);
  return {
      {"rgba-64x40.png", png},
      {"grey-10x300.png", Png(10, 300, PNG_FORMAT_GRAY)},
      {"palette-33x7.png", Png(33, 7, PNG_FORMAT_RGB_COLORMAP)},
      {"one-pixel.png", Png(1, 1, PNG_FORMAT_RGB)},
      {"cut.png", Bytes(png.begin(), png.begin() + static_cast<long>(png.size() / 2))},
      {"rgb-48x48.jpg", Jpeg(48, 48, false, false)},
      {"grey-progressive-40x24.jpg", Jpeg(40, 24, true, true)},
      {"wide-400x3.jpg", Jpeg(400, 3, false, false)},
      {"huge-cut.jpg", HugeAndCut(Jpeg(48, 48, false, false))},
      {"huge-cut-progressive.jpg", HugeAndCut(Jpeg(40, 24, true, true))},
      {"one-frame.gif", Gif(40, 30, {{0, 0, 40, 30, false, NO_TRANSPARENT_COLOR}})},
      {"two-frames-transparent.gif",
       Gif(40, 30, {{5, 5, 20, 10, false, 3}, {0, 0, 40, 30, true, NO_TRANSPARENT_COLOR}})},
      {"frame-past-the-screen.gif", Gif(16, 16, {{10, 12, 30, 20, false, NO_TRANSPARENT_COLOR}})},
      {"rgba-40x30.webp", Webp(40, 30)},
      // Progressive JPEGs whose scans hold no data, declaring 100 million
      // pixels: the last scan repeated 1000 times, or none (coefficients
      // of 800 MB), both refused undecoded; and a grey one within the
      // bounds, the dearest kind taken.
      {"cmyk-10000x10000-last-scan-1000-times.jpg",
       fuzz::ProgressiveBomb(fuzz::BombColours::kCmyk, 10000, 10000, 1000)},
      {"cmyk-10000x10000-no-data.jpg",
       fuzz::ProgressiveBomb(fuzz::BombColours::kCmyk, 10000, 10000, 0)},
      {"grey-10000x10000-last-scan-20-times.jpg",
       fuzz::ProgressiveBomb(fuzz::BombColours::kGrey, 10000, 10000, 20)},
      {"not-a-picture.txt", fuzz::ToBytes("P6\n2 2\n255\n")},
      {"empty", {}},
  };
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::MakeSeedsIfAsked(*argc, *argv, MakeSeeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  pcxkit::ConvertOptions options;
  options.fit = static_cast<pcxkit::FitMode>(size % 3);
  options.dither = size % 2 == 0;
  try {
    CheckPcx(pcxkit::ConvertPicture(std::span<const uint8_t>(data, size), options));
  } catch (const scaler::Error& error) {
    const std::string why = error.what();
    if (why.empty() || why.find('\n') != std::string::npos)
      Fail("an error without a reason of one line");
  }
  return 0;
}
