// Mode 13h in a terminal through libchafa: the 320x200 screen, its bytes
// seen through the DAC, as Unicode block and sextant symbols in colour (a
// grid of cells, so that only changed cells need writing), or as one kitty
// image at full resolution. (Sixel images are made by sixel.h, from the
// screen's own 256 colours.)
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/terminal/cell_cache.h"
#include "host/terminal/cells.h"
#include "host/terminal/layout.h"
#include "host/terminal/term_caps.h"
#include "platform/screen.h"

namespace host {

// The screen's pixels as 8-bit RGB, 320x200.
void ScreenToRgb(const platform::Screen& screen, std::vector<uint8_t>& rgb);

// The screen's pixels scaled to `width` x `height` by nearest pixel, as
// 8-bit RGB.
void ScaleScreen(const platform::Screen& screen, int width, int height, std::vector<uint8_t>& out);

// The picture scaled to `width` x `height` by nearest pixel, inside a black
// canvas of `canvas_width` x `canvas_height` at its top left. RGB, 3 bytes
// a pixel.
void ScaleNearest(const std::vector<uint8_t>& rgb, int width, int height, int canvas_width,
                  int canvas_height, std::vector<uint8_t>& out);

class ChafaPicture {
 public:
  // `term_env` is the environment the terminal is described by. Symbols
  // keep up to `cached_cells` cells drawn before (cell_cache.h); 0: none,
  // every changed cell drawn by the library.
  ChafaPicture(TermGraphics graphics, TermColours colours, char** term_env,
               size_t cached_cells = CellCache::kDefaultEntries);
  ~ChafaPicture();
  ChafaPicture(const ChafaPicture&) = delete;
  ChafaPicture& operator=(const ChafaPicture&) = delete;

  TermGraphics graphics() const { return graphics_; }

  // Symbols: the picture as place.cols x place.rows cells. Only the cells
  // whose pixels differ from the last call's are drawn again.
  void Symbols(const platform::Screen& screen, const PicturePlace& place, CellGrid& grid);
  // Kitty: the image's bytes, to be written with the cursor at its top
  // left cell.
  void Image(const platform::Screen& screen, const PicturePlace& place, const TermSize& size,
             std::string& out);

  // Changed cells since the start: found among those kept, drawn by the
  // library, and copied from a cell drawn in the same frame.
  struct Counts {
    size_t found = 0, drawn = 0, copied = 0;
  };
  const Counts& counts() const { return counts_; }
  // The cells kept; nullptr without.
  const CellCache* cache() const { return cache_.get(); }

 private:
  struct Chafa;
  struct KeyHash {
    size_t operator()(const CellKey& key) const { return static_cast<size_t>(key.high); }
  };
  // Draws the cells drawn_ of a picture of `cols` x `rows` cells, its
  // pixels in previous_, into cells_.
  void DrawCells(int cols, int rows, size_t row_bytes);

  TermGraphics graphics_;
  TermColours colours_;
  std::unique_ptr<Chafa> chafa_;
  std::vector<uint8_t> rgb_, scaled_;
  // Symbols: the last picture's pixels at the size drawn and its cells,
  // the changed cells (and their keys), those of them the library draws (their pixels packed for
  // it, their keys), those that take a cell drawn in the same frame (to, from), and the first of
  // each key drawn in this frame.
  std::vector<uint8_t> previous_, packed_;
  CellGrid cells_;
  std::vector<int> changed_, drawn_;
  std::vector<CellKey> changed_keys_, keys_;
  std::vector<std::pair<int, int>> copies_;
  std::unordered_map<CellKey, int, KeyHash> first_miss_;
  std::unique_ptr<CellCache> cache_;
  Counts counts_;
};

}  // namespace host
