// The window's scaling of a picture, done in software as one pass over the
// output: the picture enlarged by whole factors with nearest-neighbour (see
// PrescaleFactors), then brought to the output's size by one linear step,
// sampled at pixel centres as a texture's linear filter samples. Both steps
// are folded into one table per direction, made once for a picture size and
// an output size; each output pixel then blends at most four picture pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "host/view/screen_picture.h"
#include "host/view/view_geometry.h"

namespace host {

// One output row or column: the two picture pixels it lies between and the
// weight of the second, in 1/256 (0 to 256).
struct ScaleTap {
  int first;
  int second;
  int weight;
};

// The taps of `out` output positions over `in` picture pixels enlarged
// `factor` times.
std::vector<ScaleTap> ScaleTaps(int in, int factor, int out);

class PictureScaler {
 public:
  // For pictures of `picture` shown at `size`.
  PictureScaler(Size picture, Size size);

  Size picture() const { return picture_; }
  Size size() const { return size_; }

  // Writes `picture` (of picture()) scaled to size() into `out`: its rows
  // `pitch` pixels apart, each pixel 0xFFRRGGBB. Each channel is within 1 of
  // ScalePicture's.
  void Scale(const Picture& picture, uint32_t* out, size_t pitch);
  // The same where only the rectangle `changed` of `picture` differs from
  // the picture scaled into `out` before: writes only the output pixels
  // that depend on it, and returns their rectangle (empty: none).
  Rect Scale(const Picture& picture, uint32_t* out, size_t pitch, Rect changed);

 private:
  // The output positions [first, second) whose taps read picture pixels
  // in [begin, end).
  static std::pair<int, int> Touching(const std::vector<ScaleTap>& taps, int begin, int end);
  // Writes the output pixels of `area`; `out` is the output's top left.
  void ScaleArea(const Picture& picture, uint32_t* out, size_t pitch, Rect area);
  // Columns [begin, end) of picture row `y` blended across (the columns
  // are not all copies), into its slot of rows_across_.
  const uint32_t* Across(const Picture& picture, int y, int begin, int end);

  Size picture_;
  Size size_;
  std::vector<ScaleTap> columns_;
  std::vector<ScaleTap> rows_;
  bool columns_exact_;  // every column a copy of one picture pixel
  int factor_ = 0;      // each column a copy, each picture pixel this many times
  // Two picture rows scaled across: row y in slot y % 2.
  std::vector<uint32_t> rows_across_;
  int slot_row_[2] = {-1, -1};
  // Two picture rows blended, at the picture's width.
  std::vector<uint32_t> blended_;
};

}  // namespace host
