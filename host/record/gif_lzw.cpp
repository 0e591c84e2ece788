/*
 * Matches greedily: Encode holds the code of the longest string found so far and extends it pixel
 * by pixel, first through the shortcut in last_, then through Find in the hash table. When the
 * string cannot grow, Put adds its code to a bit buffer, and FlushBytes moves full sub-blocks to
 * the output. Code width, next code and both tables restart together at a clear code, because a
 * decoder resets its own there.
 */
#include "host/record/gif_lzw.h"

#include <algorithm>
#include <cstring>

namespace host {
namespace {

constexpr int kMaxCode = 4095;

uint32_t Hash(uint32_t key) {
  return (key * 2654435761u) >> (32 - 14);
}

}  // namespace

void GifLzw::Clear() {
  std::fill(table_.begin(), table_.end(), kEmpty);
  std::fill(last_.begin(), last_.end(), kEmpty);
}

// On a miss, slot is left at the empty place where Encode stores the new string, so nothing may be
// inserted in between. Fewer than 4096 entries in 16384 slots guarantee that the probe ends.
int GifLzw::Find(uint32_t key, uint32_t& slot) const {
  const uint32_t mask = (1u << kTableBits) - 1;
  for (slot = Hash(key);; slot = (slot + 1) & mask) {
    const uint32_t entry = table_[slot];
    if (entry == kEmpty) return -1;
    if (entry >> 12 == key) return static_cast<int>(entry & 0xFFF);
  }
}

void GifLzw::Put(int code) {
  bits_ |= static_cast<uint64_t>(code) << bit_count_;
  bit_count_ += width_;
  while (bit_count_ >= 8) {
    if (block_[0] == 255) FlushBytes();
    block_[++block_[0]] = static_cast<uint8_t>(bits_);
    bits_ >>= 8;
    bit_count_ -= 8;
  }
  // A code that the next one may take no longer fits: one bit more.
  if (next_code_ >= max_code_ && code <= kMaxCode) max_code_ = 1 << ++width_;
}

void GifLzw::FlushBytes() {
  out_->insert(out_->end(), block_, block_ + block_[0] + 1);
  block_[0] = 0;
}

void GifLzw::Encode(std::span<const uint8_t> pixels, int width, int height, int stride,
                    int bits_per_pixel, std::vector<uint8_t>& out) {
  out_ = &out;
  const int min_bits = std::max(bits_per_pixel, 2);
  const int clear = 1 << min_bits;
  const int eof = clear + 1;
  out.push_back(static_cast<uint8_t>(min_bits));
  block_[0] = 0;
  bits_ = 0;
  bit_count_ = 0;
  next_code_ = eof + 1;
  width_ = min_bits + 1;
  max_code_ = 1 << width_;
  Clear();
  Put(clear);

  const uint8_t mask = static_cast<uint8_t>((1 << min_bits) - 1);
  int current = -1;
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = &pixels[static_cast<size_t>(y) * static_cast<size_t>(stride)];
    int x = 0;
    if (current < 0) current = row[x++] & mask;
    for (; x < width; ++x) {
      const uint32_t pixel = row[x] & mask;
      uint32_t& last = last_[static_cast<size_t>(current)];
      if (last >> 12 == pixel) {
        current = static_cast<int>(last & 0xFFF);
        continue;
      }
      const uint32_t key = static_cast<uint32_t>(current) << 8 | pixel;
      uint32_t slot;
      const int code = Find(key, slot);
      if (code >= 0) {
        last = pixel << 12 | static_cast<uint32_t>(code);
        current = code;
        continue;
      }
      Put(current);
      current = static_cast<int>(pixel);
      if (next_code_ >= kMaxCode) {
        // Written before the reset, because the decoder still reads this code at the old width.
        Put(clear);
        next_code_ = eof + 1;
        width_ = min_bits + 1;
        max_code_ = 1 << width_;
        Clear();
      } else {
        last = pixel << 12 | static_cast<uint32_t>(next_code_);
        // A 20-bit key and a 12-bit code fill the word; the highest code stored is 4094, so no
        // entry can equal kEmpty.
        table_[slot] = key << 12 | static_cast<uint32_t>(next_code_++);
      }
    }
  }
  if (current >= 0) Put(current);
  Put(eof);
  while (bit_count_ > 0) {
    if (block_[0] == 255) FlushBytes();
    block_[++block_[0]] = static_cast<uint8_t>(bits_);
    bits_ >>= 8;
    bit_count_ -= 8;
  }
  // The loop can end below zero: 3 bits left over become one zero-padded byte and a count of -5.
  bit_count_ = 0;
  if (block_[0] > 0) FlushBytes();
  out.push_back(0);
  out_ = nullptr;
}

}  // namespace host
