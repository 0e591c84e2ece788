// The inner kernels of the scaled draw: sixteen rows of a box at a time,
// in a portable version and in vector versions for the processors that
// have them. Private to the scaled draw, its tests and its benchmark.
#pragma once

#include <cstdint>

#include "demos/scaler.h"

namespace scaled_draw {

constexpr uint32_t kTextureBytes = 64000;
constexpr uint32_t kWrap = 65536;
constexpr uint32_t kRowBytes = 320;
constexpr uint32_t kBlockRows = 16;
// Row steps the blocks handle: sixteen rows then span at most 96 bytes.
constexpr uint32_t kMaxDown = 6;

// A column of a block reads up to kReach bytes from its first texel on.
// Columns that start near the texture's end read from a copy of the
// texture's last kReach bytes, the offsets 64000 to 65535 (colour 0) and
// the texture's first kReach bytes, so that every column is one plain run
// of bytes, wrap-around included, and nothing past the texture is read.
constexpr uint32_t kReach = 128;
constexpr uint32_t kEdgeStart = kTextureBytes - kReach;
constexpr uint32_t kEdgeBytes = kWrap - kEdgeStart + kReach;

struct Texels {
  const uint8_t* tex;   // the texture's 64000 bytes
  const uint8_t* edge;  // offsets kEdgeStart .. 65535, then 0 .. kReach - 1
  // The bytes from texel offset `offset` (below 65536) on.
  const uint8_t* At(uint32_t offset) const {
    return offset < kEdgeStart ? tex + offset : edge + (offset - kEdgeStart);
  }
};

// Fills `edge` from the texture at `tex`.
void MakeEdge(const uint8_t* tex, uint8_t (&edge)[kEdgeBytes]);

// Sixteen rows of `count` columns: for k < count and i < 16,
// dst[i * 320 + k] = the byte i * down of the column at texel offset
// (t + k * climb) mod 65536. `down` is fixed by the function.
using BlockFn = void (*)(uint8_t* dst, uint32_t count, const Texels& texels, uint32_t t,
                         uint32_t climb);

// The block functions of one instruction set, by row step 1 .. kMaxDown.
struct BlockKernels {
  BlockFn by_down[kMaxDown + 1];
};

const BlockKernels& PortableBlocks();
// nullptr where the build or the processor lacks the instruction set.
const BlockKernels* Sse2Blocks();
const BlockKernels* Avx2Blocks();
const BlockKernels* WasmSimdBlocks();
// The block functions of `kernel`: nullptr where this build or processor lacks it.
const BlockKernels* BlocksOf(ScaledDrawKernel kernel);

// How a column of sixteen rows at row step `down` is gathered into one
// vector of 16 bytes: `groups` interleaved groups of 16 / groups rows,
// each built from `chunks` loads of 16 bytes under byte masks. Group g's
// bytes move g bytes up within each groups-byte unit. The vector's byte p
// then holds row row_of[p]; a transpose of sixteen such columns yields
// sixteen rows in that order, which are stored where they belong.
struct Plan {
  uint32_t groups = 1;
  uint32_t chunks = 1;
  uint32_t group_bytes = 0;  // offset of group g's first row: g * group_bytes
  uint8_t mask[4][kMaxDown][16] = {};
  bool full[4][kMaxDown] = {};  // the mask keeps every byte, or the shift drops the rest
  uint8_t row_of[16] = {};
};

constexpr Plan MakePlan(uint32_t down) {
  Plan plan;
  plan.groups = 1;
  while (plan.groups < 4 && down % (plan.groups * 2) == 0) plan.groups *= 2;
  plan.chunks = down / plan.groups;
  const uint32_t rows = kBlockRows / plan.groups;
  plan.group_bytes = rows * down;
  for (uint32_t g = 0; g < plan.groups; ++g) {
    for (uint32_t i = 0; i < rows; ++i) {
      const uint32_t byte = i * down;
      plan.mask[g][byte / 16][byte % 16] = 0xFF;
      plan.row_of[byte % 16 + g] = static_cast<uint8_t>(g * rows + i);
    }
    for (uint32_t m = 0; m < plan.chunks; ++m) {
      bool all = true;
      for (uint32_t p = 0; p < 16; ++p) all = all && plan.mask[g][m][p] == 0xFF;
      // The last group's shift keeps only the low byte of each unit.
      plan.full[g][m] = all || (plan.groups > 1 && g + 1 == plan.groups && plan.chunks == 1);
    }
  }
  return plan;
}

}  // namespace scaled_draw
