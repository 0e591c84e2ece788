// Fetching texels and drawing the texture reduced into a box.
//
// DrawScaled writes exactly the bytes that DrawScaledReference writes and
// leaves the same result where two pixels meet on one byte. It takes the
// host pointers once, clips rows and columns once per call instead of per
// pixel, and walks a row's texel offsets, which climb by 200 * XStep per
// column and wrap at 65536, as runs of texels and runs of zeros. Eight rows
// whose texels lie close together in the column-major texture are drawn
// together, which turns the draw into a blocked transpose.
#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "MCGA/MCGA.h"
#include "demos/scaler.h"
#include "platform/vga.h"

namespace {

constexpr uint32_t kTextureBytes = 64000;
constexpr uint32_t kSurfaceBytes = platform::kScreenBytes;
constexpr uint32_t kWrap = 65536;
constexpr uint32_t kRows = 200;
constexpr uint32_t kRowBytes = platform::kScreenWidth;
constexpr uint32_t kBlockRows = 8;

const uint8_t* TextureBytes() {
  return platform::TheMemory().Ptr(Tex.seg, Tex.ofs);
}

// The counters k = first .. last of a run.
struct Span {
  uint32_t first = 0;
  uint32_t last = 0;
  bool operator==(const Span&) const = default;
};

// For k = 1 .. count, the counters whose value (start + k) mod 65536 lies
// below `limit`, as at most two spans in ascending order of k. The values
// that pass are the arc that begins where (start + k) wraps to 0.
int SpansBelow(uint16_t start, uint32_t count, uint32_t limit, Span (&spans)[2]) {
  const uint32_t k0 = (kWrap - start) % kWrap;  // the k whose value is 0
  const uint32_t end = k0 + limit - 1;          // the arc is k0 .. end, modulo 65536
  int found = 0;
  if (end > kWrap) spans[found++] = {1, std::min(end - kWrap, count)};
  const uint32_t first = std::max(k0, 1u);
  const uint32_t last = std::min(end, count);
  if (first <= last) spans[found++] = {first, last};
  return found;
}

// dst[k] = the texel at offset (t + k * step) mod 65536 for k < count, 0
// where that offset lies outside the texture. The offsets climb in steps of
// `step` and wrap: each climb is a run of texels, then a run of zeros.
void DrawRun(uint8_t* dst, uint32_t count, const uint8_t* tex, uint32_t t, uint32_t step) {
  if (step == 0) {
    std::memset(dst, t < kTextureBytes ? tex[t] : 0, count);
    return;
  }
  while (count > 0) {
    uint32_t n;
    if (t < kTextureBytes) {
      n = std::min(count, (kTextureBytes - t + step - 1) / step);
      for (uint32_t k = 0; k < n; ++k) dst[k] = tex[t + k * step];
    } else {
      n = std::min(count, (kWrap - t + step - 1) / step);
      std::memset(dst, 0, n);
    }
    t = (t + n * step) % kWrap;
    dst += n;
    count -= n;
  }
}

#if defined(__SSE2__)

// The bytes p[0], p[down], ..., p[7 * down] in the low half.
template <int kDown>
__m128i Column8(const uint8_t* p) {
  const auto* v = reinterpret_cast<const __m128i*>(p);
  if constexpr (kDown == 1) {
    return _mm_loadl_epi64(v);
  } else if constexpr (kDown == 2) {
    const __m128i even = _mm_and_si128(_mm_loadu_si128(v), _mm_set1_epi16(0x00FF));
    return _mm_packus_epi16(even, even);
  } else if constexpr (kDown == 4) {
    const __m128i low = _mm_set1_epi32(0xFF);
    const __m128i words = _mm_packs_epi32(_mm_and_si128(_mm_loadu_si128(v), low),
                                          _mm_and_si128(_mm_loadu_si128(v + 1), low));
    return _mm_packus_epi16(words, words);
  } else {
    // Four words of two bytes each, built side by side.
    const auto word = [p](int i) { return p[2 * i * kDown] | p[(2 * i + 1) * kDown] << 8; };
    __m128i words = _mm_cvtsi32_si128(word(0));
    words = _mm_insert_epi16(words, word(1), 1);
    words = _mm_insert_epi16(words, word(2), 2);
    return _mm_insert_epi16(words, word(3), 3);
  }
}

// Eight columns of eight bytes (low halves of c[0..7]) into eight rows of
// eight bytes: rows 2r and 2r + 1 in the low and high half of out[r].
void Transpose8x8(const __m128i* c, __m128i (&out)[4]) {
  const __m128i b0 = _mm_unpacklo_epi8(c[0], c[1]);
  const __m128i b1 = _mm_unpacklo_epi8(c[2], c[3]);
  const __m128i b2 = _mm_unpacklo_epi8(c[4], c[5]);
  const __m128i b3 = _mm_unpacklo_epi8(c[6], c[7]);
  const __m128i d0 = _mm_unpacklo_epi16(b0, b1);
  const __m128i d1 = _mm_unpackhi_epi16(b0, b1);
  const __m128i d2 = _mm_unpacklo_epi16(b2, b3);
  const __m128i d3 = _mm_unpackhi_epi16(b2, b3);
  out[0] = _mm_unpacklo_epi32(d0, d2);
  out[1] = _mm_unpackhi_epi32(d0, d2);
  out[2] = _mm_unpacklo_epi32(d1, d3);
  out[3] = _mm_unpackhi_epi32(d1, d3);
}

// Sixteen columns of the block: column k's eight bytes start at src + k * step.
template <int kDown>
void Transpose16(uint8_t* dst, const uint8_t* src, uint32_t step) {
  __m128i c[16];
  for (int k = 0; k < 16; ++k) c[k] = Column8<kDown>(src + k * step);
  __m128i left[4], right[4];
  Transpose8x8(c, left);
  Transpose8x8(c + 8, right);
  for (int r = 0; r < 4; ++r) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + (2 * r) * kRowBytes),
                     _mm_unpacklo_epi64(left[r], right[r]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + (2 * r + 1) * kRowBytes),
                     _mm_unpackhi_epi64(left[r], right[r]));
  }
}

template <int kDown>
uint32_t GatherBlock16(uint8_t* dst, const uint8_t* src, uint32_t count, uint32_t step) {
  uint32_t k = 0;
  for (; k + 16 <= count; k += 16) Transpose16<kDown>(dst + k, src + k * step, step);
  return k;
}

#endif

// Eight rows at once: dst[i * 320 + k] = src[k * step + i * down] for
// i < 8, k < count; every one of those bytes is a texel.
void GatherBlock(uint8_t* dst, const uint8_t* src, uint32_t count, uint32_t step, uint32_t down) {
  uint32_t k = 0;
#if defined(__SSE2__)
  if (down == 1) k = GatherBlock16<1>(dst, src, count, step);
  if (down == 2) k = GatherBlock16<2>(dst, src, count, step);
  if (down == 3) k = GatherBlock16<3>(dst, src, count, step);
  if (down == 4) k = GatherBlock16<4>(dst, src, count, step);
  if (down == 5) k = GatherBlock16<5>(dst, src, count, step);
  if (down == 6) k = GatherBlock16<6>(dst, src, count, step);
#endif
  for (; k < count; ++k)
    for (uint32_t i = 0; i < kBlockRows; ++i) dst[i * kRowBytes + k] = src[k * step + i * down];
}

// DrawRun for eight rows whose texel offsets differ by `down` from one row
// to the next: columns whose eight texels all lie inside the texture go
// through GatherBlock, the few at the texture's end one byte at a time.
void DrawBlockRun(uint8_t* dst, uint32_t count, const uint8_t* tex, uint32_t t, uint32_t step,
                  uint32_t down) {
  const uint32_t limit = kTextureBytes - (kBlockRows - 1) * down;
  uint32_t k = 0;
  while (k < count) {
    uint32_t n = 1;
    if (t < limit) {
      n = step == 0 ? count - k : std::min(count - k, (limit - t + step - 1) / step);
      GatherBlock(dst + k, tex + t, n, step, down);
    } else {
      for (uint32_t i = 0; i < kBlockRows; ++i) {
        const uint32_t offset = (t + i * down) % kWrap;
        dst[i * kRowBytes + k] = offset < kTextureBytes ? tex[offset] : 0;
      }
    }
    t = (t + n * step) % kWrap;
    k += n;
  }
}

// One call's draw on host memory.
class Kernel {
 public:
  Kernel(uint8_t* frame, const uint8_t* tex, uint16_t XScale, uint16_t XStep, uint16_t YStep,
         int16_t MidX, int16_t MidY)
      : frame_(frame),
        tex_(tex),
        xscale_(XScale),
        column_step_(static_cast<uint16_t>(200u * XStep)),
        ystep_(YStep),
        midx_(static_cast<uint16_t>(MidX)),
        midy_(static_cast<uint16_t>(MidY)),
        blocks_(YStep >= 1 && YStep <= 6) {}

  void Draw(uint16_t YScale) {
    Span rows[2];
    const int row_spans = SpansBelow(midy_, YScale, kRows, rows);
    for (int r = 0; r < row_spans; ++r) {
      uint32_t Y = rows[r].first;
      while (Y <= rows[r].last) {
        const Row row = RowAt(Y);
        if (blocks_ && Y + kBlockRows - 1 <= rows[r].last && DrawBlock(row, Y)) {
          Y += kBlockRows;
        } else {
          DrawRow(row);
          ++Y;
        }
      }
    }
  }

 private:
  // Row Y of the box: where its pixels land and the texel offset at X = 0.
  struct Row {
    uint16_t base = 0;  // frame buffer offset at X = 0, modulo 65536
    uint32_t texel = 0;
    int spans = 0;  // the X that land inside the frame buffer
    Span columns[2];
  };

  Row RowAt(uint32_t Y) const {
    Row row;
    const auto screen_row = static_cast<uint16_t>(Y + midy_);
    row.base = static_cast<uint16_t>(YTable[screen_row] + midx_);
    row.texel = static_cast<uint16_t>(ystep_ * Y - 201u);
    row.spans = SpansBelow(row.base, xscale_, kSurfaceBytes, row.columns);
    return row;
  }

  uint32_t TexelAt(const Row& row, uint32_t X) const {
    return (column_step_ * X + row.texel) % kWrap;
  }

  // The frame buffer offset of column X.
  static uint16_t Landing(const Row& row, uint32_t X) {
    return static_cast<uint16_t>(row.base + X);
  }

  void DrawRow(const Row& row) const {
    for (int c = 0; c < row.spans; ++c) {
      const uint32_t X = row.columns[c].first;
      DrawRun(frame_ + Landing(row, X), row.columns[c].last - X + 1, tex_, TexelAt(row, X),
              column_step_);
    }
  }

  // Rows Y .. Y + 7 together, when each is one run of the same columns at
  // 320 bytes below the one before: their bytes are then disjoint, so the
  // order in which they are written does not matter.
  bool DrawBlock(const Row& first, uint32_t Y) const {
    if (first.spans != 1) return false;
    const Span columns = first.columns[0];
    const uint32_t count = columns.last - columns.first + 1;
    if (count > kRowBytes) return false;
    const uint32_t at = Landing(first, columns.first);
    for (uint32_t i = 1; i < kBlockRows; ++i) {
      const Row row = RowAt(Y + i);
      if (row.spans != 1 || !(row.columns[0] == columns) ||
          Landing(row, columns.first) != at + i * kRowBytes)
        return false;
    }
    DrawBlockRun(frame_ + at, count, tex_, TexelAt(first, columns.first), column_step_, ystep_);
    return true;
  }

  uint8_t* frame_;
  const uint8_t* tex_;
  uint32_t xscale_;
  uint32_t column_step_;  // 200 * XStep mod 65536: the texel offset's climb per column
  uint32_t ystep_;
  uint16_t midx_;
  uint16_t midy_;
  bool blocks_;
};

}  // namespace

uint8_t GetTexel(uint16_t i, uint16_t j) {
  const uint16_t offset = static_cast<uint16_t>(200 * i + j - 201);
  if (offset >= 64000) return 0;
  return TextureBytes()[offset];
}

void DrawScaledReference(uint16_t XScale, uint16_t YScale, uint16_t XStep, uint16_t YStep,
                         int16_t MidX, int16_t MidY) {
  // The counters run 1 to 320 and 1 to 200 at most; an int keeps a loop up
  // to 65535 from running forever.
  for (int Y = 1; Y <= YScale; ++Y) {
    for (int X = 1; X <= XScale; ++X) {
      PutPixel(static_cast<int16_t>(X + MidX), static_cast<int16_t>(Y + MidY),
               GetTexel(static_cast<uint16_t>(XStep * static_cast<unsigned>(X)),
                        static_cast<uint16_t>(YStep * static_cast<unsigned>(Y))),
               VirAddr);
    }
  }
}

void DrawScaled(uint16_t XScale, uint16_t YScale, uint16_t XStep, uint16_t YStep, int16_t MidX,
                int16_t MidY) {
  if (XScale == 0 || YScale == 0) return;
  // A texture laid over the frame buffer would read back pixels drawn in
  // this call; only the pixel-by-pixel order gets that right.
  const uint32_t frame_at = platform::Memory::Linear(VirAddr, 0);
  const uint32_t tex_at = Tex.linear();
  if (tex_at < frame_at + kSurfaceBytes && frame_at < tex_at + kTextureBytes) {
    DrawScaledReference(XScale, YScale, XStep, YStep, MidX, MidY);
    return;
  }
  Kernel(platform::TheMemory().Ptr(VirAddr, 0), TextureBytes(), XScale, XStep, YStep, MidX, MidY)
      .Draw(YScale);
}
