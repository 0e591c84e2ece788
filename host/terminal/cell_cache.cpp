/*
 * The low bits of a key pick one set, and the search stays within that set's ways. Find and Keep
 * stamp the entry they touch from one counter, and Keep overwrites the smallest stamp. Stamp 0
 * marks an empty way, so Tick never returns it.
 */
#include "host/terminal/cell_cache.h"

#include <xxhash.h>

#include <algorithm>

namespace host {

CellCache::CellCache(size_t entries) {
  // A power of two lets a mask pick the set: 100 entries need 16 sets, mask 15.
  size_t sets = 1;
  while (sets * kWays < entries) sets *= 2;
  sets_.resize(sets, Set{});
  set_mask_ = sets - 1;
}

CellKey CellCache::KeyOf(const uint8_t* pixels) {
  const XXH128_hash_t hash = XXH3_128bits(pixels, kCellBytes);
  return {hash.low64, hash.high64};
}

uint32_t CellCache::Tick() {
  if (++clock_ == 0) {
    // Once in 2^32 uses: every kept entry counts as used long ago.
    for (Set& set : sets_)
      for (uint32_t& used : set.used) used = used ? 1 : 0;
    // Newer than the 1 that all kept entries now carry.
    clock_ = 2;
  }
  return clock_;
}

const Cell* CellCache::Find(const CellKey& key) {
  Set& set = SetOf(key);
  for (size_t way = 0; way < kWays; ++way)
    if (set.low[way] == key.low && set.high[way] == key.high && set.used[way]) {
      set.used[way] = Tick();
      return &set.cell[way];
    }
  return nullptr;
}

void CellCache::Keep(const CellKey& key, const Cell& cell) {
  Set& set = SetOf(key);
  size_t slot = 0;
  for (size_t way = 0; way < kWays; ++way) {
    if (set.used[way] && set.low[way] == key.low && set.high[way] == key.high) {
      slot = way;
      break;
    }
    // An empty way, at 0, is below every stamp and so is filled first.
    if (set.used[way] < set.used[slot]) slot = way;
  }
  if (!set.used[slot]) ++size_;
  set.low[slot] = key.low;
  set.high[slot] = key.high;
  set.cell[slot] = cell;
  set.used[slot] = Tick();
}

void CellCache::Clear() {
  std::fill(sets_.begin(), sets_.end(), Set{});
  size_ = 0;
  clock_ = 0;
}

}  // namespace host
