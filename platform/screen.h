// What the screen shows, as the host samples it: the mode, and in mode 13h
// the 64000 visible bytes and the DAC, in text mode the 4000 bytes of
// characters and attributes. Two samples are the same frame when these are
// equal; the cursor is not part of it.
#pragma once

#include <array>
#include <cstdint>

#include "platform/vga.h"

namespace platform {

struct Machine;

struct Screen {
  uint8_t mode = kMode3;
  std::array<uint8_t, kScreenBytes> pixels{};
  std::array<uint8_t, 768> dac{};
  std::array<uint8_t, kTextBytes> text{};
  int cursor_row = 0;
  int cursor_col = 0;

  bool graphics() const { return mode == kMode13h; }
  // Same mode and the same bytes of that mode.
  bool SameFrame(const Screen& other) const;
};

// The screen that `m` shows now.
void SampleScreen(const Machine& m, Screen& into);

// A mark of how much the program has written to each part of what a screen
// can show: mode sets, graphics memory, DAC, text page (see memory.h).
struct ScreenWrites {
  uint64_t mode_sets = 0;
  uint64_t graphics = 0;
  uint64_t dac = 0;
  uint64_t text = 0;
};

ScreenWrites CountScreenWrites(const Machine& m);
// True when, since `before`, the program has set a mode or written to what
// the current mode shows: in mode 13h the graphics memory or the DAC, in
// text mode the text page. When false, the screen is as it was at `before`.
bool WroteToScreen(const Machine& m, const ScreenWrites& before);

}  // namespace platform
