// What the scaled-draw benchmarks draw, natively and in WebAssembly: the
// machine in mode 13h with a texture of varied texels, stretch2's cycle of
// full-screen steps and stretch3's centred boxes.
#pragma once

#include <array>
#include <cstdint>

#include "MCGA/MCGA.h"
#include "demos/scaler.h"
#include "platform/machine.h"

namespace draw_workload {

struct Box {
  uint16_t xscale, yscale, xstep, ystep;
  int16_t midx, midy;
};

// stretch2: the whole screen at step s.
inline Box FullBox(uint16_t s) {
  return {320, 200, s, s, 0, 0};
}

// stretch3: the box of step s, centred.
inline Box CentredBox(uint16_t s) {
  const auto xscale = static_cast<uint16_t>(320 / s);
  const auto yscale = static_cast<uint16_t>(200 / s);
  return {xscale,
          yscale,
          s,
          s,
          static_cast<int16_t>((320 - xscale) / 2),
          static_cast<int16_t>((200 - yscale) / 2)};
}

// stretch2's steps after the first frame: 1 up to 6, 6 down to 2.
constexpr std::array<uint16_t, 11> kStretch2Cycle{1, 2, 3, 4, 5, 6, 6, 5, 4, 3, 2};

// The machine in mode 13h, its texture allocated and filled.
inline void SetUpMachine() {
  platform::ResetMachine();
  MCGA_ZeroGlobals();
  Scaler_ZeroGlobals();
  MCGA_StartUp();
  Gmode();
  AllocTex();
  uint8_t* texture = platform::TheMemory().Ptr(Tex.seg, Tex.ofs);
  for (int i = 0; i < 64000; ++i) texture[i] = static_cast<uint8_t>(1 + (i * 37 + i / 200) % 255);
}

}  // namespace draw_workload
