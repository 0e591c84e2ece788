// The picture a recording shows of a screen: 640x400 palette indices and
// the colours they stand for. Mode 13h is doubled in both directions; text
// mode is drawn in the VGA's 8-dot cells (the console font's 720x400 without
// the ninth column, which adds nothing but the joins of line characters, and
// their eighth column already reaches the cell's edge). Both modes so keep
// the proportions a 4:3 monitor gave them relative to each other.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/screen.h"

namespace host {

constexpr int kRecordingWidth = 640;
constexpr int kRecordingHeight = 400;

struct RecordingPicture {
  std::vector<uint8_t> indices = std::vector<uint8_t>(kRecordingWidth * kRecordingHeight);
  std::array<uint8_t, 768> rgb{};  // 8-bit components; unused entries black
  int colors = 256;                // 256 in mode 13h, 16 in text mode
};

// `text` is scratch space for drawing text mode.
void ToRecordingPicture(const platform::Screen& screen, RecordingPicture& out,
                        std::vector<uint8_t>& text);

}  // namespace host
