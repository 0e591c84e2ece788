// The real-mode address space: a segment value designates the 64 KiB that
// start at segment * 16, and an offset within it wraps at 65536. The space
// holds the first MiB and the 64 KiB above it that segment FFFFh still
// reaches, so that every segment:offset pair is a valid address.
//
// Far<T> is a segment:offset pointer to a T laid over that memory, the way
// the programs' pointers are.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace platform {

class Memory {
 public:
  static constexpr uint32_t kAddressable = 0x110000;
  // Room past the last address, so that an object of up to 64 KiB that
  // starts at any address lies wholly inside the array.
  static constexpr uint32_t kSize = kAddressable + 0x10000;

  Memory() : bytes_(kSize, 0) {}

  static constexpr uint32_t Linear(uint16_t seg, uint16_t ofs) {
    return static_cast<uint32_t>(seg) * 16u + ofs;
  }

  uint8_t& At(uint16_t seg, uint16_t ofs) { return bytes_[Linear(seg, ofs)]; }
  uint8_t* Ptr(uint16_t seg, uint16_t ofs) { return bytes_.data() + Linear(seg, ofs); }
  uint8_t* LinearPtr(uint32_t linear) { return bytes_.data() + linear; }

  void Clear() { std::fill(bytes_.begin(), bytes_.end(), uint8_t{0}); }

 private:
  std::vector<uint8_t> bytes_;
};

// The memory of the machine the program runs on (see machine.h).
Memory& TheMemory();

// Mem[seg:ofs] of the running machine.
inline uint8_t& Mem(uint16_t seg, uint16_t ofs) {
  return TheMemory().At(seg, ofs);
}

template <class T>
struct Far {
  uint16_t seg = 0;
  uint16_t ofs = 0;

  T& operator*() const { return *reinterpret_cast<T*>(TheMemory().Ptr(seg, ofs)); }
  T* operator->() const { return reinterpret_cast<T*>(TheMemory().Ptr(seg, ofs)); }
  uint32_t linear() const { return Memory::Linear(seg, ofs); }
  bool nil() const { return seg == 0 && ofs == 0; }
};

}  // namespace platform
