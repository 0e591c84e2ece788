// The block kernel for WebAssembly's SIMD (-msimd128), written with its
// own intrinsics rather than SSE2's mapped onto them. Each column is
// gathered into one vector as the plan says (scaled_draw_kernels.h) and
// eight columns at a time are transposed by interleaves (shuffles that V8
// lowers to single instructions) into sixteen rows of eight bytes.
//
// What it is shaped by is V8's code for it on x64, which allocates fifteen
// vector registers. V8 keeps a function's loads and stores in their order
// and computes everything else as late as it can, so that every load of a
// group is done before the first interleave:
// - Eight columns a group, not sixteen: eight columns, their interleaves
//   and the plan's masks fit in the registers; sixteen spill on every
//   group.
// - From row step 2 on, where a column is several loads under masks, each
//   column's vector goes to a store (Settled) before the next column's
//   loads, so that its masks and shifts are done then and its loads need
//   no registers past it.
// - The rows go out as 8-byte stores whose row offset is the store's own
//   constant (StoreHalf), not an add and a register a row.
// - A group whose eight columns all start below the texture's edge takes
//   its column addresses as one pointer and a stride; only a group that
//   meets the edge or wraps asks Texels::At for each column.
#include "demos/scaled_draw_kernels.h"

#if !defined(SCALER_PORTABLE_DRAW) && defined(__wasm_simd128__)

#include <wasm_simd128.h>

#include <cstring>

namespace scaled_draw {
namespace wasm {
namespace {

constexpr uint32_t kColumns = 8;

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

// Where Settled stores: written, never read.
volatile v128_t sink;

// `column`, once it has gone to a store that V8 keeps in order among the
// loads: the masks and shifts that make it are then done before the next
// column's loads, not after all of them.
template <uint32_t kDown>
[[gnu::always_inline]] inline v128_t Settled(v128_t column) {
  if constexpr (kDown > 1) sink = column;
  return column;
}

// Eight bytes of `v`, its 64-bit lane kLane, at p. As a double: LLVM puts
// the row's constant offset into an f64.store, where a v128.store64_lane
// would take an add of its own and a register to hold the address.
template <int kLane>
[[gnu::always_inline]] inline void StoreHalf(uint8_t* p, v128_t v) {
  const double half = wasm_f64x2_extract_lane(v, kLane);
  std::memcpy(p, &half, sizeof half);
}

// Eight columns from dst on, column j's bytes from at(j).
template <uint32_t kDown, class At>
[[gnu::always_inline]] inline void Group(uint8_t* dst, At at) {
  static constexpr Plan kPlan = MakePlan(kDown);
  // Bytes: positions 0..7 and 8..15 of columns 2j and 2j + 1 side by side.
  v128_t b[8];
#pragma GCC unroll 4
  for (uint32_t j = 0; j < 4; ++j) {
    const v128_t x0 = Settled<kDown>(Column<kDown>(at(2 * j)));
    const v128_t x1 = Settled<kDown>(Column<kDown>(at(2 * j + 1)));
    b[2 * j] = wasm_i8x16_shuffle(x0, x1, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
    b[2 * j + 1] =
        wasm_i8x16_shuffle(x0, x1, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
  }
  // 16-bit units: positions 4q .. 4q + 3 of columns 4h .. 4h + 3.
  v128_t c[8];
#pragma GCC unroll 2
  for (uint32_t h = 0; h < 2; ++h) {
    const v128_t* in = b + 4 * h;
    c[4 * h] = wasm_i16x8_shuffle(in[0], in[2], 0, 8, 1, 9, 2, 10, 3, 11);
    c[4 * h + 1] = wasm_i16x8_shuffle(in[0], in[2], 4, 12, 5, 13, 6, 14, 7, 15);
    c[4 * h + 2] = wasm_i16x8_shuffle(in[1], in[3], 0, 8, 1, 9, 2, 10, 3, 11);
    c[4 * h + 3] = wasm_i16x8_shuffle(in[1], in[3], 4, 12, 5, 13, 6, 14, 7, 15);
  }
  // 32-bit units: positions 2i and 2i + 1 of all eight columns, one in
  // each 64-bit lane.
#pragma GCC unroll 4
  for (uint32_t q = 0; q < 4; ++q) {
    const v128_t even = wasm_i32x4_shuffle(c[q], c[q + 4], 0, 4, 1, 5);
    const v128_t odd = wasm_i32x4_shuffle(c[q], c[q + 4], 2, 6, 3, 7);
    StoreHalf<0>(dst + kPlan.row_of[4 * q] * kRowBytes, even);
    StoreHalf<1>(dst + kPlan.row_of[4 * q + 1] * kRowBytes, even);
    StoreHalf<0>(dst + kPlan.row_of[4 * q + 2] * kRowBytes, odd);
    StoreHalf<1>(dst + kPlan.row_of[4 * q + 3] * kRowBytes, odd);
  }
}

// Eight columns from dst on; column j starts at texel offset
// (t + j * climb) mod 65536, t below 65536. Below the edge the offsets
// neither wrap nor reach the edge's copy.
template <uint32_t kDown>
[[gnu::always_inline]] inline void GroupAt(uint8_t* dst, const Texels& texels, uint32_t t,
                                           uint32_t climb) {
  if (t + (kColumns - 1) * climb < kEdgeStart) {
    const uint8_t* first = texels.tex + t;
    Group<kDown>(dst, [first, climb](uint32_t j) { return first + j * climb; });
  } else {
    Group<kDown>(dst,
                 [&texels, t, climb](uint32_t j) { return texels.At((t + j * climb) % kWrap); });
  }
}

// A BlockFn: whole groups, then one group that ends at the last column and
// writes some columns a second time with the same bytes.
template <uint32_t kDown>
void Block(uint8_t* dst, uint32_t count, const Texels& texels, uint32_t t, uint32_t climb) {
  if (count < kColumns) {
    PortableBlocks().by_down[kDown](dst, count, texels, t, climb);
    return;
  }
  t %= kWrap;
  const uint32_t advance = kColumns * climb % kWrap;
  uint32_t k = 0;
  for (; k + kColumns <= count; k += kColumns) {
    GroupAt<kDown>(dst + k, texels, t, climb);
    t = (t + advance) % kWrap;
  }
  if (k < count) {
    const uint32_t back = (kColumns - (count - k)) * climb % kWrap;
    GroupAt<kDown>(dst + count - kColumns, texels, (t + kWrap - back) % kWrap, climb);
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
