/*
 * Scales a picture through two tables of taps, one for columns and one for rows, built in the
 * constructor. ScaleArea does the work for both Scale functions and has two paths. If every column
 * is a plain copy, rows are blended at the picture's width and then spread out; otherwise picture
 * rows are blended across first, kept in a two-row cache, and then blended down. The buffers are
 * members, so one scaler must not be used by two threads at once.
 */
#include "host/view/picture_scaler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>
#include <utility>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace host {
namespace {

// (a * (256 - w) + b * w + 128) / 256 in each channel, two channels at a
// time in 16-bit fields that cannot carry into each other.
uint32_t Blend(uint32_t a, uint32_t b, uint32_t w) {
  // Weights run from 0 to 256, and both ends return their pixel exactly. A field reaches at most
  // 255 * 256 + 128 = 65408, so it stays within 16 bits. Blending 0 and 255 at weight 128 gives
  // (32640 + 128) / 256 = 128.
  const uint32_t v = 256 - w;
  const uint32_t rb = (((a & 0xFF00FFu) * v + (b & 0xFF00FFu) * w + 0x800080u) >> 8) & 0xFF00FFu;
  // Alpha and green are shifted down before the multiplication, so the products already sit in
  // their final place and are only masked.
  const uint32_t ag =
      ((a >> 8 & 0xFF00FFu) * v + (b >> 8 & 0xFF00FFu) * w + 0x800080u) & 0xFF00FF00u;
  return rb | ag;
}

// One output row blended from two rows of `n` pixels.
void BlendRows(const uint32_t* a, const uint32_t* b, int weight, uint32_t* out, int n) {
  int i = 0;
#ifdef __SSE2__
  const __m128i w = _mm_set1_epi16(static_cast<short>(weight));
  const __m128i v = _mm_set1_epi16(static_cast<short>(256 - weight));
  const __m128i half = _mm_set1_epi16(128);
  const __m128i zero = _mm_setzero_si128();
  for (; i + 4 <= n; i += 4) {
    const __m128i pa = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
    const __m128i pb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    // 255 x 256 + 128 fits 16 unsigned bits.
    __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(pa, zero), v),
                               _mm_mullo_epi16(_mm_unpacklo_epi8(pb, zero), w));
    __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(pa, zero), v),
                               _mm_mullo_epi16(_mm_unpackhi_epi8(pb, zero), w));
    // The shift must be the logical one, as sums above 32767 would count as negative in an
    // arithmetic shift. The rounding matches Blend, so the vector part and the leftover pixels
    // agree.
    lo = _mm_srli_epi16(_mm_add_epi16(lo, half), 8);
    hi = _mm_srli_epi16(_mm_add_epi16(hi, half), 8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(lo, hi));
  }
#endif
  for (; i < n; ++i) out[i] = Blend(a[i], b[i], static_cast<uint32_t>(weight));
}

// Each of `n` pixels `factor` times.
void Repeat(const uint32_t* in, int n, int factor, uint32_t* out) {
  if (factor == 1) {
    std::memcpy(out, in, static_cast<size_t>(n) * sizeof(uint32_t));
    return;
  }
  int x = 0;
#ifdef __SSE2__
  auto store = [](uint32_t* to, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(to), v); };
  if (factor >= 2 && factor <= 4) {
    for (; x + 4 <= n; x += 4, out += 4 * factor) {
      const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x));
      if (factor == 2) {
        store(out, _mm_unpacklo_epi32(p, p));
        store(out + 4, _mm_unpackhi_epi32(p, p));
      } else if (factor == 3) {
        // Pixels a b c d become aaab, bbcc, cddd; _MM_SHUFFLE lists the lanes from the highest
        // down.
        store(out, _mm_shuffle_epi32(p, _MM_SHUFFLE(1, 0, 0, 0)));
        store(out + 4, _mm_shuffle_epi32(p, _MM_SHUFFLE(2, 2, 1, 1)));
        store(out + 8, _mm_shuffle_epi32(p, _MM_SHUFFLE(3, 3, 3, 2)));
      } else {
        store(out, _mm_shuffle_epi32(p, _MM_SHUFFLE(0, 0, 0, 0)));
        store(out + 4, _mm_shuffle_epi32(p, _MM_SHUFFLE(1, 1, 1, 1)));
        store(out + 8, _mm_shuffle_epi32(p, _MM_SHUFFLE(2, 2, 2, 2)));
        store(out + 12, _mm_shuffle_epi32(p, _MM_SHUFFLE(3, 3, 3, 3)));
      }
    }
  }
#endif
  // Handles the last pixels that do not fill a vector, and whole rows for factors above 4.
  for (; x < n; ++x, out += factor) std::fill_n(out, factor, in[x]);
}

// Two taps that give the same output row.
bool SameRow(const ScaleTap& a, const ScaleTap& b) {
  // With no weight on the second pixel, or both the same, only `first` matters: {3, 3, 128} and
  // {3, 4, 0} give the same row.
  const bool a_copy = a.weight == 0 || a.first == a.second;
  const bool b_copy = b.weight == 0 || b.first == b.second;
  if (a_copy || b_copy) return a_copy && b_copy && a.first == b.first;
  return a.first == b.first && a.second == b.second && a.weight == b.weight;
}

}  // namespace

// Positions are computed in the enlarged picture and divided back to picture pixels. For in 2,
// factor 2, out 3 they are 0.17, 1.5 and 2.83, giving {0, 0, 43}, {0, 1, 128} and {1, 1, 213}: the
// outer two are copies despite their weights. `second` is `first` or the one after it, and neither
// decreases along the table; Across and Touching depend on this.
std::vector<ScaleTap> ScaleTaps(int in, int factor, int out) {
  const int enlarged = in * factor;
  std::vector<ScaleTap> taps(static_cast<size_t>(out));
  for (int i = 0; i < out; ++i) {
    // The clamp repeats the edge pixel instead of reading outside, and keeps pos from being
    // negative, so the cast below rounds down.
    const double pos =
        std::clamp((i + 0.5) * enlarged / out - 0.5, 0.0, static_cast<double>(enlarged - 1));
    const int lo = static_cast<int>(pos);
    const int hi = std::min(lo + 1, enlarged - 1);
    taps[static_cast<size_t>(i)] = {lo / factor, hi / factor,
                                    static_cast<int>(std::lround((pos - lo) * 256))};
  }
  return taps;
}

PictureScaler::PictureScaler(Size picture, Size size) : picture_(picture), size_(size) {
  const Size factors = PrescaleFactors(picture, size);
  columns_ = ScaleTaps(picture.width, factors.width, size.width);
  rows_ = ScaleTaps(picture.height, factors.height, size.height);
  columns_exact_ = std::all_of(columns_.begin(), columns_.end(), [](const ScaleTap& t) {
    return t.weight == 0 || t.first == t.second;
  });
  // At exactly this width every position falls on a whole pixel, so output column i copies picture
  // pixel i / factor. Otherwise factor_ stays 0, even if all columns happen to be copies.
  if (size.width == picture.width * factors.width) factor_ = factors.width;
  rows_across_.resize(2 * static_cast<size_t>(size.width));
  blended_.resize(static_cast<size_t>(picture.width));
}

const uint32_t* PictureScaler::Across(const Picture& picture, int y, int begin, int end) {
  const size_t slot = static_cast<size_t>(y % 2);
  uint32_t* row = &rows_across_[slot * static_cast<size_t>(size_.width)];
  // A hit checks neither the picture nor the column range, so ScaleArea must clear the slots at
  // its start and pass the same range throughout.
  if (slot_row_[slot] == y) return row;
  slot_row_[slot] = y;
  const uint32_t* in =
      &picture.pixels[static_cast<size_t>(y) * static_cast<size_t>(picture_.width)];
  for (int x = begin; x < end; ++x) {
    const ScaleTap& t = columns_[static_cast<size_t>(x)];
    row[x] = Blend(in[t.first], in[t.second], static_cast<uint32_t>(t.weight));
  }
  return row;
}

void PictureScaler::Scale(const Picture& picture, uint32_t* out, size_t pitch) {
  ScaleArea(picture, out, pitch, {0, 0, size_.width, size_.height});
}

Rect PictureScaler::Scale(const Picture& picture, uint32_t* out, size_t pitch, Rect changed) {
  // `changed` is in picture pixels, the returned area in output pixels.
  const auto [left, right] = Touching(columns_, changed.x, changed.x + changed.width);
  const auto [top, bottom] = Touching(rows_, changed.y, changed.y + changed.height);
  const Rect area{left, top, right - left, bottom - top};
  if (area.width > 0 && area.height > 0) ScaleArea(picture, out, pitch, area);
  return area.width > 0 && area.height > 0 ? area : Rect{};
}

std::pair<int, int> PictureScaler::Touching(const std::vector<ScaleTap>& taps, int begin, int end) {
  // A second pixel of weight 0 adds nothing, so a change to it does not count.
  const auto touches = [&](const ScaleTap& t) {
    return (t.first >= begin && t.first < end) ||
           (t.weight != 0 && t.second >= begin && t.second < end);
  };
  // One run is enough because the taps are in ascending order. With the three taps shown at
  // ScaleTaps, the range [1, 2) gives {1, 3}. If nothing touches, both ends are n and the run is
  // empty.
  int first = 0;
  const int n = static_cast<int>(taps.size());
  while (first < n && !touches(taps[static_cast<size_t>(first)])) ++first;
  int last = first;
  while (last < n && touches(taps[static_cast<size_t>(last)])) ++last;
  return {first, last};
}

void PictureScaler::ScaleArea(const Picture& picture, uint32_t* corner, size_t pitch, Rect area) {
  const int begin = area.x, end = area.x + area.width;
  const size_t bytes = static_cast<size_t>(area.width) * sizeof(uint32_t);
  uint32_t* out = corner + static_cast<size_t>(area.y) * pitch;
  const auto rows =
      std::span(rows_).subspan(static_cast<size_t>(area.y), static_cast<size_t>(area.height));
  if (columns_exact_) {
    // Each column a copy: a row blended at the picture's width is the same
    // as one blended after the copies, and the copies go straight out.
    const auto width = static_cast<size_t>(picture_.width);
    // The division is exact, since a changed area covers whole groups of factor_ columns: at
    // factor 3, picture pixel 5 is columns 15 to 17, so from is 5 and to is 6. Without a factor
    // the full row is blended, as the columns may read any part of it.
    const int from = factor_ > 0 ? begin / factor_ : 0;
    const int to = factor_ > 0 ? end / factor_ : picture_.width;
    // Starts empty so that the first row of the area is drawn in full and never copied from above
    // the area.
    const ScaleTap* previous = nullptr;
    for (const ScaleTap& t : rows) {
      // A row the same as the one above it is copied from there.
      if (previous && SameRow(*previous, t)) {
        std::memcpy(out + begin, out + begin - pitch, bytes);
        out += pitch;
        continue;
      }
      previous = &t;
      const uint32_t* row = &picture.pixels[static_cast<size_t>(t.first) * width];
      if (t.weight != 0 && t.first != t.second) {
        BlendRows(row + from, row + from + width * static_cast<size_t>(t.second - t.first),
                  t.weight, blended_.data() + from, to - from);
        // Points at the start of the buffer, not at `from`, so the indexing below is the same for
        // blended and plain rows.
        row = blended_.data();
      }
      if (factor_ > 0) {
        Repeat(row + from, to - from, factor_, out + begin);
      } else {
        for (int x = begin; x < end; ++x) out[x] = row[columns_[static_cast<size_t>(x)].first];
      }
      out += pitch;
    }
    return;
  }
  slot_row_[0] = slot_row_[1] = -1;  // a new picture, or other columns
  for (const ScaleTap& t : rows) {
    // `upper` stays valid during the second Across call: the two rows are neighbours, so y % 2
    // puts them in different slots. When enlarging, successive output rows often find both already
    // there.
    const uint32_t* upper = Across(picture, t.first, begin, end);
    if (t.weight == 0 || t.first == t.second)
      std::memcpy(out + begin, upper + begin, bytes);
    else
      BlendRows(upper + begin, Across(picture, t.second, begin, end) + begin, t.weight, out + begin,
                area.width);
    out += pitch;
  }
}

}  // namespace host
