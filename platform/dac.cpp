/*
 * Keeps the palette as one table with separate write and read positions, and a counter that each
 * write, load and reset raises.
 */
#include "platform/dac.h"

namespace platform {

void Dac::SelectWrite(uint8_t entry) {
  write_entry_ = entry;
  write_component_ = 0;
}

void Dac::SelectRead(uint8_t entry) {
  read_entry_ = entry;
  read_component_ = 0;
}

void Dac::WriteData(uint8_t value) {
  // Entry 2, component 1 (green) is byte 2 * 3 + 1 = 7.
  rgb_[write_entry_ * 3 + write_component_] = value & 0x3F;
  ++writes_;
  if (++write_component_ == 3) {
    write_component_ = 0;
    ++write_entry_;  // wraps from 255 to 0 as the register does
  }
}

uint8_t Dac::ReadData() {
  const uint8_t value = rgb_[read_entry_ * 3 + read_component_];
  if (++read_component_ == 3) {
    read_component_ = 0;
    ++read_entry_;
  }
  return value;
}

void Dac::LoadStandardPalette() {
  rgb_ = StandardVgaPalette();
  ++writes_;
}

void Dac::Reset() {
  // The count goes on across the reset; starting again at 0 could hide the change from the host.
  const uint64_t writes = writes_;
  *this = Dac{};
  writes_ = writes + 1;
}

}  // namespace platform
