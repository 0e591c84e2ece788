// A GIF image's pixel data: the LZW code size byte, the codes in sub-blocks
// of at most 255 bytes, and the empty block that ends them. The codes are
// the ones giflib writes for the same pixels (a clear code first and again
// when the table holds 4095 codes, widths growing as giflib grows them), so
// a recording is the same file byte for byte, made several times faster: a
// small open-addressing table that stays in the cache finds each string.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace host {

class GifLzw {
 public:
  // Appends to `out` the data of `width` x `height` pixels of `pixels`
  // (rows `stride` apart), each below 1 << bits_per_pixel.
  void Encode(std::span<const uint8_t> pixels, int width, int height, int stride,
              int bits_per_pixel, std::vector<uint8_t>& out);

 private:
  static constexpr int kTableBits = 14;
  static constexpr uint32_t kEmpty = 0xFFFFFFFF;

  void Clear();
  // The code for the string `key` (prefix << 8 | pixel), or -1.
  int Find(uint32_t key, uint32_t& slot) const;
  void Put(int code);
  void FlushBytes();

  std::vector<uint32_t> table_ = std::vector<uint32_t>(1u << kTableBits, kEmpty);
  // For each code, the string it last led to: pixel << 12 | code. Runs of a
  // picture make the same step again and again, and this finds it without
  // the table's probing.
  std::vector<uint32_t> last_ = std::vector<uint32_t>(4096, kEmpty);
  std::vector<uint8_t>* out_ = nullptr;
  uint8_t block_[256];  // block_[0] is the length of the sub-block being filled
  uint64_t bits_ = 0;
  int bit_count_ = 0;
  int width_ = 0;  // of a code
  int next_code_ = 0;
  int max_code_ = 0;  // 1 << width_
};

}  // namespace host
