// The palette a VGA BIOS loads with mode 13h: the sixteen text colours,
// sixteen greys, nine blocks of 24 hues, and eight black entries.
#include <array>
#include <cstdint>

#include "platform/dac.h"

namespace platform {
namespace {

constexpr uint8_t kTextColours[16][3] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0x2A}, {0x00, 0x2A, 0x00}, {0x00, 0x2A, 0x2A},
    {0x2A, 0x00, 0x00}, {0x2A, 0x00, 0x2A}, {0x2A, 0x15, 0x00}, {0x2A, 0x2A, 0x2A},
    {0x15, 0x15, 0x15}, {0x15, 0x15, 0x3F}, {0x15, 0x3F, 0x15}, {0x15, 0x3F, 0x3F},
    {0x3F, 0x15, 0x15}, {0x3F, 0x15, 0x3F}, {0x3F, 0x3F, 0x15}, {0x3F, 0x3F, 0x3F}};

constexpr uint8_t kGreys[16] = {0x00, 0x05, 0x08, 0x0B, 0x0E, 0x11, 0x14, 0x18,
                                0x1C, 0x20, 0x24, 0x28, 0x2D, 0x32, 0x38, 0x3F};

// Five levels L0 to L4 for each block, by intensity (high, medium, low) and
// saturation (high, medium, low).
constexpr uint8_t kBlockLevels[9][5] = {
    {0x00, 0x10, 0x1F, 0x2F, 0x3F}, {0x1F, 0x27, 0x2F, 0x37, 0x3F}, {0x2D, 0x31, 0x36, 0x3A, 0x3F},
    {0x00, 0x07, 0x0E, 0x15, 0x1C}, {0x0E, 0x11, 0x15, 0x18, 0x1C}, {0x14, 0x16, 0x18, 0x1A, 0x1C},
    {0x00, 0x04, 0x08, 0x0C, 0x10}, {0x08, 0x0A, 0x0C, 0x0E, 0x10}, {0x0B, 0x0C, 0x0D, 0x0F, 0x10}};

std::array<uint8_t, 768> Build() {
  std::array<uint8_t, 768> p{};
  int n = 0;
  auto put = [&](uint8_t r, uint8_t g, uint8_t b) {
    p[n * 3] = r;
    p[n * 3 + 1] = g;
    p[n * 3 + 2] = b;
    ++n;
  };
  for (const auto& c : kTextColours) put(c[0], c[1], c[2]);
  for (uint8_t g : kGreys) put(g, g, g);
  for (const auto& level : kBlockLevels) {
    // Walk the hue circle from blue: R rises to L4, then B falls to L0,
    // G rises, R falls, B rises, G falls to L1; four steps each.
    int r = 0, g = 0, b = 4;
    auto emit = [&] { put(level[r], level[g], level[b]); };
    for (int i = 0; i < 4; ++i, ++r) emit();
    for (int i = 0; i < 4; ++i, --b) emit();
    for (int i = 0; i < 4; ++i, ++g) emit();
    for (int i = 0; i < 4; ++i, --r) emit();
    for (int i = 0; i < 4; ++i, ++b) emit();
    for (int i = 0; i < 4; ++i, --g) emit();
  }
  while (n < 256) put(0, 0, 0);
  return p;
}

}  // namespace

const std::array<uint8_t, 768>& StandardVgaPalette() {
  static const std::array<uint8_t, 768> palette = Build();
  return palette;
}

}  // namespace platform
