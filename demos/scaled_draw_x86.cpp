// The block kernels for x86 processors: SSE2, which every x86-64 has, on
// 16 columns at a time, and AVX2 on 32 columns (two 16-column halves side
// by side in the two lanes), compiled for AVX2 here alone and used only
// where the processor reports it. The SSE2 kernel is built for WebAssembly
// too, where the compiler maps its intrinsics to wasm SIMD (-msimd128);
// the web build draws with its own kernel there (scaled_draw_wasm.cpp).
#include "demos/scaled_draw_kernels.h"

#if !defined(SCALER_PORTABLE_DRAW) && defined(__SSE2__) && \
    (defined(__x86_64__) || defined(__i386__))
#define SCALER_SSE2_DRAW 1
#define SCALER_AVX2_DRAW 1
#include <immintrin.h>
#elif !defined(SCALER_PORTABLE_DRAW) && defined(__SSE2__) && defined(__wasm_simd128__)
#define SCALER_SSE2_DRAW 1
#include <emmintrin.h>
#endif

#if defined(SCALER_SSE2_DRAW)

namespace scaled_draw {
namespace sse2 {

struct Ops {
  using V = __m128i;
  static constexpr uint32_t kLanes = 1;
  static V Load(const uint8_t* const (&lanes)[1], uint32_t offset) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes[0] + offset));
  }
  static V Mask(const uint8_t* bytes) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
  }
  static V And(V a, V b) { return _mm_and_si128(a, b); }
  static V Or(V a, V b) { return _mm_or_si128(a, b); }
  static V Shl16(V a, int bits) { return _mm_slli_epi16(a, bits); }
  static V Shl32(V a, int bits) { return _mm_slli_epi32(a, bits); }
  static V Lo8(V a, V b) { return _mm_unpacklo_epi8(a, b); }
  static V Hi8(V a, V b) { return _mm_unpackhi_epi8(a, b); }
  static V Lo16(V a, V b) { return _mm_unpacklo_epi16(a, b); }
  static V Hi16(V a, V b) { return _mm_unpackhi_epi16(a, b); }
  static V Lo32(V a, V b) { return _mm_unpacklo_epi32(a, b); }
  static V Hi32(V a, V b) { return _mm_unpackhi_epi32(a, b); }
  static V Lo64(V a, V b) { return _mm_unpacklo_epi64(a, b); }
  static V Hi64(V a, V b) { return _mm_unpackhi_epi64(a, b); }
  static void Store(uint8_t* p, V v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
  static BlockFn Narrow(uint32_t down) { return PortableBlocks().by_down[down]; }
  template <uint32_t kDown>
  static V Column(const uint8_t* const (&lanes)[1]);
};

#include "demos/scaled_draw_simd.inc"

template <uint32_t kDown>
[[gnu::always_inline]] inline Ops::V Ops::Column(const uint8_t* const (&lanes)[1]) {
  return MaskedColumn<kDown>(lanes);
}

}  // namespace sse2

const BlockKernels* Sse2Blocks() {
  return &sse2::kBlocks;
}

}  // namespace scaled_draw

#if defined(SCALER_AVX2_DRAW)

// Everything from here on may use AVX2.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

namespace scaled_draw {
namespace avx2 {

// A column's bytes for a row step of 2 or more taken 32 at a time: load j
// holds the plan's chunks 2j and 2j + 1, each under its group's mask and
// moved up by its group's shift, so that the two lanes of the loads' sum,
// added together, are the plan's column vector. The shift works on 32-bit
// units, which is the plan's 16-bit shift too: the mask has cleared every
// byte that would move out of its own unit.
struct WidePlan {
  uint32_t loads = 0;
  alignas(32) uint8_t mask[3][32] = {};
  alignas(32) uint32_t shift[3][8] = {};
  bool full[3] = {};
  bool shifted[3] = {};
};

constexpr WidePlan MakeWidePlan(uint32_t down) {
  const Plan plan = MakePlan(down);
  WidePlan wide;
  wide.loads = (down + 1) / 2;
  for (uint32_t g = 0; g < plan.groups; ++g) {
    for (uint32_t m = 0; m < plan.chunks; ++m) {
      const uint32_t chunk = g * plan.chunks + m;
      for (uint32_t p = 0; p < 16; ++p)
        wide.mask[chunk / 2][chunk % 2 * 16 + p] = plan.mask[g][m][p];
      for (uint32_t w = 0; w < 4; ++w) wide.shift[chunk / 2][chunk % 2 * 4 + w] = 8 * g;
    }
  }
  for (uint32_t j = 0; j < wide.loads; ++j) {
    wide.full[j] = true;
    for (uint32_t p = 0; p < 32; ++p) wide.full[j] = wide.full[j] && wide.mask[j][p] == 0xFF;
    for (uint32_t w = 0; w < 8; ++w) wide.shifted[j] = wide.shifted[j] || wide.shift[j][w] != 0;
  }
  return wide;
}

struct Ops {
  using V = __m256i;
  static constexpr uint32_t kLanes = 2;
  static V Load(const uint8_t* const (&lanes)[2], uint32_t offset) {
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes[0] + offset));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes[1] + offset));
    return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
  }
  static V Mask(const uint8_t* bytes) {
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes)));
  }
  static V And(V a, V b) { return _mm256_and_si256(a, b); }
  static V Or(V a, V b) { return _mm256_or_si256(a, b); }
  static V Shl16(V a, int bits) { return _mm256_slli_epi16(a, bits); }
  static V Shl32(V a, int bits) { return _mm256_slli_epi32(a, bits); }
  static V Lo8(V a, V b) { return _mm256_unpacklo_epi8(a, b); }
  static V Hi8(V a, V b) { return _mm256_unpackhi_epi8(a, b); }
  static V Lo16(V a, V b) { return _mm256_unpacklo_epi16(a, b); }
  static V Hi16(V a, V b) { return _mm256_unpackhi_epi16(a, b); }
  static V Lo32(V a, V b) { return _mm256_unpacklo_epi32(a, b); }
  static V Hi32(V a, V b) { return _mm256_unpackhi_epi32(a, b); }
  static V Lo64(V a, V b) { return _mm256_unpacklo_epi64(a, b); }
  static V Hi64(V a, V b) { return _mm256_unpackhi_epi64(a, b); }
  static void Store(uint8_t* p, V v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
  static BlockFn Narrow(uint32_t down) { return sse2::kBlocks.by_down[down]; }
  template <uint32_t kDown>
  static V Column(const uint8_t* const (&lanes)[2]);
};

#include "demos/scaled_draw_simd.inc"

// Row steps up to 3: 16-byte loads, two or more per column pair. From 4
// on, where a column spans 64 bytes or more, the wide plan for each of the
// two columns, then their lanes added crosswise: fewer loads, which is
// what these steps wait for.
constexpr uint32_t kWideFrom = 4;

template <uint32_t kDown>
[[gnu::always_inline]] inline Ops::V Ops::Column(const uint8_t* const (&lanes)[2]) {
  if constexpr (kDown < kWideFrom) {
    return MaskedColumn<kDown>(lanes);
  } else {
    static constexpr WidePlan kWide = MakeWidePlan(kDown);
    __m256i sum[2];
#pragma GCC unroll 2
    for (uint32_t c = 0; c < 2; ++c) {
#pragma GCC unroll 3
      for (uint32_t j = 0; j < kWide.loads; ++j) {
        __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lanes[c] + 32 * j));
        if (!kWide.full[j])
          v = _mm256_and_si256(v,
                               _mm256_load_si256(reinterpret_cast<const __m256i*>(kWide.mask[j])));
        if (kWide.shifted[j])
          v = _mm256_sllv_epi32(
              v, _mm256_load_si256(reinterpret_cast<const __m256i*>(kWide.shift[j])));
        sum[c] = j == 0 ? v : _mm256_or_si256(sum[c], v);
      }
    }
    return _mm256_or_si256(_mm256_permute2x128_si256(sum[0], sum[1], 0x20),
                           _mm256_permute2x128_si256(sum[0], sum[1], 0x31));
  }
}

}  // namespace avx2
}  // namespace scaled_draw

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

namespace scaled_draw {

const BlockKernels* Avx2Blocks() {
  static const bool has_avx2 = __builtin_cpu_supports("avx2");
  return has_avx2 ? &avx2::kBlocks : nullptr;
}

}  // namespace scaled_draw

#else

namespace scaled_draw {

const BlockKernels* Avx2Blocks() {
  return nullptr;
}

}  // namespace scaled_draw

#endif  // SCALER_AVX2_DRAW

#else

namespace scaled_draw {

const BlockKernels* Sse2Blocks() {
  return nullptr;
}
const BlockKernels* Avx2Blocks() {
  return nullptr;
}

}  // namespace scaled_draw

#endif  // SCALER_SSE2_DRAW
