// The VGA's display state: the current mode and where its memory lies.
// Mode 13h shows the 64000 bytes at A000:0000 through the DAC; mode 3 shows
// 80 x 25 cells of character and attribute at B800:0000.
//
// The input status (port 3DAh) follows the refresh: each refresh begins
// with the vertical retrace, 2 of the 449 lines of mode 13h's frame, inside
// a blank of 45 lines (6 before the retrace, 39 from its start). Bit 3 is
// set during the retrace, bit 0 during the blank.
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

constexpr uint16_t kInputStatusPort = 0x3DA;
constexpr uint8_t kStatusRetrace = 0x08;
constexpr uint8_t kStatusBlank = 0x01;
constexpr uint64_t kFrameLines = 449;
constexpr uint64_t kRetraceLines = 2;
constexpr uint64_t kBlankLinesBefore = 6;  // before the retrace
constexpr uint64_t kBlankLinesAfter = 39;  // from the retrace's start

// Where the display is: the clock and the length of a refresh, in the same
// ticks. A refresh of 0 means no frame rate: the retrace then comes and goes
// at every read.
struct DisplayTime {
  uint64_t ticks = 0;
  uint64_t refresh = 0;
};

// The input status at `t` (refresh > 0): the retrace and blank bits.
uint8_t InputStatusAt(DisplayTime t);
// The first tick after `t.ticks` at which the retrace bit changes (refresh > 0).
uint64_t NextRetraceChange(DisplayTime t);

struct Vga {
  uint8_t mode = kMode3;
  uint64_t mode_sets = 0;  // how often a mode was set, the same one included
  bool retrace = false;    // with no frame rate, the retrace bit of the last read

  bool graphics() const { return mode == kMode13h; }
};

}  // namespace platform
