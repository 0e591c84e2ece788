// The cells of symbols libchafa has drawn, kept by their pixels. With no
// dithering, no preprocessing, one symbol map and one colour mode, the
// library's symbol and colours for a cell depend on the cell's 8x8 pixels
// alone, so a cell seen before need not be drawn again. The demos'
// animations repeat (stretch2's six steps, stretch3's zoom), and flat
// parts of a picture repeat within a frame: after the first cycle nearly
// every cell is found here.
//
// A cell is known by a 128-bit hash of its pixels (XXH3): two cells that
// differ share one by chance about once in 2^128. The table has a fixed
// number of entries, in sets of kWays (a set's first halves of keys in one
// cache line) of which the least recently used gives way, so its memory is
// bounded whatever the pictures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/terminal/cells.h"

namespace host {

struct CellKey {
  uint64_t low = 0, high = 0;
  bool operator==(const CellKey&) const = default;
};

class CellCache {
 public:
  // A cell's pixels, 8 rows of 8 RGB pixels, one after the other.
  static constexpr size_t kCellBytes = 8 * 8 * 3;
  static constexpr size_t kWays = 8;
  // 2^17 entries of 32 bytes: 4 MiB. stretch2's whole cycle at 250x120
  // cells is 54,000 cells.
  static constexpr size_t kDefaultEntries = size_t{1} << 17;

  // Room for `entries` cells, rounded up to a power of two sets of kWays.
  explicit CellCache(size_t entries = kDefaultEntries);

  static CellKey KeyOf(const uint8_t* pixels);

  // Asks for the memory Find(key) reads, ahead of the call.
  void Prefetch(const CellKey& key) const {
    const Set& set = SetOf(key);
    __builtin_prefetch(set.low);
    __builtin_prefetch(set.high);
    __builtin_prefetch(set.cell);
    __builtin_prefetch(set.used);
  }
  // The cell kept for `key`, or nullptr.
  const Cell* Find(const CellKey& key);
  // Keeps `cell` for `key`, in place of the least recently used of its set
  // where the set is full.
  void Keep(const CellKey& key, const Cell& cell);
  void Clear();

  size_t size() const { return size_; }
  size_t capacity() const { return sets_.size() * kWays; }
  size_t bytes() const { return sets_.size() * sizeof(Set); }

 private:
  struct alignas(64) Set {
    uint64_t low[kWays];
    uint64_t high[kWays];
    Cell cell[kWays];
    uint32_t used[kWays];  // when last found or kept; 0: empty
  };
  Set& SetOf(const CellKey& key) { return sets_[static_cast<size_t>(key.low) & set_mask_]; }
  const Set& SetOf(const CellKey& key) const {
    return sets_[static_cast<size_t>(key.low) & set_mask_];
  }
  uint32_t Tick();

  std::vector<Set> sets_;
  size_t set_mask_ = 0;
  size_t size_ = 0;
  uint32_t clock_ = 0;
};

}  // namespace host
