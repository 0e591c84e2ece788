// Decodes a PNG (libpng), JPEG (libjpeg), GIF (giflib, first frame) or WebP
// (libwebp, first frame) held in memory into 8-bit RGBA, telling the format
// by its first bytes.
//
// The rows are handed on one at a time, top to bottom, to a RowSink, so that
// a decoder that can give them as they come (a PNG that is not interlaced, a
// JPEG) never holds the whole picture. A JPEG is decoded at the smallest of
// libjpeg's scales (1/8 to 8/8) that still gives the caller the pixels it
// says it needs.
//
// The work is bounded by what the file declares and by what it holds: the
// size (kMaxSourcePixels, kMaxSourceSide), and for a JPEG the number of
// scans, the blocks those scans decode, and the decoder's memory (a
// progressive JPEG keeps every coefficient until its last scan).
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace pcxkit {

struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;  // row-major, 4 bytes a pixel, alpha not premultiplied
};

// Pictures beyond this many pixels are refused rather than decoded.
inline constexpr long long kMaxSourcePixels = 100'000'000;
inline constexpr int kMaxSourceSide = 30'000;
// A JPEG of more scans is refused (a real one has at most a few dozen).
inline constexpr int kMaxJpegScans = 500;
// A JPEG whose scans would decode more 8x8 blocks than this in all is
// refused: a progressive picture of 100 million pixels in 4:2:0 colour
// decodes about 14 million (a few scans over each block), and 60 million
// take a few seconds.
inline constexpr long long kMaxJpegBlocks = 60'000'000;
// The most memory libjpeg may take for one picture: a progressive JPEG of
// 100 million pixels in 4:2:0 colour needs 300 MB for its coefficients.
inline constexpr long kMaxJpegMemory = 320L << 20;

// What a decoder hands on before the rows: the size decoded and the part of
// the declared picture it stands for. A decoded pixel (x, y) covers declared
// pixels [x / scale_x, (x + 1) / scale_x) and likewise down.
struct DecodedSize {
  int width = 0, height = 0;                    // rows of `width` pixels, `height` of them
  int declared_width = 0, declared_height = 0;  // what the file declares
  double scale_x = 1, scale_y = 1;              // decoded / declared
};

class RowSink {
 public:
  virtual ~RowSink() = default;
  virtual void Begin(const DecodedSize& size) = 0;
  // Rows 0 to height - 1 in turn, each width RGBA pixels.
  virtual void Row(int y, const uint8_t* rgba) = 0;
};

// The least fraction (0..1] of a picture of the size given that the caller
// needs on each axis; a decoder may decode at that fraction or more.
using NeededFraction = std::function<double(int width, int height)>;

// Throws Error with a short reason ("text, not a PNG, JPEG, GIF or WebP
// picture", "truncated PNG data"); whatever the sink throws passes on.
void DecodeImage(std::span<const uint8_t> bytes, RowSink& sink, const NeededFraction& needed);

// The whole picture at its declared size.
RgbaImage DecodeImage(std::span<const uint8_t> bytes);

}  // namespace pcxkit
