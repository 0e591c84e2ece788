// Fetching texels and drawing the texture reduced into a box.
//
// DrawScaled writes exactly the bytes that DrawScaledReference writes and
// leaves the same result where two pixels meet on one byte. It takes the
// host pointers once and clips rows and columns once per call instead of
// per pixel. Sixteen rows that land one below the other are drawn together
// by a block kernel (scaled_draw_kernels.h), which gathers their texels
// column by column and transposes them; other rows are drawn one by one as
// runs of texels and runs of zeros. With both steps 0 every pixel gets the
// same fetch, outside the texture, so the box is one fill of colour 0.
#include <algorithm>
#include <cstring>

#include "MCGA/MCGA.h"
#include "demos/scaled_draw_kernels.h"
#include "demos/scaler.h"
#include "platform/vga.h"

namespace {

using scaled_draw::kBlockRows;
using scaled_draw::kTextureBytes;
using scaled_draw::kWrap;

constexpr uint32_t kSurfaceBytes = platform::kScreenBytes;
constexpr uint32_t kRows = 200;
constexpr uint32_t kRowBytes = platform::kScreenWidth;
static_assert(kRowBytes == scaled_draw::kRowBytes);

const uint8_t* TextureBytes() {
  return platform::TheMemory().Ptr(Tex.seg, Tex.ofs);
}

// The counters k = first .. last of a run.
struct Span {
  uint32_t first = 0;
  uint32_t last = 0;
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

// The portable block: one column at a time, sixteen bytes down each.
template <uint32_t kDown>
void PortableBlock(uint8_t* dst, uint32_t count, const scaled_draw::Texels& texels, uint32_t t,
                   uint32_t climb) {
  for (uint32_t k = 0; k < count; ++k) {
    const uint8_t* column = texels.At((t + k * climb) % kWrap);
    for (uint32_t i = 0; i < kBlockRows; ++i) dst[i * kRowBytes + k] = column[i * kDown];
  }
}

const scaled_draw::BlockKernels kPortableBlocks = {{nullptr, PortableBlock<1>, PortableBlock<2>,
                                                    PortableBlock<3>, PortableBlock<4>,
                                                    PortableBlock<5>, PortableBlock<6>}};

// The best kernel this build and processor have, chosen once.
ScaledDrawKernel BestKernel() {
  return ScaledDrawKernels().back();
}

ScaledDrawKernel& SelectedKernel() {
  static ScaledDrawKernel selected = BestKernel();
  return selected;
}

// One call's draw on host memory.
class Kernel {
 public:
  Kernel(uint8_t* frame, const uint8_t* tex, const scaled_draw::BlockKernels& blocks,
         uint16_t XScale, uint16_t XStep, uint16_t YStep, int16_t MidX, int16_t MidY)
      : frame_(frame),
        tex_(tex),
        xscale_(XScale),
        column_step_(static_cast<uint16_t>(200u * XStep)),
        ystep_(YStep),
        midx_(static_cast<uint16_t>(MidX)),
        midy_(static_cast<uint16_t>(MidY)),
        block_(YStep >= 1 && YStep <= scaled_draw::kMaxDown ? blocks.by_down[YStep] : nullptr),
        plain_rows_(XScale <= kRowBytes && StandardRowTable()) {
    if (block_ != nullptr) scaled_draw::MakeEdge(tex_, edge_);
  }

  void Draw(uint16_t YScale) {
    Span rows[2];
    const int row_spans = SpansBelow(midy_, YScale, kRows, rows);
    for (int r = 0; r < row_spans; ++r) {
      const Span span = rows[r];
      uint32_t Y = span.first;
      bool after_block = false;
      while (Y <= span.last) {
        if (block_ != nullptr) {
          if (Y + kBlockRows - 1 <= span.last) {
            if (DrawPlainBlock(Y) || DrawBlock(Y)) {
              Y += kBlockRows;
              after_block = true;
              continue;
            }
          } else if (after_block && (DrawPlainBlock(span.last - kBlockRows + 1) ||
                                     DrawBlock(span.last - kBlockRows + 1))) {
            // The rows left over after a block: one more block that ends
            // at the last row draws the last rows of the block before
            // again, with the same bytes.
            break;
          }
        }
        DrawRow(RowAt(Y));
        ++Y;
        after_block = false;
      }
    }
  }

  // Every pixel of the box gets the same byte: one fill for each stretch
  // of the frame buffer that the rows cover without a gap.
  void Fill(uint16_t YScale, uint8_t value) {
    uint32_t begin = 0, end = 0;
    const auto add = [&](uint32_t from, uint32_t to) {
      if (from != end) {
        if (end > begin) std::memset(frame_ + begin, value, end - begin);
        begin = from;
      }
      end = to;
    };
    const auto add_row = [&](uint32_t Y) {
      const Row row = RowAt(Y);
      for (int c = 0; c < row.spans; ++c) {
        const uint32_t from = Landing(row, row.columns[c].first);
        add(from, from + row.columns[c].last - row.columns[c].first + 1);
      }
    };
    Span rows[2];
    const int row_spans = SpansBelow(midy_, YScale, kRows, rows);
    for (int r = 0; r < row_spans; ++r) {
      // Within a span the screen rows climb one by one, so the plain rows
      // are one run of them, 320 bytes apart.
      uint32_t lo = rows[r].first, hi = rows[r].last;
      while (lo <= hi && PlainRow(lo) < 0) add_row(lo++);
      while (hi >= lo && PlainRow(hi) < 0) add_row(hi--);
      if (lo > hi) continue;
      const auto at = static_cast<uint32_t>(PlainRow(lo));
      if (xscale_ == kRowBytes) {
        add(at, at + (hi - lo + 1) * kRowBytes);
      } else {
        for (uint32_t i = 0; i <= hi - lo; ++i)
          add(at + i * kRowBytes, at + i * kRowBytes + xscale_);
      }
    }
    if (end > begin) std::memset(frame_ + begin, value, end - begin);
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

  // Where pixel X = 1 of row Y lands when the whole row lands in the frame
  // buffer without wrapping and the row table is the plain one, else -1.
  int32_t PlainRow(uint32_t Y) const {
    if (!plain_rows_) return -1;
    const uint32_t screen_row = (Y + midy_) % kWrap;
    if (screen_row >= kRows) return -1;
    const int32_t at =
        static_cast<int32_t>(kRowBytes * screen_row) + static_cast<int16_t>(midx_) + 1;
    if (at < 0 || at + static_cast<int32_t>(xscale_) > static_cast<int32_t>(kSurfaceBytes))
      return -1;
    return at;
  }

  // Rows Y .. Y + 15 when all are plain rows: one block of the whole width.
  bool DrawPlainBlock(uint32_t Y) const {
    const int32_t at = PlainRow(Y);
    if (at < 0 || PlainRow(Y + kBlockRows - 1) < 0) return false;
    const scaled_draw::Texels texels{tex_, edge_};
    const uint32_t texel = (column_step_ + ystep_ * Y - 201u) % kWrap;
    block_(frame_ + at, xscale_, texels, texel, column_step_);
    return true;
  }

  static bool StandardRowTable() {
    for (int y = 0; y < static_cast<int>(kRows); ++y)
      if (YTable[y] != kRowBytes * static_cast<uint32_t>(y)) return false;
    return true;
  }

  // Rows Y .. Y + 15 together, when each is one run of at most 320 pixels
  // from the same first column, each 320 bytes below the one before: their
  // bytes are then disjoint, so the order in which they are written does
  // not matter. The block covers the columns that all sixteen rows have;
  // a longer row's further pixels follow on their own.
  bool DrawBlock(uint32_t Y) const {
    Row rows[kBlockRows];
    rows[0] = RowAt(Y);
    if (rows[0].spans != 1) return false;
    const uint32_t first = rows[0].columns[0].first;
    const uint32_t at = Landing(rows[0], first);
    uint32_t common = kRowBytes;
    for (uint32_t i = 0; i < kBlockRows; ++i) {
      if (i > 0) rows[i] = RowAt(Y + i);
      const Row& row = rows[i];
      if (row.spans != 1 || row.columns[0].first != first ||
          Landing(row, first) != at + i * kRowBytes)
        return false;
      const uint32_t count = row.columns[0].last - first + 1;
      if (count > kRowBytes) return false;
      common = std::min(common, count);
    }
    const scaled_draw::Texels texels{tex_, edge_};
    block_(frame_ + at, common, texels, TexelAt(rows[0], first), column_step_);
    for (uint32_t i = 0; i < kBlockRows; ++i) {
      const uint32_t X = first + common;
      if (X <= rows[i].columns[0].last)
        DrawRun(frame_ + at + i * kRowBytes + common, rows[i].columns[0].last - X + 1, tex_,
                TexelAt(rows[i], X), column_step_);
    }
    return true;
  }

  uint8_t* frame_;
  const uint8_t* tex_;
  uint32_t xscale_;
  uint32_t column_step_;  // 200 * XStep mod 65536: the texel offset's climb per column
  uint32_t ystep_;
  uint16_t midx_;
  uint16_t midy_;
  scaled_draw::BlockFn block_;  // for the row step, or nullptr: rows one by one
  bool plain_rows_;             // the row table is 320 * y and no row is longer than 320
  uint8_t edge_[scaled_draw::kEdgeBytes];
};

}  // namespace

namespace scaled_draw {

void MakeEdge(const uint8_t* tex, uint8_t (&edge)[kEdgeBytes]) {
  std::memcpy(edge, tex + kEdgeStart, kTextureBytes - kEdgeStart);
  std::memset(edge + (kTextureBytes - kEdgeStart), 0, kWrap - kTextureBytes);
  std::memcpy(edge + (kWrap - kEdgeStart), tex, kReach);
}

const BlockKernels& PortableBlocks() {
  return kPortableBlocks;
}

const BlockKernels* BlocksOf(ScaledDrawKernel kernel) {
  switch (kernel) {
    case ScaledDrawKernel::kPortable:
      return &kPortableBlocks;
    case ScaledDrawKernel::kSse2:
      return Sse2Blocks();
    case ScaledDrawKernel::kAvx2:
      return Avx2Blocks();
    case ScaledDrawKernel::kWasmSimd:
      return WasmSimdBlocks();
  }
  return nullptr;
}

}  // namespace scaled_draw

std::vector<ScaledDrawKernel> ScaledDrawKernels() {
  std::vector<ScaledDrawKernel> kernels;
  for (ScaledDrawKernel kernel : {ScaledDrawKernel::kPortable, ScaledDrawKernel::kSse2,
                                  ScaledDrawKernel::kAvx2, ScaledDrawKernel::kWasmSimd})
    if (scaled_draw::BlocksOf(kernel) != nullptr) kernels.push_back(kernel);
  return kernels;
}

bool SetScaledDrawKernel(ScaledDrawKernel kernel) {
  if (scaled_draw::BlocksOf(kernel) == nullptr) return false;
  SelectedKernel() = kernel;
  return true;
}

ScaledDrawKernel CurrentScaledDrawKernel() {
  return SelectedKernel();
}

const char* ScaledDrawKernelName(ScaledDrawKernel kernel) {
  switch (kernel) {
    case ScaledDrawKernel::kPortable:
      return "portable";
    case ScaledDrawKernel::kSse2:
      return "sse2";
    case ScaledDrawKernel::kAvx2:
      return "avx2";
    case ScaledDrawKernel::kWasmSimd:
      return "wasm_simd";
  }
  return "?";
}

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
  Kernel kernel(platform::TheMemory().Ptr(VirAddr, 0), TextureBytes(),
                *scaled_draw::BlocksOf(SelectedKernel()), XScale, XStep, YStep, MidX, MidY);
  // Both steps 0: every fetch is GetTexel(0, 0), offset 65335.
  if (XStep == 0 && YStep == 0) {
    kernel.Fill(YScale, GetTexel(0, 0));
    return;
  }
  kernel.Draw(YScale);
}
