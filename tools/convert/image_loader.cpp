#include "tools/convert/image_loader.h"

#include <gif_lib.h>
#include <png.h>
#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <string_view>

// jpeglib.h needs FILE and size_t declared before it.
#include <jerror.h>
#include <jpeglib.h>

#include "tools/convert/error.h"
#include "tools/convert/picture_kind.h"

namespace pcxkit {
namespace {

void CheckSize(long long width, long long height) {
  if (width <= 0 || height <= 0)
    throw scaler::Error(scaler::ExitCode::kNoInput, "image has no pixels");
  if (width > kMaxSourceSide || height > kMaxSourceSide || width * height > kMaxSourcePixels)
    throw scaler::Error(scaler::ExitCode::kNoInput, "image too large (" + std::to_string(width) +
                                                        "x" + std::to_string(height) + ")");
}

bool TooLarge(long long width, long long height) {
  return width <= 0 || height <= 0 || width > kMaxSourceSide || height > kMaxSourceSide ||
         width * height > kMaxSourcePixels;
}

DecodedSize FullSize(int width, int height) {
  return {width, height, width, height, 1.0, 1.0};
}

// Hands a whole picture on row by row.
void Deliver(const RgbaImage& image, RowSink& sink) {
  sink.Begin(FullSize(image.width, image.height));
  for (int y = 0; y < image.height; ++y)
    sink.Row(y, image.rgba.data() + static_cast<size_t>(y) * image.width * 4);
}

// The decoders of libpng and libjpeg report errors by longjmp, which must
// not cross a C++ frame that has something to destroy. What the sink does
// runs in here, and an exception it throws waits in `error` until the
// decoder has been left.
template <typename Call>
bool Guarded(std::exception_ptr& error, Call call) noexcept {
  try {
    call();
    return true;
  } catch (...) {
    error = std::current_exception();
    return false;
  }
}

// --- PNG, through libpng's row interface: the rows of a picture that is not
// interlaced are handed on as they are decoded, one row held; an interlaced
// one is decoded whole first (its passes fill every row).

struct PngState {
  std::span<const uint8_t> bytes;
  size_t pos = 0;
  png_structp png = nullptr;
  png_infop info = nullptr;
  bool header_read = false;
  bool too_large = false;
  png_uint_32 width = 0, height = 0;
  char message[200] = {};
  std::exception_ptr sink_error;
  std::vector<uint8_t> pixels;
  std::vector<png_bytep> rows;
  ~PngState() {
    if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
  }
};

void PngError(png_structp png, png_const_charp message) {
  auto* s = static_cast<PngState*>(png_get_error_ptr(png));
  std::snprintf(s->message, sizeof s->message, "%s", message);
  png_longjmp(png, 1);
}

void PngWarning(png_structp, png_const_charp) {}

void PngRead(png_structp png, png_bytep out, size_t length) {
  auto* s = static_cast<PngState*>(png_get_io_ptr(png));
  if (length > s->bytes.size() - s->pos) png_error(png, "the file ends early");
  std::memcpy(out, s->bytes.data() + s->pos, length);
  s->pos += length;
}

// Returns false on failure, with the reason in s.
bool DecodePngInto(PngState& s, RowSink& sink) {
  s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &s, PngError, PngWarning);
  if (s.png) s.info = png_create_info_struct(s.png);
  if (!s.png || !s.info) throw std::bad_alloc();
  if (setjmp(png_jmpbuf(s.png))) return false;
  png_set_read_fn(s.png, &s, PngRead);
  png_read_info(s.png, s.info);
  s.width = png_get_image_width(s.png, s.info);
  s.height = png_get_image_height(s.png, s.info);
  s.header_read = true;
  if (TooLarge(s.width, s.height)) return s.too_large = true, false;
  const int type = png_get_color_type(s.png, s.info);
  const int depth = png_get_bit_depth(s.png, s.info);
  // Everything to 8-bit RGBA, as libpng's simplified API reads it.
  if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(s.png);
  if ((type & PNG_COLOR_MASK_COLOR) == 0 && depth < 8) png_set_expand_gray_1_2_4_to_8(s.png);
  const bool transparency = png_get_valid(s.png, s.info, PNG_INFO_tRNS) != 0;
  if (transparency) png_set_tRNS_to_alpha(s.png);
  if (depth == 16) png_set_scale_16(s.png);
  if ((type & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(s.png);
  if ((type & PNG_COLOR_MASK_ALPHA) == 0 && !transparency)
    png_set_add_alpha(s.png, 0xFF, PNG_FILLER_AFTER);
  const int passes = png_set_interlace_handling(s.png);
  png_read_update_info(s.png, s.info);
  const size_t row_bytes = size_t{s.width} * 4;
  if (png_get_rowbytes(s.png, s.info) != row_bytes) png_error(s.png, "unexpected row layout");
  const DecodedSize size = FullSize(static_cast<int>(s.width), static_cast<int>(s.height));
  if (!Guarded(s.sink_error, [&] { sink.Begin(size); })) return false;
  if (passes > 1) {
    s.pixels.resize(row_bytes * s.height);
    s.rows.resize(s.height);
    for (png_uint_32 y = 0; y < s.height; ++y) s.rows[y] = s.pixels.data() + y * row_bytes;
    png_read_image(s.png, s.rows.data());
    for (png_uint_32 y = 0; y < s.height; ++y)
      if (!Guarded(s.sink_error, [&] { sink.Row(static_cast<int>(y), s.rows[y]); })) return false;
  } else {
    s.pixels.resize(row_bytes);
    for (png_uint_32 y = 0; y < s.height; ++y) {
      png_read_row(s.png, s.pixels.data(), nullptr);
      if (!Guarded(s.sink_error, [&] { sink.Row(static_cast<int>(y), s.pixels.data()); }))
        return false;
    }
  }
  return true;
}

void DecodePng(std::span<const uint8_t> bytes, RowSink& sink) {
  PngState s;
  s.bytes = bytes;
  if (DecodePngInto(s, sink)) return;
  if (s.sink_error) std::rethrow_exception(s.sink_error);
  if (s.too_large) CheckSize(s.width, s.height);
  throw scaler::Error(
      scaler::ExitCode::kNoInput,
      std::string(s.header_read ? "truncated or damaged PNG data" : "damaged PNG header") + " (" +
          (s.message[0] ? s.message : "unknown error") + ")");
}

// --- JPEG. libjpeg reports errors by calling error_exit, which must not
// return: it jumps back to DecodeJpegInto, whose frame holds nothing that
// needs destroying.

enum class JpegFailure { kNone, kDamaged, kTruncated, kTooLarge, kBounds, kSink };

struct JpegState {
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr mgr;
  jpeg_progress_mgr progress;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX + 120] = {};
  JpegFailure failure = JpegFailure::kNone;
  int scan_seen = 0;
  long long blocks = 0;
  std::exception_ptr sink_error;
  std::vector<uint8_t> row;
  std::vector<uint8_t> rgba;
};

JpegState& StateOf(j_common_ptr cinfo) {
  return *static_cast<JpegState*>(cinfo->client_data);
}

[[noreturn]] void JpegFail(JpegState& s, JpegFailure failure) {
  s.failure = failure;
  std::longjmp(s.jump, 1);
}

void JpegErrorExit(j_common_ptr cinfo) {
  JpegState& s = StateOf(cinfo);
  const int code = cinfo->err->msg_code;
  if (code == JERR_NO_BACKING_STORE || code == JERR_OUT_OF_MEMORY) {
    std::snprintf(s.message, sizeof s.message,
                  "a JPEG of %ux%u that needs more than %ld MB to decode", s.cinfo.image_width,
                  s.cinfo.image_height, kMaxJpegMemory >> 20);
    JpegFail(s, JpegFailure::kBounds);
  }
  (*cinfo->err->format_message)(cinfo, s.message);
  JpegFail(s, JpegFailure::kDamaged);
}

// A file that ends early is refused: decoding stops at once rather than
// filling the rest of a picture that may declare 100 million pixels.
void JpegMessage(j_common_ptr cinfo, int level) {
  if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF)
    JpegFail(StateOf(cinfo), JpegFailure::kTruncated);
}

[[noreturn]] void ScanLimit(JpegState& s, int scans) {
  std::snprintf(s.message, sizeof s.message, "a JPEG of %d scans (at most %d are taken)", scans,
                kMaxJpegScans);
  JpegFail(s, JpegFailure::kBounds);
}

[[noreturn]] void BlockLimit(JpegState& s, int scans) {
  std::snprintf(s.message, sizeof s.message,
                "a JPEG whose %d scans decode more than %lld million blocks of 8x8 pixels", scans,
                kMaxJpegBlocks / 1'000'000);
  JpegFail(s, JpegFailure::kBounds);
}

// Called between the pieces of work of each scan (and of the output):
// counts the scans and the blocks they decode before a new one begins.
void JpegProgress(j_common_ptr common) {
  JpegState& s = StateOf(common);
  const jpeg_decompress_struct& c = s.cinfo;
  if (c.input_scan_number == s.scan_seen) return;
  s.scan_seen = c.input_scan_number;
  if (s.scan_seen > kMaxJpegScans) ScanLimit(s, s.scan_seen);
  for (int i = 0; i < c.comps_in_scan; ++i)
    s.blocks += static_cast<long long>(c.cur_comp_info[i]->width_in_blocks) *
                c.cur_comp_info[i]->height_in_blocks;
  if (s.blocks > kMaxJpegBlocks) BlockLimit(s, s.scan_seen);
}

// The scans the file holds and the blocks they decode, read from its
// markers before any is decoded: each marker segment is skipped by its
// length, and the entropy-coded data after a scan's header up to the next
// marker (0xFF and a byte that is neither 0, a fill 0xFF nor a restart).
struct ScanTotals {
  int scans = 0;
  long long blocks = 0;
};

ScanTotals CountScans(std::span<const uint8_t> bytes, const jpeg_decompress_struct& c) {
  ScanTotals totals;
  size_t at = 2;  // after SOI
  while (at + 1 < bytes.size()) {
    if (bytes[at] != 0xFF) {
      ++at;  // garbage between segments, which libjpeg skips too
      continue;
    }
    const uint8_t marker = bytes[at + 1];
    if (marker == 0xFF || marker == 0x00 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
      ++at;
      continue;
    }
    if (marker == 0xD9 || at + 3 >= bytes.size()) break;  // EOI, or cut short
    const size_t length = size_t{bytes[at + 2]} << 8 | bytes[at + 3];
    if (marker == 0xDA) {
      ++totals.scans;
      const int in_scan = at + 4 < bytes.size() ? bytes[at + 4] : 0;
      for (int i = 0; i < in_scan && at + 5 + 2 * i < bytes.size(); ++i) {
        const int id = bytes[at + 5 + 2 * i];
        for (int k = 0; k < c.num_components; ++k)
          if (c.comp_info[k].component_id == id)
            totals.blocks += static_cast<long long>(c.comp_info[k].width_in_blocks) *
                             c.comp_info[k].height_in_blocks;
      }
      // The entropy-coded data, to the next marker.
      at += 2 + length;
      while (at + 1 < bytes.size() &&
             !(bytes[at] == 0xFF && bytes[at + 1] != 0x00 && bytes[at + 1] != 0xFF &&
               !(bytes[at + 1] >= 0xD0 && bytes[at + 1] <= 0xD7)))
        ++at;
      continue;
    }
    at += 2 + length;
  }
  return totals;
}

// libjpeg's scale M/8, the smallest that still gives `needed` of the picture.
int JpegScale(double needed) {
  for (int m = 1; m < 8; ++m)
    if (m / 8.0 >= needed) return m;
  return 8;
}

bool DecodeJpegInto(std::span<const uint8_t> bytes, RowSink& sink, const NeededFraction& needed,
                    JpegState& s) {
  s.cinfo.client_data = &s;
  s.cinfo.err = jpeg_std_error(&s.mgr);
  s.mgr.error_exit = JpegErrorExit;
  s.mgr.emit_message = JpegMessage;
  if (setjmp(s.jump)) {
    jpeg_destroy_decompress(&s.cinfo);
    return false;
  }
  jpeg_create_decompress(&s.cinfo);
  s.cinfo.client_data = &s;
  s.cinfo.mem->max_memory_to_use = kMaxJpegMemory;
  s.progress.progress_monitor = JpegProgress;
  s.cinfo.progress = &s.progress;
  jpeg_mem_src(&s.cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&s.cinfo, TRUE);
  const int w = static_cast<int>(s.cinfo.image_width), h = static_cast<int>(s.cinfo.image_height);
  if (TooLarge(s.cinfo.image_width, s.cinfo.image_height)) JpegFail(s, JpegFailure::kTooLarge);
  // What the scans would cost, refused before any is decoded; the progress
  // monitor counts again as libjpeg goes, should it find scans this did not.
  const ScanTotals totals = CountScans(bytes, s.cinfo);
  if (totals.scans > kMaxJpegScans) ScanLimit(s, totals.scans);
  if (totals.blocks > kMaxJpegBlocks) BlockLimit(s, totals.scans);
  const bool cmyk = s.cinfo.jpeg_color_space == JCS_CMYK || s.cinfo.jpeg_color_space == JCS_YCCK;
  s.cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  const int m = needed ? JpegScale(needed(w, h)) : 8;
  s.cinfo.scale_num = static_cast<unsigned>(m);
  s.cinfo.scale_denom = 8;
  jpeg_start_decompress(&s.cinfo);
  DecodedSize size =
      FullSize(static_cast<int>(s.cinfo.output_width), static_cast<int>(s.cinfo.output_height));
  size.declared_width = w, size.declared_height = h;
  // Each 8x8 block becomes m x m pixels; the last ones may be cut.
  const bool exact = s.cinfo.output_width == (s.cinfo.image_width * m + 7) / 8 &&
                     s.cinfo.output_height == (s.cinfo.image_height * m + 7) / 8;
  size.scale_x = exact ? m / 8.0 : static_cast<double>(size.width) / w;
  size.scale_y = exact ? m / 8.0 : static_cast<double>(size.height) / h;
  if (!Guarded(s.sink_error, [&] { sink.Begin(size); })) JpegFail(s, JpegFailure::kSink);
  const int components = s.cinfo.output_components;
  s.row.resize(static_cast<size_t>(size.width) * components);
  s.rgba.resize(static_cast<size_t>(size.width) * 4);
  // Adobe's CMYK JPEGs store the inks inverted.
  const bool inverted = s.cinfo.saw_Adobe_marker;
  while (s.cinfo.output_scanline < s.cinfo.output_height) {
    const int y = static_cast<int>(s.cinfo.output_scanline);
    JSAMPROW rows[] = {s.row.data()};
    jpeg_read_scanlines(&s.cinfo, rows, 1);
    uint8_t* out = s.rgba.data();
    for (int x = 0; x < size.width; ++x) {
      const uint8_t* in = s.row.data() + x * components;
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
    if (!Guarded(s.sink_error, [&] { sink.Row(y, s.rgba.data()); }))
      JpegFail(s, JpegFailure::kSink);
  }
  // What follows the last row (trailing markers, a damaged end) is not read:
  // the picture is whole.
  jpeg_abort_decompress(&s.cinfo);
  jpeg_destroy_decompress(&s.cinfo);
  return true;
}

void DecodeJpeg(std::span<const uint8_t> bytes, RowSink& sink, const NeededFraction& needed) {
  auto state = std::make_unique<JpegState>();
  JpegState& s = *state;
  if (DecodeJpegInto(bytes, sink, needed, s)) return;
  switch (s.failure) {
    case JpegFailure::kSink:
      std::rethrow_exception(s.sink_error);
    case JpegFailure::kTooLarge:
      CheckSize(s.cinfo.image_width, s.cinfo.image_height);
      break;
    case JpegFailure::kTruncated:
      throw scaler::Error(scaler::ExitCode::kNoInput, "truncated JPEG data");
    case JpegFailure::kBounds:
      throw scaler::Error(scaler::ExitCode::kNoInput, std::string("refused ") + s.message);
    default:
      break;
  }
  throw scaler::Error(scaler::ExitCode::kNoInput,
                      std::string("damaged JPEG data (") + s.message + ")");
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
  if (!gif)
    throw scaler::Error(scaler::ExitCode::kNoInput,
                        std::string("damaged GIF data (") + GifErrorString(error) + ")");
  struct Closer {
    GifFileType* gif;
    ~Closer() { DGifCloseFile(gif, nullptr); }
  } closer{gif};
  const auto damaged = [gif] {
    return scaler::Error(
        scaler::ExitCode::kNoInput,
        std::string("truncated or damaged GIF data (") + GifErrorString(gif->Error) + ")");
  };

  if (gif->SWidth <= 0 || gif->SHeight <= 0)
    throw scaler::Error(scaler::ExitCode::kNoInput, "image has no pixels");
  CheckSize(gif->SWidth, gif->SHeight);
  int transparent = NO_TRANSPARENT_COLOR;
  for (GifRecordType type = UNDEFINED_RECORD_TYPE; type != IMAGE_DESC_RECORD_TYPE;) {
    if (DGifGetRecordType(gif, &type) != GIF_OK) throw damaged();
    if (type == TERMINATE_RECORD_TYPE)
      throw scaler::Error(scaler::ExitCode::kNoInput, "GIF without an image");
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
  if (d.Width <= 0 || d.Height <= 0)
    throw scaler::Error(scaler::ExitCode::kNoInput, "GIF image has no pixels");
  CheckSize(d.Width, d.Height);
  const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
  if (!map) throw scaler::Error(scaler::ExitCode::kNoInput, "GIF image without a colour table");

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

// --- WebP: a still picture, or the first frame of an animation on its canvas.

RgbaImage DecodeWebp(std::span<const uint8_t> bytes) {
  WebPBitstreamFeatures features;
  if (WebPGetFeatures(bytes.data(), bytes.size(), &features) != VP8_STATUS_OK)
    throw scaler::Error(scaler::ExitCode::kNoInput, "damaged WebP header");
  CheckSize(features.width, features.height);
  RgbaImage image{features.width, features.height, {}};
  if (!features.has_animation) {
    image.rgba.resize(static_cast<size_t>(image.width) * image.height * 4);
    if (!WebPDecodeRGBAInto(bytes.data(), bytes.size(), image.rgba.data(), image.rgba.size(),
                            image.width * 4))
      throw scaler::Error(scaler::ExitCode::kNoInput, "truncated or damaged WebP data");
    return image;
  }
  WebPAnimDecoderOptions options;
  if (!WebPAnimDecoderOptionsInit(&options))
    throw scaler::Error(scaler::ExitCode::kNoInput, "cannot start libwebp");
  options.color_mode = MODE_RGBA;
  options.use_threads = 0;
  const WebPData data{bytes.data(), bytes.size()};
  std::unique_ptr<WebPAnimDecoder, void (*)(WebPAnimDecoder*)> decoder(
      WebPAnimDecoderNew(&data, &options), WebPAnimDecoderDelete);
  if (!decoder) throw scaler::Error(scaler::ExitCode::kNoInput, "damaged WebP animation");
  WebPAnimInfo info;
  if (!WebPAnimDecoderGetInfo(decoder.get(), &info))
    throw scaler::Error(scaler::ExitCode::kNoInput, "damaged WebP animation");
  CheckSize(info.canvas_width, info.canvas_height);
  uint8_t* canvas = nullptr;
  int timestamp = 0;
  if (!WebPAnimDecoderGetNext(decoder.get(), &canvas, &timestamp))
    throw scaler::Error(scaler::ExitCode::kNoInput, "truncated or damaged WebP data");
  image.width = static_cast<int>(info.canvas_width);
  image.height = static_cast<int>(info.canvas_height);
  image.rgba.assign(canvas, canvas + static_cast<size_t>(image.width) * image.height * 4);
  return image;
}

// Collects the rows into one picture.
class WholeImage : public RowSink {
 public:
  RgbaImage image;
  void Begin(const DecodedSize& size) override {
    image.width = size.width;
    image.height = size.height;
    image.rgba.resize(static_cast<size_t>(size.width) * size.height * 4);
  }
  void Row(int y, const uint8_t* rgba) override {
    std::copy_n(rgba, static_cast<size_t>(image.width) * 4,
                image.rgba.data() + static_cast<size_t>(y) * image.width * 4);
  }
};

}  // namespace

void DecodeImage(std::span<const uint8_t> bytes, RowSink& sink, const NeededFraction& needed) {
  const std::string_view head(reinterpret_cast<const char*>(bytes.data()),
                              std::min(bytes.size(), kPictureHeadSize));
  switch (KindOfPicture(head)) {
    case PictureKind::kPng:
      return DecodePng(bytes, sink);
    case PictureKind::kJpeg:
      return DecodeJpeg(bytes, sink, needed);
    case PictureKind::kGif:
      return Deliver(DecodeGif(bytes), sink);
    case PictureKind::kWebp:
      return Deliver(DecodeWebp(bytes), sink);
    case PictureKind::kPcx:
      throw scaler::Error(scaler::ExitCode::kNoInput,
                          "a PCX picture, not a PNG, JPEG, GIF or WebP picture");
    case PictureKind::kOther:
      break;
  }
  throw scaler::Error(scaler::ExitCode::kNoInput,
                      WhatThePictureIs(head) + ", not a PNG, JPEG, GIF or WebP picture");
}

RgbaImage DecodeImage(std::span<const uint8_t> bytes) {
  WholeImage whole;
  DecodeImage(bytes, whole, nullptr);
  return std::move(whole.image);
}

}  // namespace pcxkit
