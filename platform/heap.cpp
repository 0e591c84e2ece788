/*
 * Hands out blocks of a linear address range, first fit, from two maps keyed by start address:
 * free stretches and blocks in use. The address order of the free map makes Allocate take the
 * lowest stretch that fits and lets Release find both neighbours to merge. The raw calls turn
 * addresses into segment:offset pairs and failures into run-time errors.
 */
#include "platform/heap.h"

#include <algorithm>

#include "platform/runtime.h"

namespace platform {

void Heap::Reset(uint32_t bytes) {
  org_ = Memory::Linear(kOrgSegment, 0);
  end_ = org_ + (std::min(bytes, kMaxBytes) & ~7u);
  free_.clear();
  used_.clear();
  if (end_ > org_) free_[org_] = end_ - org_;
}

std::optional<uint32_t> Heap::Allocate(uint32_t size) {
  // Larger than the whole heap never fits (and would wrap when rounded).
  if (size > end_ - org_) return std::nullopt;
  // A request for 13 bytes takes 16, one for 0 takes 8, so every block start stays a multiple of
  // 8.
  const uint32_t need = Rounded(size);
  for (auto it = free_.begin(); it != free_.end(); ++it) {
    if (it->second < need) continue;
    const uint32_t start = it->first;
    const uint32_t rest = it->second - need;
    free_.erase(it);
    if (rest > 0) free_[start + need] = rest;
    used_[start] = need;
    return start;
  }
  return std::nullopt;
}

bool Heap::Release(uint32_t linear, uint32_t size) {
  auto used = used_.find(linear);
  // Sizes are compared after rounding: a block allocated with 13 can be released with 16, not with
  // 17.
  if (used == used_.end() || used->second != Rounded(size)) return false;
  const uint32_t length = used->second;
  used_.erase(used);
  auto next = free_.emplace(linear, length).first;
  // Merge with the free neighbours on both sides.
  if (auto after = std::next(next); after != free_.end() && linear + length == after->first) {
    next->second += after->second;
    free_.erase(after);
  }
  // The following block is already absorbed, so the preceding one takes over the joined length.
  if (next != free_.begin()) {
    auto before = std::prev(next);
    if (before->first + before->second == linear) {
      before->second += next->second;
      free_.erase(next);
    }
  }
  return true;
}

uint32_t Heap::MemAvail() const {
  uint32_t total = 0;
  for (const auto& [start, size] : free_) total += size;
  return total;
}

uint32_t Heap::MaxAvail() const {
  uint32_t best = 0;
  for (const auto& [start, size] : free_) best = std::max(best, size);
  return best;
}

void GetMemRaw(uint16_t& seg, uint16_t& ofs, uint32_t size, Where where) {
  const auto linear = TheHeap().Allocate(size);
  if (!linear) RunError(203, where);
  // Linear 1A008h becomes 1A00:0008.
  seg = static_cast<uint16_t>(*linear >> 4);
  ofs = static_cast<uint16_t>(*linear & 15);
}

void FreeMemRaw(uint16_t seg, uint16_t ofs, uint32_t size, Where where) {
  if (!TheHeap().Release(Memory::Linear(seg, ofs), size)) RunError(204, where);
}

}  // namespace platform
