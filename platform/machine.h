// The emulated PC as one object: memory, heap, VGA and DAC, console,
// keyboard, files, and the host it reports to. The programs' calls act on
// the running machine; a test makes a fresh one with ResetMachine.
#pragma once

#include <filesystem>
#include <map>

#include "platform/console.h"
#include "platform/dac.h"
#include "platform/dos_files.h"
#include "platform/heap.h"
#include "platform/host.h"
#include "platform/keyboard.h"
#include "platform/memory.h"
#include "platform/vga.h"

namespace platform {

struct MachineConfig {
  uint32_t heap_bytes = Heap::kMaxBytes;
  std::map<char, DriveFolders> drives;
};

struct Machine {
  Memory memory;
  Heap heap;
  Vga vga;
  Dac dac;
  Console console;
  Keyboard keyboard;
  DosFiles files;
  Host* host = nullptr;
};

Machine& TheMachine();

// A machine as it is switched on: memory zero, mode 3 with a blank screen,
// an empty keyboard, the drives mapped, the heap of the configured size.
// With no host given, a NullHost.
void ResetMachine(const MachineConfig& config = {}, Host* host = nullptr);

}  // namespace platform
