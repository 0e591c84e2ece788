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

void SampleScreen(Machine& m, Screen& into) {
  into.mode = m.vga.mode;
  into.dac = m.dac.components();
  std::memcpy(into.pixels.data(), m.memory.Ptr(kGraphicsSegment, 0), kScreenBytes);
  std::memcpy(into.text.data(), m.memory.Ptr(kTextSegment, 0), kTextBytes);
  into.cursor_row = m.console.row();
  into.cursor_col = m.console.col();
}

}  // namespace platform
