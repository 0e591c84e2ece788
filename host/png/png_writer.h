// PNG files' bytes, made in memory: an 8-bit indexed picture with its
// palette (capture frames), or 8-bit RGB (screenshots). The compressed data
// is made with libdeflate, whose fastest level makes a frame about four
// times faster than zlib's default at a few percent more bytes.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

struct libdeflate_compressor;

namespace host {

class PngEncoder {
 public:
  // Level 1 (fastest) to 12 (smallest).
  explicit PngEncoder(int level = 1);
  ~PngEncoder();
  PngEncoder(const PngEncoder&) = delete;
  PngEncoder& operator=(const PngEncoder&) = delete;

  // The file's bytes, valid until the next call. Rows are unfiltered: the
  // screens' indices compress best as they are.
  std::span<const uint8_t> Indexed(int width, int height, std::span<const uint8_t> pixels,
                                   std::span<const uint8_t, 768> palette_rgb8);
  // Each row with the filter whose bytes sum smallest, as libpng chooses.
  std::span<const uint8_t> Rgb(int width, int height, std::span<const uint8_t> rgb);

 private:
  std::span<const uint8_t> Finish(int width, int height, int color_type,
                                  std::span<const uint8_t> palette_rgb8);

  libdeflate_compressor* compressor_;
  std::vector<uint8_t> filtered_;  // the rows, each after its filter byte
  std::vector<uint8_t> file_;
};

}  // namespace host
