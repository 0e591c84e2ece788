// The real-mode address space: a segment value designates the 64 KiB that
// start at segment * 16, and an offset within it wraps at 65536. The space
// holds the first MiB and the 64 KiB above it that segment FFFFh still
// reaches, so that every segment:offset pair is a valid address.
//
// Far<T> is a segment:offset pointer to a T laid over that memory, the way
// the programs' pointers are.
//
// Writes to what the VGA can show are counted, so that the host learns
// whether the program drew anything since it last looked without comparing
// screens: every mutable access that can reach the visible graphics memory
// (A000:0000-F9FF) or the text page (B800:0000-0F9F) counts as one write
// there. At reaches its byte, Span its bytes, Far<T> its T, Ptr(seg, ofs)
// what that segment can address (up to seg:FFFF), LinearPtr the rest of
// memory. Reading goes through View and ViewLinear, which count nothing. A mutable pointer
// is used at once and not kept past a call into the host.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "platform/vga.h"

namespace platform {

class Memory {
 public:
  static constexpr uint32_t kAddressable = 0x110000;
  // Room past the last address, so that an object of up to 64 KiB that
  // starts at any address lies wholly inside the array.
  static constexpr uint32_t kSize = kAddressable + 0x10000;

  // All zero. calloc gives a block this large as fresh pages from the
  // system, already zero, so that a page is touched only once the program
  // uses it.
  Memory() : bytes_(static_cast<uint8_t*>(std::calloc(kSize, 1))) {
    if (!bytes_) throw std::bad_alloc();
  }

  static constexpr uint32_t Linear(uint16_t seg, uint16_t ofs) {
    return static_cast<uint32_t>(seg) * 16u + ofs;
  }

  uint8_t& At(uint16_t seg, uint16_t ofs) {
    const uint32_t at = Linear(seg, ofs);
    Touch(at, at + 1);
    return bytes_[at];
  }
  uint8_t* Span(uint16_t seg, uint16_t ofs, uint32_t bytes) {
    const uint32_t at = Linear(seg, ofs);
    Touch(at, at + bytes);
    return bytes_.get() + at;
  }
  uint8_t* Ptr(uint16_t seg, uint16_t ofs) {
    Touch(Linear(seg, ofs), Linear(seg, 0) + 0x10000);
    return bytes_.get() + Linear(seg, ofs);
  }
  uint8_t* LinearPtr(uint32_t linear) {
    Touch(linear, kSize);
    return bytes_.get() + linear;
  }
  const uint8_t* View(uint16_t seg, uint16_t ofs) const { return bytes_.get() + Linear(seg, ofs); }
  const uint8_t* ViewLinear(uint32_t linear) const { return bytes_.get() + linear; }

  void Clear() {
    Touch(0, kSize);
    std::memset(bytes_.get(), 0, kSize);
  }

  // How many accesses have counted as writes to each visible area.
  uint64_t graphics_writes() const { return graphics_writes_; }
  uint64_t text_writes() const { return text_writes_; }

 private:
  static constexpr uint32_t kGraphicsBegin = kGraphicsSegment * 16u;
  static constexpr uint32_t kGraphicsEnd = kGraphicsBegin + kScreenBytes;
  static constexpr uint32_t kTextBegin = kTextSegment * 16u;
  static constexpr uint32_t kTextEnd = kTextBegin + kTextBytes;

  // An access that can reach [begin, end).
  void Touch(uint32_t begin, uint32_t end) {
    if (begin < kGraphicsEnd && end > kGraphicsBegin) ++graphics_writes_;
    if (begin < kTextEnd && end > kTextBegin) ++text_writes_;
  }

  struct Free {
    void operator()(uint8_t* bytes) const { std::free(bytes); }
  };
  std::unique_ptr<uint8_t[], Free> bytes_;
  uint64_t graphics_writes_ = 0;
  uint64_t text_writes_ = 0;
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

  T& operator*() const { return *get(); }
  T* operator->() const { return get(); }
  T* get() const { return reinterpret_cast<T*>(TheMemory().Span(seg, ofs, sizeof(T))); }
  uint32_t linear() const { return Memory::Linear(seg, ofs); }
  bool nil() const { return seg == 0 && ofs == 0; }
};

}  // namespace platform
