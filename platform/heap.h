// The heap: blocks of conventional memory below the VGA's A000h, handed out
// first-fit. Sizes are rounded up to multiples of 8, a block's pointer is
// normalised (offset 0 to 15, here 0 or 8), and the first block starts at
// offset 0 of a paragraph. A block is released by its address and size.
//
// GetMem and FreeMem are the programs' calls: a request that does not fit
// ends the program with run-time error 203, the release of a block that was
// never allocated (or with another size) with 204.
#pragma once

#include <cstdint>
#include <map>
#include <optional>

#include "platform/memory.h"
#include "platform/source_location.h"

namespace platform {

class Heap {
 public:
  // First paragraph of the heap and the largest size it can have.
  static constexpr uint16_t kOrgSegment = 0x1A00;
  static constexpr uint16_t kEndSegment = 0xA000;
  static constexpr uint32_t kMaxBytes = (kEndSegment - kOrgSegment) * 16u;

  explicit Heap(uint32_t bytes = kMaxBytes) { Reset(bytes); }

  // An empty heap of `bytes` (at most kMaxBytes, rounded down to 8).
  void Reset(uint32_t bytes);

  // The linear address of a new block, or nothing when no free block fits.
  std::optional<uint32_t> Allocate(uint32_t size);
  // False when [linear, linear + size) is not a block that Allocate gave.
  bool Release(uint32_t linear, uint32_t size);

  uint32_t MemAvail() const;
  uint32_t MaxAvail() const;
  static uint32_t Rounded(uint32_t size) { return size == 0 ? 8 : (size + 7) & ~7u; }

 private:
  uint32_t org_ = 0;
  uint32_t end_ = 0;
  std::map<uint32_t, uint32_t> free_;  // start -> size, adjacent blocks merged
  std::map<uint32_t, uint32_t> used_;  // start -> rounded size
};

Heap& TheHeap();

void GetMemRaw(uint16_t& seg, uint16_t& ofs, uint32_t size, Where where);
void FreeMemRaw(uint16_t seg, uint16_t ofs, uint32_t size, Where where);

// Sizes are those of the language's GetMem (up to 65535 bytes), but a block
// may also be larger, as DOS hands out memory: a file copy of any size.
template <class T>
void GetMem(Far<T>& p, uint32_t size, Where where = Where::current()) {
  GetMemRaw(p.seg, p.ofs, size, where);
}

template <class T>
void FreeMem(const Far<T>& p, uint32_t size, Where where = Where::current()) {
  FreeMemRaw(p.seg, p.ofs, size, where);
}

}  // namespace platform
