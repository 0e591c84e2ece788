// Where the 320x200 picture goes on a terminal: the largest that fits with
// the 4:3 of a CRT kept (or 8:5, square pixels), centred. As characters it
// is measured in cells, whose shape the terminal tells in pixels (1:2 where
// it does not); as pixels (sixel, kitty) it is measured in pixels, and the
// bottom row stays free so that the cursor after the image never scrolls.
#pragma once

namespace host {

struct TermSize {
  int cols = 80;
  int rows = 24;
  int cell_width = 0;  // pixels; 0 when the terminal does not say
  int cell_height = 0;
};

struct PicturePlace {
  int top = 0, left = 0;   // cell of its top left, 0-based
  int cols = 0, rows = 0;  // cells it covers
  // Pixel graphics: the picture's size in pixels, drawn at the top left of
  // its cells (the rest of them black); 0 for characters.
  int width = 0, height = 0;
};

struct PixelSize {
  int width = 0, height = 0;
  bool operator==(const PixelSize&) const = default;
};

// Whatever the terminal reports, the picture stays within kMaxSymbolCols x
// kMaxSymbolRows cells as characters (more cells than the screen has
// pixels show nothing more), and within kMaxImage pixels (4x the screen
// per axis) and `limit` (the terminal's largest image, 0x0 when it has
// none) as pixels. Cells are taken as at most kMaxCellPixels a side.
PicturePlace FitPicture(const TermSize& size, bool pixels, bool four_by_three,
                        PixelSize limit = {});

constexpr int kMaxSymbolCols = 320, kMaxSymbolRows = 200;
constexpr PixelSize kMaxImage{1280, 800};
constexpr int kMaxCellPixels = 256;

// Cell pixel sizes assumed where the terminal does not tell.
constexpr int kDefaultCellWidth = 10;
constexpr int kDefaultCellHeight = 20;

}  // namespace host
