/*
 * Keeps one emulated machine for all inputs and compares its memory with a snapshot taken after
 * Gmode. The constructor checks once that Reset reproduces the snapshot, and only then makes whole
 * pages read-only; bytes that share a page with writable ones go to compared_. For each input the
 * order is Reset, BeforeLoad, the load, RestUnchanged, AfterLoad. They share copy_bytes_:
 * BeforeLoad sets it, RestUnchanged skips that many bytes, and the next Reset clears what
 * AfterLoad left of it.
 */
#include "tests/fuzz/fuzz_machine.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "MCGA/MCGA.h"
#include "platform/heap.h"

namespace pcx_fuzz {
namespace {

using platform::Memory;

// A real-mode segment counts in units of 16 bytes, hence the factor.
constexpr uint32_t kHeapStart = platform::Heap::kOrgSegment * 16u;
constexpr uint32_t kHeapEnd = kHeapStart + platform::Heap::kMaxBytes;  // A000:0000
constexpr uint32_t kScreenEnd = kHeapEnd + 0x10000;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "pcx_fuzzer: %s\n", what);
  std::abort();
}

}  // namespace

FuzzMachine::FuzzMachine(const std::filesystem::path& drive_c) {
  page_ = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  config_.drives['C'] = drive_c;
  platform::ResetMachine(config_, &host_);
  SwitchOnTheRest();
  platform::Heap& heap = platform::TheHeap();
  surface_ = VirScr.linear();
  free_after_gmode_ = heap.MemAvail();
  // Allocating a block and releasing it at once shows where the next one will start, which is
  // where the loader's file copy goes.
  const auto next = heap.Allocate(8);
  if (!next || !heap.Release(*next, 8)) Fail("no heap after Gmode");
  copy_ = *next;
  base_ = platform::TheMemory().LinearPtr(0);
  baseline_.assign(base_, base_ + Memory::kSize);

  // Reset must give the machine that ResetMachine gave.
  const std::array<uint8_t, 768> dac = platform::TheMachine().dac.components();
  // This trial must come before the Protect calls, while all the memory is still writable.
  Reset();
  if (std::memcmp(base_, baseline_.data(), Memory::kSize) != 0 || VirScr.linear() != surface_ ||
      heap.MemAvail() != free_after_gmode_ || platform::TheMachine().dac.components() != dac)
    Fail("Reset does not give the switched-on machine");

  Protect({0, kHeapStart}, false, &compared_);
  Protect(Protected(), false, &compared_);
  Protect({kScreenEnd, Memory::kSize}, false, &compared_);
  // The heap below the protected part, and the screen.
  compared_.push_back({copy_, Protected().from});
  // The frame buffer lies below copy_ and is in neither range, since the loader may change it.
  compared_.push_back({kHeapEnd, kScreenEnd});
}

FuzzMachine::~FuzzMachine() {
  // The memory belongs to the machine and not to this object, so it is handed back writable.
  Protect({0, Memory::kSize}, true, nullptr);
}

FuzzMachine::Range FuzzMachine::Protected() const {
  // The min keeps the range from starting past the heap's end; at worst it is empty.
  return {std::min(copy_ + kWindow, kHeapEnd), kHeapEnd};
}

// The constructor and Reset both come through here, so the two start-ups cannot drift apart.
void FuzzMachine::SwitchOnTheRest() {
  MCGA_ZeroGlobals();
  platform::TheMachine().console.Init();
  MCGA_StartUp();
  Gmode();
}

void FuzzMachine::Reset() {
  platform::Machine& m = platform::TheMachine();
  std::memset(base_ + copy_, 0, copy_bytes_);
  copy_bytes_ = 0;
  m.heap.Reset(config_.heap_bytes);
  m.vga = platform::Vga{};
  m.dac.Reset();
  m.keyboard.Reset();
  m.console = platform::Console{};
  m.files.Reset();
  for (const auto& [letter, folder] : config_.drives) m.files.MapDrive(letter, folder);
  SwitchOnTheRest();
}

void FuzzMachine::BeforeLoad(uint32_t copy_bytes) {
  if (copy_bytes > free_after_gmode_) Fail("the file copy does not fit the heap");
  copy_bytes_ = copy_bytes;
  // A copy that reaches into the protected part makes that much writable.
  if (copy_ + copy_bytes > Protected().from)
    Protect({Protected().from, copy_ + copy_bytes}, true, nullptr);
}

void FuzzMachine::AfterLoad() {
  const Range tail = {Protected().from, copy_ + copy_bytes_};
  if (tail.to <= tail.from) return;
  // The copy's part there is cleared before it is protected again.
  std::memset(base_ + tail.from, 0, tail.to - tail.from);
  Protect(tail, false, nullptr);
  copy_bytes_ = tail.from - copy_;
}

void FuzzMachine::Protect(Range r, bool writable, std::vector<Range>* edges) {
  const auto lo = reinterpret_cast<uintptr_t>(base_ + r.from);
  const auto hi = reinterpret_cast<uintptr_t>(base_ + r.to);
  // Rounds inward, so no byte outside r changes protection. With 4096-byte pages and base_ on a
  // page boundary, 0x1800 to 0x5800 covers the pages 0x2000 to 0x5000 and leaves 0x800 bytes at
  // each end as edges.
  const uintptr_t first = (lo + page_ - 1) & ~(page_ - 1), last = hi & ~(page_ - 1);
  if (first >= last) {
    if (edges) edges->push_back(r);
    return;
  }
  if (mprotect(reinterpret_cast<void*>(first), last - first,
               writable ? PROT_READ | PROT_WRITE : PROT_READ) != 0)
    Fail("mprotect failed");
  if (edges) {
    edges->push_back({r.from, r.from + static_cast<uint32_t>(first - lo)});
    edges->push_back({r.to - static_cast<uint32_t>(hi - last), r.to});
  }
}

bool FuzzMachine::SameAsBaseline(Range r) const {
  return r.from >= r.to ||
         std::memcmp(base_ + r.from, baseline_.data() + r.from, r.to - r.from) == 0;
}

bool FuzzMachine::RestUnchanged() const {
  const uint32_t copy_end = copy_ + copy_bytes_;
  // r is a copy, so moving its start leaves compared_ intact. A range wholly inside the file copy
  // ends up with from >= to, which SameAsBaseline takes as unchanged.
  for (Range r : compared_) {
    // The copy is not compared here.
    if (r.from < copy_end && r.to > copy_) r.from = std::max(r.from, copy_end);
    if (!SameAsBaseline(r)) return false;
  }
  return true;
}

}  // namespace pcx_fuzz
