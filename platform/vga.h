// The VGA's display state: the current mode and where its memory lies.
// Mode 13h shows the 64000 bytes at A000:0000 through the DAC; mode 3 shows
// 80 x 25 cells of character and attribute at B800:0000.
#pragma once

#include <cstdint>

namespace platform {

constexpr uint16_t kGraphicsSegment = 0xA000;
constexpr uint16_t kTextSegment = 0xB800;
constexpr uint8_t kMode13h = 0x13;
constexpr uint8_t kMode3 = 0x03;
constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 200;
constexpr int kScreenBytes = kScreenWidth * kScreenHeight;
constexpr int kTextColumns = 80;
constexpr int kTextRows = 25;
constexpr int kTextBytes = kTextColumns * kTextRows * 2;

struct Vga {
  uint8_t mode = kMode3;
  uint64_t mode_sets = 0;  // how often a mode was set, the same one included

  bool graphics() const { return mode == kMode13h; }
};

}  // namespace platform
