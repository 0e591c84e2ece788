// The emulated PC under the PCX fuzzer: switched on once with ResetMachine,
// then for every input put back into that same state cheaply (a fresh
// Machine would cost a new 1 MiB address space per input).
//
// The loader may write the frame buffer and the file copy after it, and
// nothing else. The emulated memory below the heap, above the VGA's A000h
// segment, and in the heap from kWindow past the copy's start on is kept
// read-only, so that a stray write there faults at once, in the input that
// made it. The rest (the heap up to kWindow, A000h, which Gmode clears, and
// the bytes that share a page with them) is compared after every input.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "platform/machine.h"

namespace pcx_fuzz {

class FuzzMachine {
 public:
  // The file copies that need no change of protection.
  static constexpr uint32_t kWindow = 72 * 1024;

  // Drive C: is `drive_c`. Switches the machine on and runs Gmode.
  explicit FuzzMachine(const std::filesystem::path& drive_c);
  ~FuzzMachine();
  FuzzMachine(const FuzzMachine&) = delete;
  FuzzMachine& operator=(const FuzzMachine&) = delete;

  // The machine as the constructor left it: as switched on, after Gmode,
  // the last file copy cleared.
  void Reset();

  // Before a load with a file copy of `copy_bytes`, and after its checks.
  void BeforeLoad(uint32_t copy_bytes);
  void AfterLoad();
  // The bytes outside the frame buffer and the copy are as after Reset.
  bool RestUnchanged() const;

  // Linear addresses of the frame buffer and of the next heap block, where
  // LoadPcx puts its file copy.
  uint32_t surface() const { return surface_; }
  uint32_t copy() const { return copy_; }
  uint32_t free_after_gmode() const { return free_after_gmode_; }

 private:
  struct Range {
    uint32_t from, to;  // linear, `to` excluded
  };
  void SwitchOnTheRest();
  // Sets the protection of the whole pages inside r; the bytes of r outside
  // them go to `edges`.
  void Protect(Range r, bool writable, std::vector<Range>* edges);
  bool SameAsBaseline(Range r) const;
  Range Protected() const;  // the part of the heap kept read-only

  platform::NullHost host_;
  platform::MachineConfig config_;
  std::vector<uint8_t> baseline_;  // the memory after Gmode
  std::vector<Range> compared_;    // unprotected bytes that must not change
  uint32_t surface_ = 0;
  uint32_t copy_ = 0;
  uint32_t copy_bytes_ = 0;  // of the last load
  uint32_t free_after_gmode_ = 0;
  uint8_t* base_ = nullptr;  // host address of linear address 0
  uintptr_t page_ = 4096;
};

}  // namespace pcx_fuzz
