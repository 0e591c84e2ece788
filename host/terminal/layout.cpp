#include "host/terminal/layout.h"

#include <algorithm>

namespace host {

PicturePlace FitPicture(const TermSize& size, bool pixels, bool four_by_three) {
  // The picture's width : height.
  const int aw = four_by_three ? 4 : 8, ah = four_by_three ? 3 : 5;
  const int cw = size.cell_width > 0 ? size.cell_width : kDefaultCellWidth;
  const int ch = size.cell_height > 0 ? size.cell_height : kDefaultCellHeight;
  PicturePlace place;
  if (pixels) {
    const int avail_w = std::max(size.cols, 1) * cw;
    const int avail_h = std::max(size.rows - 1, 1) * ch;
    place.width = std::min(avail_w, avail_h * aw / ah);
    place.height = place.width * ah / aw;
    place.cols = (place.width + cw - 1) / cw;
    place.rows = (place.height + ch - 1) / ch;
  } else {
    // cols * cw : rows * ch = aw : ah
    place.cols = std::min(size.cols, size.rows * ch * aw / (ah * cw));
    place.rows = std::min(size.rows, (place.cols * cw * ah + aw * ch / 2) / (aw * ch));
  }
  place.cols = std::max(place.cols, 1);
  place.rows = std::max(place.rows, 1);
  place.left = std::max(0, (size.cols - place.cols) / 2);
  place.top = std::max(0, (size.rows - (pixels ? 1 : 0) - place.rows) / 2);
  return place;
}

}  // namespace host
