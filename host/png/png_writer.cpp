/*
 * Builds a whole PNG in memory. Indexed and Rgb lay out the rows in filtered_, each behind a
 * filter byte, and Finish puts the signature and chunks around the compressed rows in file_. Both
 * buffers and the compressor are reused from call to call, so a returned span must be used before
 * the next call, and one encoder cannot serve two threads at once.
 */
#include "host/png/png_writer.h"

#include <libdeflate.h>

#include <cstdlib>
#include <cstring>
#include <new>

namespace host {
namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr int kColorPalette = 3;
constexpr int kColorRgb = 2;

// PNG stores its integers with the high byte first: 320 becomes 00 00 01 40.
void PutBe32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

// A chunk whose data are the `size` bytes already at the end of `out`, after
// room left for the length and type: fills those in and appends the CRC.
void CloseChunk(std::vector<uint8_t>& out, std::size_t start, const char* type) {
  const std::size_t size = out.size() - start - 8;
  for (int i = 0; i < 4; ++i) {
    out[start + static_cast<std::size_t>(i)] = static_cast<uint8_t>(size >> (24 - 8 * i));
    out[start + 4 + static_cast<std::size_t>(i)] = static_cast<uint8_t>(type[i]);
  }
  // The CRC covers the type and the data but not the length, so it starts 4 bytes in: for the 13
  // data bytes of IHDR it runs over 17.
  PutBe32(out, libdeflate_crc32(0, &out[start + 4], size + 4));
}

// Hands back an offset, not a pointer, because the data appended next may move the vector's
// storage.
std::size_t OpenChunk(std::vector<uint8_t>& out) {
  const std::size_t start = out.size();
  out.resize(start + 8);
  return start;
}

// Picks the neighbour nearest to a + b - c. With a=10, b=20, c=15 the estimate is 15, the
// distances are 5, 5 and 0, and c is taken. Ties must go to a, then b, as a decoder repeats the
// same choice.
uint8_t Paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return static_cast<uint8_t>(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

}  // namespace

PngEncoder::PngEncoder(int level) : compressor_(libdeflate_alloc_compressor(level)) {
  if (!compressor_) throw std::bad_alloc();
}

PngEncoder::~PngEncoder() {
  libdeflate_free_compressor(compressor_);
}

std::span<const uint8_t> PngEncoder::Indexed(int width, int height, std::span<const uint8_t> pixels,
                                             std::span<const uint8_t, 768> palette_rgb8) {
  const std::size_t stride = static_cast<std::size_t>(width);
  filtered_.resize((stride + 1) * static_cast<std::size_t>(height));
  for (std::size_t y = 0; y < static_cast<std::size_t>(height); ++y) {
    filtered_[y * (stride + 1)] = 0;
    std::memcpy(&filtered_[y * (stride + 1) + 1], &pixels[y * stride], stride);
  }
  return Finish(width, height, kColorPalette, palette_rgb8);
}

std::span<const uint8_t> PngEncoder::Rgb(int width, int height, std::span<const uint8_t> rgb) {
  const std::size_t stride = static_cast<std::size_t>(width) * 3;
  filtered_.resize((stride + 1) * static_cast<std::size_t>(height));
  std::vector<uint8_t> candidate(stride), best(stride);
  for (std::size_t y = 0; y < static_cast<std::size_t>(height); ++y) {
    const uint8_t* row = &rgb[y * stride];
    // The row above the first one counts as zeros, as do the bytes left of the first pixel.
    const uint8_t* up = y > 0 ? &rgb[(y - 1) * stride] : nullptr;
    uint64_t best_sum = UINT64_MAX;
    uint8_t best_filter = 0;
    for (uint8_t filter = 0; filter <= 4; ++filter) {
      uint64_t sum = 0;
      for (std::size_t i = 0; i < stride; ++i) {
        // Three bytes back is the same colour channel of the pixel to the left.
        const int a = i >= 3 ? row[i - 3] : 0;
        const int b = up ? up[i] : 0;
        const int c = up && i >= 3 ? up[i - 3] : 0;
        int predicted = 0;
        switch (filter) {
          case 1:
            predicted = a;
            break;
          case 2:
            predicted = b;
            break;
          case 3:
            predicted = (a + b) / 2;
            break;
          case 4:
            predicted = Paeth(a, b, c);
            break;
          default:
            break;
        }
        // The difference wraps modulo 256, and the decoder's addition wraps back: 3 - 5 is stored
        // as 254.
        const uint8_t v = static_cast<uint8_t>(row[i] - predicted);
        candidate[i] = v;
        // Bytes count by their distance from zero as signed values, so 254 adds 2, not 254.
        sum += v < 128 ? v : 256u - v;
      }
      // The strict comparison keeps the lower filter number on a tie. After the swap candidate
      // holds the old best, which the next filter overwrites in full.
      if (sum < best_sum) {
        best_sum = sum;
        best_filter = filter;
        best.swap(candidate);
      }
    }
    filtered_[y * (stride + 1)] = best_filter;
    std::memcpy(&filtered_[y * (stride + 1) + 1], best.data(), stride);
  }
  return Finish(width, height, kColorRgb, {});
}

std::span<const uint8_t> PngEncoder::Finish(int width, int height, int color_type,
                                            std::span<const uint8_t> palette_rgb8) {
  file_.assign(std::begin(kSignature), std::end(kSignature));
  std::size_t chunk = OpenChunk(file_);
  PutBe32(file_, static_cast<uint32_t>(width));
  PutBe32(file_, static_cast<uint32_t>(height));
  // Bit depth 8, the colour type, deflate, adaptive filtering, no interlace.
  for (int v : {8, color_type, 0, 0, 0}) file_.push_back(static_cast<uint8_t>(v));
  CloseChunk(file_, chunk, "IHDR");
  if (!palette_rgb8.empty()) {
    chunk = OpenChunk(file_);
    file_.insert(file_.end(), palette_rgb8.begin(), palette_rgb8.end());
    CloseChunk(file_, chunk, "PLTE");
  }
  chunk = OpenChunk(file_);
  // The bound is the most the compressor can need for this input, so the output fits; the second
  // resize cuts the unused rest before the chunk's length is taken.
  const std::size_t bound = libdeflate_zlib_compress_bound(compressor_, filtered_.size());
  const std::size_t at = file_.size();
  file_.resize(at + bound);
  const std::size_t size =
      libdeflate_zlib_compress(compressor_, filtered_.data(), filtered_.size(), &file_[at], bound);
  file_.resize(at + size);
  CloseChunk(file_, chunk, "IDAT");
  chunk = OpenChunk(file_);
  CloseChunk(file_, chunk, "IEND");
  return file_;
}

}  // namespace host
