#include "tools/convert/image_loader.h"

#include <gif_lib.h>
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>

// jpeglib.h needs FILE and size_t declared before it.
#include <jerror.h>
#include <jpeglib.h>

#include "tools/convert/error.h"

namespace pcxkit {
namespace {

void CheckSize(long long width, long long height) {
  if (width <= 0 || height <= 0) throw Error("image has no pixels");
  if (width > kMaxSourceSide || height > kMaxSourceSide || width * height > kMaxSourcePixels)
    throw Error("image too large (" + std::to_string(width) + "x" + std::to_string(height) + ")");
}

bool StartsWith(std::span<const uint8_t> bytes, std::string_view magic) {
  return bytes.size() >= magic.size() &&
         std::equal(magic.begin(), magic.end(), bytes.begin(),
                    [](char m, uint8_t b) { return static_cast<uint8_t>(m) == b; });
}

// --- PNG, through libpng's simplified API, which reports errors without longjmp.

RgbaImage DecodePng(std::span<const uint8_t> bytes) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  const auto fail = [&png](const char* what) {
    const std::string message = png.message[0] ? png.message : "unknown error";
    png_image_free(&png);
    return Error(std::string(what) + " (" + message + ")");
  };
  if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size()))
    throw fail("damaged PNG header");
  try {
    CheckSize(png.width, png.height);
  } catch (...) {
    png_image_free(&png);
    throw;
  }
  png.format = PNG_FORMAT_RGBA;
  RgbaImage image{static_cast<int>(png.width), static_cast<int>(png.height), {}};
  image.rgba.resize(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, image.rgba.data(), 0, nullptr))
    throw fail("truncated or damaged PNG data");
  png_image_free(&png);
  return image;
}

// --- JPEG. libjpeg reports errors by calling error_exit, which must not return: it jumps
// back to DecodeJpegInto, whose frame holds nothing that needs destroying.

struct JpegErrors {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
  bool truncated;
};

void JpegErrorExit(j_common_ptr cinfo) {
  auto* errors = reinterpret_cast<JpegErrors*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, errors->message);
  std::longjmp(errors->jump, 1);
}

// A file that ends early is refused: decoding stops at once rather than
// filling the rest of a picture that may declare 100 million pixels.
void JpegMessage(j_common_ptr cinfo, int level) {
  auto* errors = reinterpret_cast<JpegErrors*>(cinfo->err);
  if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF) {
    errors->truncated = true;
    std::longjmp(errors->jump, 1);
  }
}

struct JpegState {
  jpeg_decompress_struct cinfo;
  JpegErrors errors;
  std::vector<uint8_t> row;
  bool too_large;
};

// Returns false on failure, with the reason in state.errors.message or state.too_large.
bool DecodeJpegInto(std::span<const uint8_t> bytes, RgbaImage& image, JpegState& s) {
  s.cinfo.err = jpeg_std_error(&s.errors.mgr);
  s.errors.mgr.error_exit = JpegErrorExit;
  s.errors.mgr.emit_message = JpegMessage;
  if (setjmp(s.errors.jump)) {
    jpeg_destroy_decompress(&s.cinfo);
    return false;
  }
  jpeg_create_decompress(&s.cinfo);
  jpeg_mem_src(&s.cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&s.cinfo, TRUE);
  const long long w = s.cinfo.image_width, h = s.cinfo.image_height;
  if (w <= 0 || h <= 0 || w > kMaxSourceSide || h > kMaxSourceSide || w * h > kMaxSourcePixels) {
    s.too_large = true;
    jpeg_destroy_decompress(&s.cinfo);
    return false;
  }
  const bool cmyk = s.cinfo.jpeg_color_space == JCS_CMYK || s.cinfo.jpeg_color_space == JCS_YCCK;
  s.cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  jpeg_start_decompress(&s.cinfo);
  image.width = static_cast<int>(s.cinfo.output_width);
  image.height = static_cast<int>(s.cinfo.output_height);
  image.rgba.resize(static_cast<size_t>(image.width) * image.height * 4);
  s.row.resize(static_cast<size_t>(image.width) * s.cinfo.output_components);
  // Adobe's CMYK JPEGs store the inks inverted.
  const bool inverted = s.cinfo.saw_Adobe_marker;
  while (s.cinfo.output_scanline < s.cinfo.output_height) {
    uint8_t* out = image.rgba.data() + size_t{s.cinfo.output_scanline} * image.width * 4;
    JSAMPROW rows[] = {s.row.data()};
    jpeg_read_scanlines(&s.cinfo, rows, 1);
    for (int x = 0; x < image.width; ++x) {
      const uint8_t* in = s.row.data() + x * s.cinfo.output_components;
      if (cmyk) {
        const int k = inverted ? in[3] : 255 - in[3];
        for (int ch = 0; ch < 3; ++ch)
          out[4 * x + ch] =
              static_cast<uint8_t>(((inverted ? in[ch] : 255 - in[ch]) * k + 127) / 255);
      } else {
        std::copy_n(in, 3, out + 4 * x);
      }
      out[4 * x + 3] = 255;
    }
  }
  jpeg_finish_decompress(&s.cinfo);
  jpeg_destroy_decompress(&s.cinfo);
  return true;
}

RgbaImage DecodeJpeg(std::span<const uint8_t> bytes) {
  RgbaImage image;
  JpegState state{};
  if (!DecodeJpegInto(bytes, image, state)) {
    if (state.too_large) CheckSize(state.cinfo.image_width, state.cinfo.image_height);
    if (state.errors.truncated) throw Error("truncated JPEG data");
    throw Error(std::string("damaged JPEG data (") + state.errors.message + ")");
  }
  return image;
}

// --- GIF: the first image, placed on the logical screen, transparent elsewhere.

struct GifSource {
  std::span<const uint8_t> bytes;
  size_t pos = 0;
};

int ReadGif(GifFileType* gif, GifByteType* buffer, int length) {
  auto* source = static_cast<GifSource*>(gif->UserData);
  const size_t n = std::min<size_t>(length, source->bytes.size() - source->pos);
  std::memcpy(buffer, source->bytes.data() + source->pos, n);
  source->pos += n;
  return static_cast<int>(n);
}

// Reads records up to the first image only, so that no later frame is ever
// decoded or held, and checks that image's declared size before decoding it.
// Its rows are decoded one at a time and only what lies on the logical
// screen is kept.
RgbaImage DecodeGif(std::span<const uint8_t> bytes) {
  GifSource source{bytes};
  int error = 0;
  GifFileType* gif = DGifOpen(&source, ReadGif, &error);
  if (!gif) throw Error(std::string("damaged GIF data (") + GifErrorString(error) + ")");
  struct Closer {
    GifFileType* gif;
    ~Closer() { DGifCloseFile(gif, nullptr); }
  } closer{gif};
  const auto damaged = [gif] {
    return Error(std::string("truncated or damaged GIF data (") + GifErrorString(gif->Error) + ")");
  };

  if (gif->SWidth <= 0 || gif->SHeight <= 0) throw Error("image has no pixels");
  CheckSize(gif->SWidth, gif->SHeight);
  int transparent = NO_TRANSPARENT_COLOR;
  for (GifRecordType type = UNDEFINED_RECORD_TYPE; type != IMAGE_DESC_RECORD_TYPE;) {
    if (DGifGetRecordType(gif, &type) != GIF_OK) throw damaged();
    if (type == TERMINATE_RECORD_TYPE) throw Error("GIF without an image");
    if (type != EXTENSION_RECORD_TYPE) continue;
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif, &code, &block) != GIF_OK) throw damaged();
    // The graphics control block of the image that follows.
    GraphicsControlBlock gcb;
    if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr &&
        DGifExtensionToGCB(block[0], block + 1, &gcb) == GIF_OK)
      transparent = gcb.TransparentColor;
    while (block != nullptr)
      if (DGifGetExtensionNext(gif, &block) != GIF_OK) throw damaged();
  }
  if (DGifGetImageDesc(gif) != GIF_OK) throw damaged();
  const GifImageDesc& d = gif->Image;
  if (d.Width <= 0 || d.Height <= 0) throw Error("GIF image has no pixels");
  CheckSize(d.Width, d.Height);
  const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
  if (!map) throw Error("GIF image without a colour table");

  RgbaImage image{gif->SWidth, gif->SHeight, {}};
  image.rgba.assign(static_cast<size_t>(image.width) * image.height * 4, 0);
  std::vector<GifPixelType> line(static_cast<size_t>(d.Width));
  // An interlaced image comes in four passes: every 8th row from 0, every
  // 8th from 4, every 4th from 2, every 2nd from 1.
  static constexpr int kPassStart[] = {0, 4, 2, 1}, kPassStep[] = {8, 8, 4, 2};
  int pass = 0, row = 0;
  for (int n = 0; n < d.Height; ++n) {
    if (DGifGetLine(gif, line.data(), d.Width) != GIF_OK) throw damaged();
    int y = n;
    if (d.Interlace) {
      while (row >= d.Height) row = kPassStart[++pass];
      y = row;
      row += kPassStep[pass];
    }
    const int sy = d.Top + y;
    if (sy >= image.height) continue;
    for (int x = 0; x < d.Width; ++x) {
      const int sx = d.Left + x;
      if (sx >= image.width) break;
      const int index = line[static_cast<size_t>(x)];
      if (index == transparent) continue;
      uint8_t* out = image.rgba.data() + (static_cast<size_t>(sy) * image.width + sx) * 4;
      if (index < map->ColorCount) {
        const GifColorType& c = map->Colors[index];
        out[0] = c.Red, out[1] = c.Green, out[2] = c.Blue;
      }
      out[3] = 255;
    }
  }
  return image;
}

}  // namespace

RgbaImage DecodeImage(std::span<const uint8_t> bytes) {
  if (StartsWith(bytes, "\x89PNG\r\n\x1a\n")) return DecodePng(bytes);
  if (StartsWith(bytes, "\xFF\xD8\xFF")) return DecodeJpeg(bytes);
  if (StartsWith(bytes, "GIF87a") || StartsWith(bytes, "GIF89a")) return DecodeGif(bytes);
  if (bytes.empty()) throw Error("empty file");
  throw Error("not a PNG, JPEG or GIF image");
}

}  // namespace pcxkit
