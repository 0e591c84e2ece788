// The block kernel for WebAssembly's SIMD (-msimd128), written with its
// own intrinsics rather than SSE2's mapped onto them. Each column is
// gathered into one vector as the plan says (scaled_draw_kernels.h) and
// the columns transposed by interleaves (shuffles that V8 lowers to single
// instructions). V8 has sixteen vector registers and spills the rest to
// the stack: row steps of 1 to 3 take sixteen columns at a time (two
// halves of eight, each interleaved as its columns come in, joined into
// 16-byte rows); larger steps, whose columns need more loads, four at a
// time, stored as 4-byte lanes.
#include "demos/scaled_draw_kernels.h"

#if !defined(SCALER_PORTABLE_DRAW) && defined(__wasm_simd128__)

#include <wasm_simd128.h>

namespace scaled_draw {
namespace wasm {
namespace {

// Columns a group: sixteen where a column is one to three loads, four
// where it is more, so that its vectors stay in registers.
constexpr uint32_t Columns(uint32_t down) {
  return down <= 3 ? 16 : 4;
}

// The 16 rows of the column whose bytes start at `column`, arranged as
// the plan says.
template <uint32_t kDown>
[[gnu::always_inline]] inline v128_t Column(const uint8_t* column) {
  static constexpr Plan kPlan = MakePlan(kDown);
  v128_t out = wasm_i64x2_const(0, 0);
#pragma GCC unroll 16
  for (uint32_t g = 0; g < kPlan.groups; ++g) {
    v128_t group = wasm_i64x2_const(0, 0);
#pragma GCC unroll 16
    for (uint32_t m = 0; m < kPlan.chunks; ++m) {
      v128_t chunk = wasm_v128_load(column + g * kPlan.group_bytes + 16 * m);
      if (!kPlan.full[g][m]) chunk = wasm_v128_and(chunk, wasm_v128_load(kPlan.mask[g][m]));
      group = m == 0 ? chunk : wasm_v128_or(group, chunk);
    }
    if (kPlan.groups == 2 && g == 1) group = wasm_i16x8_shl(group, 8);
    if (kPlan.groups == 4 && g > 0) group = wasm_i32x4_shl(group, 8 * g);
    out = g == 0 ? group : wasm_v128_or(out, group);
  }
  return out;
}

// Four columns from dst on; column k starts at texel offset t + k * climb.
template <uint32_t kDown>
[[gnu::always_inline]] inline void Group4(uint8_t* dst, const Texels& texels, uint32_t t,
                                          uint32_t climb) {
  static constexpr Plan kPlan = MakePlan(kDown);
  const v128_t x0 = Column<kDown>(texels.At(t % kWrap));
  const v128_t x1 = Column<kDown>(texels.At((t + climb) % kWrap));
  const v128_t x2 = Column<kDown>(texels.At((t + 2 * climb) % kWrap));
  const v128_t x3 = Column<kDown>(texels.At((t + 3 * climb) % kWrap));
  // Bytes: positions 0..7 and 8..15 of columns 0, 1 and of 2, 3 side by side.
  const v128_t b0 =
      wasm_i8x16_shuffle(x0, x1, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
  const v128_t b1 =
      wasm_i8x16_shuffle(x0, x1, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
  const v128_t b2 =
      wasm_i8x16_shuffle(x2, x3, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
  const v128_t b3 =
      wasm_i8x16_shuffle(x2, x3, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
  // Rows: the four bytes of positions 4q .. 4q + 3.
  const v128_t rows[4] = {wasm_i16x8_shuffle(b0, b2, 0, 8, 1, 9, 2, 10, 3, 11),
                          wasm_i16x8_shuffle(b0, b2, 4, 12, 5, 13, 6, 14, 7, 15),
                          wasm_i16x8_shuffle(b1, b3, 0, 8, 1, 9, 2, 10, 3, 11),
                          wasm_i16x8_shuffle(b1, b3, 4, 12, 5, 13, 6, 14, 7, 15)};
#pragma GCC unroll 4
  for (uint32_t q = 0; q < 4; ++q) {
    wasm_v128_store32_lane(dst + kPlan.row_of[4 * q] * kRowBytes, rows[q], 0);
    wasm_v128_store32_lane(dst + kPlan.row_of[4 * q + 1] * kRowBytes, rows[q], 1);
    wasm_v128_store32_lane(dst + kPlan.row_of[4 * q + 2] * kRowBytes, rows[q], 2);
    wasm_v128_store32_lane(dst + kPlan.row_of[4 * q + 3] * kRowBytes, rows[q], 3);
  }
}

// Sixteen columns from dst on, as two halves of eight transposed to 8-byte
// rows and then joined.
template <uint32_t kDown>
[[gnu::always_inline]] inline void Half(v128_t (&e)[8], const Texels& texels, uint32_t t,
                                        uint32_t climb) {
  v128_t b[8];
#pragma GCC unroll 4
  for (uint32_t j = 0; j < 4; ++j) {
    const v128_t x0 = Column<kDown>(texels.At((t + 2 * j * climb) % kWrap));
    const v128_t x1 = Column<kDown>(texels.At((t + (2 * j + 1) * climb) % kWrap));
    b[2 * j] = wasm_i8x16_shuffle(x0, x1, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
    b[2 * j + 1] =
        wasm_i8x16_shuffle(x0, x1, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
  }
  v128_t c[8];
#pragma GCC unroll 2
  for (uint32_t h = 0; h < 2; ++h) {
    const v128_t* in = b + 4 * h;
    c[4 * h] = wasm_i16x8_shuffle(in[0], in[2], 0, 8, 1, 9, 2, 10, 3, 11);
    c[4 * h + 1] = wasm_i16x8_shuffle(in[0], in[2], 4, 12, 5, 13, 6, 14, 7, 15);
    c[4 * h + 2] = wasm_i16x8_shuffle(in[1], in[3], 0, 8, 1, 9, 2, 10, 3, 11);
    c[4 * h + 3] = wasm_i16x8_shuffle(in[1], in[3], 4, 12, 5, 13, 6, 14, 7, 15);
  }
#pragma GCC unroll 4
  for (uint32_t q = 0; q < 4; ++q) {
    e[2 * q] = wasm_i32x4_shuffle(c[q], c[q + 4], 0, 4, 1, 5);
    e[2 * q + 1] = wasm_i32x4_shuffle(c[q], c[q + 4], 2, 6, 3, 7);
  }
}

template <uint32_t kDown>
[[gnu::always_inline]] inline void Group16(uint8_t* dst, const Texels& texels, uint32_t t,
                                           uint32_t climb) {
  static constexpr Plan kPlan = MakePlan(kDown);
  v128_t left[8], right[8];
  Half<kDown>(left, texels, t, climb);
  Half<kDown>(right, texels, t + 8 * climb, climb);
#pragma GCC unroll 8
  for (uint32_t i = 0; i < 8; ++i) {
    wasm_v128_store(dst + kPlan.row_of[2 * i] * kRowBytes,
                    wasm_i64x2_shuffle(left[i], right[i], 0, 2));
    wasm_v128_store(dst + kPlan.row_of[2 * i + 1] * kRowBytes,
                    wasm_i64x2_shuffle(left[i], right[i], 1, 3));
  }
}

// A BlockFn: whole groups, then one group that ends at the last column and
// writes some columns a second time with the same bytes.
template <uint32_t kDown>
void Block(uint8_t* dst, uint32_t count, const Texels& texels, uint32_t t, uint32_t climb) {
  constexpr uint32_t kColumns = Columns(kDown);
  if (count < kColumns) {
    PortableBlocks().by_down[kDown](dst, count, texels, t, climb);
    return;
  }
  uint32_t k = 0;
  if constexpr (kColumns == 16) {
    for (; k + kColumns <= count; k += kColumns)
      Group16<kDown>(dst + k, texels, t + k * climb, climb);
    if (k < count)
      Group16<kDown>(dst + count - kColumns, texels, t + (count - kColumns) * climb, climb);
  } else {
    for (; k + kColumns <= count; k += kColumns)
      Group4<kDown>(dst + k, texels, t + k * climb, climb);
    if (k < count)
      Group4<kDown>(dst + count - kColumns, texels, t + (count - kColumns) * climb, climb);
  }
}

const BlockKernels kBlocks = {
    {nullptr, Block<1>, Block<2>, Block<3>, Block<4>, Block<5>, Block<6>}};

}  // namespace
}  // namespace wasm

const BlockKernels* WasmSimdBlocks() {
  return &wasm::kBlocks;
}

}  // namespace scaled_draw

#else

namespace scaled_draw {

const BlockKernels* WasmSimdBlocks() {
  return nullptr;
}

}  // namespace scaled_draw

#endif
