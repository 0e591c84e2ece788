/*
 * Fits the picture by taking the free width, capping it by what the free height allows, and
 * deriving the height from the result, in integers throughout.
 */
#include "host/terminal/layout.h"

#include <algorithm>

namespace host {

PicturePlace FitPicture(const TermSize& size, bool pixels, bool four_by_three, PixelSize limit) {
  // The picture's width : height.
  const int aw = four_by_three ? 4 : 8, ah = four_by_three ? 3 : 5;
  const int cw =
      size.cell_width > 0 ? std::min(size.cell_width, kMaxCellPixels) : kDefaultCellWidth;
  const int ch =
      size.cell_height > 0 ? std::min(size.cell_height, kMaxCellPixels) : kDefaultCellHeight;
  PicturePlace place;
  if (pixels) {
    int max_w = kMaxImage.width, max_h = kMaxImage.height;
    if (limit.width > 0) max_w = std::min(max_w, limit.width);
    if (limit.height > 0) max_h = std::min(max_h, limit.height);
    const int avail_w = std::min(std::max(size.cols, 1) * cw, max_w);
    const int avail_h = std::min(std::max(size.rows - 1, 1) * ch, max_h);
    // At 4:3, 80x24 cells of 10x20 leave 800x460 pixels free, giving 613x459.
    place.width = std::min(avail_w, avail_h * aw / ah);
    place.height = place.width * ah / aw;
    // Rounded up, so that a partly covered cell counts as covered.
    place.cols = (place.width + cw - 1) / cw;
    place.rows = (place.height + ch - 1) / ch;
  } else {
    // cols * cw : rows * ch = aw : ah
    const int cols = std::min(size.cols, kMaxSymbolCols);
    const int rows = std::min(size.rows, kMaxSymbolRows);
    place.cols = std::min(cols, rows * ch * aw / (ah * cw));
    // Adding half the divisor rounds to the nearest row: the same terminal gives 64 columns, then
    // 24 rows.
    place.rows = std::min(rows, (place.cols * cw * ah + aw * ch / 2) / (aw * ch));
  }
  // Division or a zero-sized terminal can yield 0 cells.
  place.cols = std::max(place.cols, 1);
  place.rows = std::max(place.rows, 1);
  place.left = std::max(0, (size.cols - place.cols) / 2);
  place.top = std::max(0, (size.rows - (pixels ? 1 : 0) - place.rows) / 2);
  return place;
}

}  // namespace host
