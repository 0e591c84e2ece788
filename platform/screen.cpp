/*
 * Copies what the machine shows into a Screen, and tells by comparing bytes or write counts
 * whether the picture has changed. SampleScreen overwrites every field whatever the mode, so one
 * Screen can be reused. WroteToScreen needs a count taken earlier from the same machine.
 */
#include "platform/screen.h"

#include <algorithm>
#include <cstring>

#include "platform/machine.h"

namespace platform {

bool Screen::SameFrame(const Screen& other) const {
  if (mode != other.mode) return false;
  if (graphics()) return pixels == other.pixels && dac == other.dac;
  return text == other.text;
}

void SampleScreen(const Machine& m, Screen& into) {
  into.mode = m.vga.mode;
  into.dac = m.dac.components();
  std::memcpy(into.pixels.data(), m.memory.View(kGraphicsSegment, 0), kScreenBytes);
  std::memcpy(into.text.data(), m.memory.View(kTextSegment, 0), kTextBytes);
  into.cursor_row = m.console.row();
  into.cursor_col = m.console.col();
}

ScreenWrites CountScreenWrites(const Machine& m) {
  return {m.vga.mode_sets, m.memory.graphics_writes(), m.dac.writes(), m.memory.text_writes()};
}

bool WroteToScreen(const Machine& m, const ScreenWrites& before) {
  const ScreenWrites now = CountScreenWrites(m);
  // Tested before the current mode is looked at, since setting the same mode again also counts.
  if (now.mode_sets != before.mode_sets) return true;
  if (m.vga.graphics()) return now.graphics != before.graphics || now.dac != before.dac;
  return now.text != before.text;
}

}  // namespace platform
