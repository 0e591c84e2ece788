// A picture file loaded the way the demos load it: on the emulated PC,
// after the same allocations as the demos make before loading (the screen
// buffer of Gmode and the texture), by the real LoadPcx. What `pcxtool info`
// says comes from here, so that it cannot drift from the loader.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace pcxkit {

struct DemoLoad {
  // 0 when LoadPcx returned; otherwise the program's exit code: the
  // run-time error (100 for a file shorter than its palette, 203 for a file
  // copy the heap cannot hold).
  int exit_code = 0;
  uint32_t heap_free = 0;  // bytes the heap had left for the file copy
  // The screen buffer after the load; the first `written` bytes are the
  // loader's, the rest is what Gmode left there (0, palette entry 0).
  std::vector<uint8_t> surface;
  size_t written = 0;
  // The palette registers after the load, six bits a component.
  std::array<uint8_t, 768> dac{};
};

// The heap the demos' file copy meets: the machine's whole heap unless told.
DemoLoad LoadAsDemos(std::span<const uint8_t> file, uint32_t heap_bytes = 0);

}  // namespace pcxkit
