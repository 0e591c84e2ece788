#include "host/terminal/chafa_picture.h"

#include <chafa.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>

#include "host/frames.h"

namespace host {
namespace {

constexpr int kWidth = 320, kHeight = 200;

// Two threads draw a frame in about two thirds of the time of one; more
// only add to the processor time (they wait on each other), and by default
// the library starts one a core.
constexpr int kThreads = 2;
constexpr float kWorkFactor = 0.2F;

// A cell of symbols is 8x8 pixels of the library's.
constexpr int kCellPixels = 8;
constexpr size_t kCellRowBytes = kCellPixels * 3;

// A term info for `term` alone, to lend the sequences the user's terminal
// description lacks when a mode is forced.
ChafaTermInfo* InfoFor(const char* term) {
  const std::string entry = std::string("TERM=") + term;
  char* env[] = {const_cast<char*>(entry.c_str()), nullptr};
  return chafa_term_db_detect(chafa_term_db_get_default(), env);
}

// A canvas and the configuration it was made from.
struct Canvas {
  ChafaCanvasConfig* config = nullptr;
  ChafaCanvas* canvas = nullptr;
  Canvas() = default;
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;
  ~Canvas() { Drop(); }
  void Drop() {
    if (canvas) chafa_canvas_unref(canvas);
    if (config) chafa_canvas_config_unref(config);
    canvas = nullptr;
    config = nullptr;
  }
};

}  // namespace

struct ChafaPicture::Chafa {
  ChafaTermInfo* info = nullptr;
  ChafaSymbolMap* symbols = nullptr;
  ChafaCanvasConfig* config = nullptr;
  ChafaCanvas* canvas = nullptr;
  int cols = 0, rows = 0, cell_w = 0, cell_h = 0;
  // Symbols: canvases `strip_cols` cells wide and 1, 2, 4 ... rows high,
  // into which the changed cells are packed.
  int strip_cols = 0;
  std::map<int, Canvas> strips;

  ~Chafa() {
    strips.clear();
    if (canvas) chafa_canvas_unref(canvas);
    if (config) chafa_canvas_config_unref(config);
    if (symbols) chafa_symbol_map_unref(symbols);
    if (info) chafa_term_info_unref(info);
  }
};

void ScreenToRgb(const platform::Screen& screen, std::vector<uint8_t>& rgb) {
  ScaleScreen(screen, kWidth, kHeight, rgb);
}

void ScaleNearest(const std::vector<uint8_t>& rgb, int width, int height, int canvas_width,
                  int canvas_height, std::vector<uint8_t>& out) {
  out.assign(static_cast<size_t>(canvas_width) * static_cast<size_t>(canvas_height) * 3, 0);
  std::vector<int> from_x(static_cast<size_t>(width));
  for (int x = 0; x < width; ++x) from_x[static_cast<size_t>(x)] = x * kWidth / width;
  for (int y = 0; y < std::min(height, canvas_height); ++y) {
    const uint8_t* src = &rgb[static_cast<size_t>(y * kHeight / height) * kWidth * 3];
    uint8_t* dst = &out[static_cast<size_t>(y) * static_cast<size_t>(canvas_width) * 3];
    for (int x = 0; x < std::min(width, canvas_width); ++x)
      std::memcpy(dst + 3 * x, src + 3 * from_x[static_cast<size_t>(x)], 3);
  }
}

ChafaPicture::ChafaPicture(TermGraphics graphics, TermColours colours, char** term_env,
                           size_t cached_cells)
    : graphics_(graphics), colours_(colours), chafa_(std::make_unique<Chafa>()) {
  if (graphics == TermGraphics::kSymbols && cached_cells > 0)
    cache_ = std::make_unique<CellCache>(cached_cells);
  chafa_set_n_threads(kThreads);
  chafa_->info = chafa_term_db_detect(chafa_term_db_get_default(), term_env);
  if (graphics == TermGraphics::kKitty) {
    ChafaTermInfo* lender = InfoFor("xterm-kitty");
    chafa_term_info_supplement(chafa_->info, lender);
    chafa_term_info_unref(lender);
  }
  chafa_->symbols = chafa_symbol_map_new();
  chafa_symbol_map_add_by_tags(
      chafa_->symbols,
      static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_BLOCK | CHAFA_SYMBOL_TAG_SPACE |
                                   CHAFA_SYMBOL_TAG_SEXTANT));
  chafa_symbol_map_remove_by_tags(
      chafa_->symbols, static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_WIDE | CHAFA_SYMBOL_TAG_UGLY));
}

ChafaPicture::~ChafaPicture() = default;

namespace {

// A canvas of cols x rows cells of cw x ch pixels for `mode`.
void MakeCanvas(ChafaCanvasConfig*& config, ChafaCanvas*& canvas, int cols, int rows, int cw,
                int ch, ChafaPixelMode mode, ChafaCanvasMode colours,
                const ChafaSymbolMap* symbols) {
  if (canvas) chafa_canvas_unref(canvas);
  if (config) chafa_canvas_config_unref(config);
  config = chafa_canvas_config_new();
  chafa_canvas_config_set_pixel_mode(config, mode);
  chafa_canvas_config_set_canvas_mode(config, colours);
  chafa_canvas_config_set_geometry(config, cols, rows);
  chafa_canvas_config_set_cell_geometry(config, cw, ch);
  chafa_canvas_config_set_symbol_map(config, symbols);
  // The screen's own colours, not a dithered approximation.
  chafa_canvas_config_set_dither_mode(config, CHAFA_DITHER_MODE_NONE);
  chafa_canvas_config_set_preprocessing_enabled(config, FALSE);
  // Symbols are chosen among fewer candidates than by default: the
  // picture is as good to the eye, the work per frame a sixth less.
  if (mode == CHAFA_PIXEL_MODE_SYMBOLS) chafa_canvas_config_set_work_factor(config, kWorkFactor);
  canvas = chafa_canvas_new(config);
}

// The same, made anew only when the size changed.
void Prepare(ChafaCanvasConfig*& config, ChafaCanvas*& canvas, int& have_cols, int& have_rows,
             int& have_cw, int& have_ch, int cols, int rows, int cw, int ch, ChafaPixelMode mode,
             ChafaCanvasMode colours, const ChafaSymbolMap* symbols) {
  if (canvas && have_cols == cols && have_rows == rows && have_cw == cw && have_ch == ch) return;
  MakeCanvas(config, canvas, cols, rows, cw, ch, mode, colours, symbols);
  have_cols = cols;
  have_rows = rows;
  have_cw = cw;
  have_ch = ch;
}

ChafaCanvasMode CanvasMode(TermColours colours) {
  switch (colours) {
    case TermColours::kTrue:
      return CHAFA_CANVAS_MODE_TRUECOLOR;
    case TermColours::k256:
      return CHAFA_CANVAS_MODE_INDEXED_240;
    case TermColours::k16:
      break;
  }
  return CHAFA_CANVAS_MODE_INDEXED_16;
}

}  // namespace

void ScaleScreen(const platform::Screen& screen, int width, int height, std::vector<uint8_t>& out) {
  const std::array<uint8_t, 768> palette = Palette8(screen);
  out.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
  std::vector<int> from_x(static_cast<size_t>(width));
  for (int x = 0; x < width; ++x) from_x[static_cast<size_t>(x)] = x * kWidth / width;
  uint8_t* dst = out.data();
  int last_y = -1;
  for (int y = 0; y < height; ++y) {
    const int from_y = y * kHeight / height;
    if (from_y == last_y) {
      // The row above again.
      const size_t bytes = static_cast<size_t>(width) * 3;
      std::memcpy(dst, dst - bytes, bytes);
      dst += bytes;
      continue;
    }
    last_y = from_y;
    const uint8_t* src = &screen.pixels[static_cast<size_t>(from_y) * kWidth];
    for (int x = 0; x < width; ++x, dst += 3)
      std::memcpy(dst, &palette[src[from_x[static_cast<size_t>(x)]] * 3u], 3);
  }
}

void ChafaPicture::Symbols(const platform::Screen& screen, const PicturePlace& place,
                           CellGrid& grid) {
  const int cols = place.cols, rows = place.rows;
  const int width = cols * kCellPixels;
  const size_t row_bytes = static_cast<size_t>(width) * 3;
  // The library gets the picture at the size it draws, so that every cell
  // is its own 8x8 pixels of the screen and depends on nothing else: a
  // cell whose pixels are those of the last frame keeps its symbol, and
  // one whose pixels were seen before takes the symbol kept for them.
  ScaleScreen(screen, width, rows * kCellPixels, scaled_);
  if (cells_.cols != cols || cells_.rows != rows || previous_.size() != scaled_.size()) {
    cells_.Resize(cols, rows);
    previous_.clear();
  }
  drawn_.clear();
  keys_.clear();
  copies_.clear();
  changed_.clear();
  changed_keys_.clear();
  first_miss_.clear();
  uint8_t pixels[CellCache::kCellBytes];
  for (int row = 0; row < rows; ++row)
    for (int col = 0; col < cols; ++col) {
      const size_t corner = static_cast<size_t>(row) * kCellPixels * row_bytes +
                            static_cast<size_t>(col) * kCellRowBytes;
      bool same = !previous_.empty();
      for (int y = 0; same && y < kCellPixels; ++y)
        same = std::memcmp(&scaled_[corner + y * row_bytes], &previous_[corner + y * row_bytes],
                           kCellRowBytes) == 0;
      if (same) continue;
      const int index = row * cols + col;
      if (!cache_) {
        drawn_.push_back(index);
        continue;
      }
      for (int y = 0; y < kCellPixels; ++y)
        std::memcpy(&pixels[y * kCellRowBytes], &scaled_[corner + y * row_bytes], kCellRowBytes);
      changed_.push_back(index);
      changed_keys_.push_back(CellCache::KeyOf(pixels));
    }
  // The table is looked up a few cells ahead of its use, so that its
  // entries are on their way from memory when they are needed.
  constexpr size_t kAhead = 8;
  for (size_t i = 0; i < changed_.size(); ++i) {
    if (i + kAhead < changed_.size()) cache_->Prefetch(changed_keys_[i + kAhead]);
    const int index = changed_[i];
    const CellKey& key = changed_keys_[i];
    if (const Cell* kept = cache_->Find(key)) {
      cells_.cells[static_cast<size_t>(index)] = *kept;
      ++counts_.found;
      continue;
    }
    // Drawn once a frame, however often it occurs in it.
    const auto [first, fresh] = first_miss_.try_emplace(key, index);
    if (fresh) {
      drawn_.push_back(index);
      keys_.push_back(key);
    } else {
      copies_.push_back({index, first->second});
    }
  }
  std::swap(previous_, scaled_);
  counts_.drawn += drawn_.size();
  counts_.copied += copies_.size();
  if (!drawn_.empty()) DrawCells(cols, rows, row_bytes);
  for (size_t i = 0; i < keys_.size(); ++i)
    cache_->Keep(keys_[i], cells_.cells[static_cast<size_t>(drawn_[i])]);
  for (const auto& [to, from] : copies_)
    cells_.cells[static_cast<size_t>(to)] = cells_.cells[static_cast<size_t>(from)];
  grid = cells_;
  // A blank shows no foreground and a full block no background; the
  // library leaves there whatever it had. They take the colour of the
  // cell before them in the row, so that the terminal is told no change.
  for (int row = 0; row < rows; ++row) {
    TermColour fg = Indexed(0), bg = Indexed(0);
    for (int col = 0; col < cols; ++col) {
      Cell& cell = grid.at(col, row);
      if (cell.ch == U' ') cell.fg = col > 0 ? fg : cell.bg;
      if (cell.ch == U'\u2588') cell.bg = col > 0 ? bg : cell.fg;
      fg = cell.fg;
      bg = cell.bg;
    }
  }
}

void ChafaPicture::DrawCells(int cols, int rows, size_t row_bytes) {
  Chafa& c = *chafa_;
  const int needed =
      static_cast<int>((drawn_.size() + static_cast<size_t>(cols) - 1) / static_cast<size_t>(cols));
  // Strips of whole powers of two rows or the picture's, so that a
  // handful of canvases serve every frame.
  int strip_rows = 1;
  while (strip_rows < needed) strip_rows *= 2;
  strip_rows = std::min(strip_rows, rows);
  if (c.strip_cols != cols) {
    c.strips.clear();
    c.strip_cols = cols;
  }
  Canvas& strip = c.strips[strip_rows];
  if (!strip.canvas)
    MakeCanvas(strip.config, strip.canvas, cols, strip_rows, kCellPixels, kCellPixels,
               CHAFA_PIXEL_MODE_SYMBOLS, CanvasMode(colours_), c.symbols);
  // The cells to draw side by side, row by row; the rest of the strip
  // black. Where every cell is drawn, they already are.
  const bool all = drawn_.size() == static_cast<size_t>(cols) * static_cast<size_t>(rows);
  if (!all) packed_.assign(static_cast<size_t>(strip_rows) * kCellPixels * row_bytes, 0);
  for (size_t i = 0; i < (all ? 0 : drawn_.size()); ++i) {
    const int cell = drawn_[i];
    const size_t from = static_cast<size_t>(cell / cols) * kCellPixels * row_bytes +
                        static_cast<size_t>(cell % cols) * kCellRowBytes;
    const size_t to = i / static_cast<size_t>(cols) * kCellPixels * row_bytes +
                      i % static_cast<size_t>(cols) * kCellRowBytes;
    for (int y = 0; y < kCellPixels; ++y)
      std::memcpy(&packed_[to + y * row_bytes], &previous_[from + y * row_bytes], kCellRowBytes);
  }
  chafa_canvas_draw_all_pixels(strip.canvas, CHAFA_PIXEL_RGB8,
                               all ? previous_.data() : packed_.data(), cols * kCellPixels,
                               strip_rows * kCellPixels, static_cast<gint>(row_bytes));
  const bool indexed = colours_ != TermColours::kTrue;
  const auto colour = [&](gint v) {
    if (v < 0) return indexed ? Indexed(0) : TermColour{0};
    return indexed ? Indexed(v) : static_cast<TermColour>(v) & 0xFFFFFF;
  };
  for (size_t i = 0; i < drawn_.size(); ++i) {
    const int at_col = static_cast<int>(i % static_cast<size_t>(cols));
    const int at_row = static_cast<int>(i / static_cast<size_t>(cols));
    Cell& cell = cells_.cells[static_cast<size_t>(drawn_[i])];
    cell.ch = chafa_canvas_get_char_at(strip.canvas, at_col, at_row);
    gint fg = 0, bg = 0;
    chafa_canvas_get_raw_colors_at(strip.canvas, at_col, at_row, &fg, &bg);
    cell.fg = colour(fg);
    cell.bg = colour(bg);
  }
}

void ChafaPicture::Image(const platform::Screen& screen, const PicturePlace& place,
                         const TermSize& size, std::string& out) {
  Chafa& c = *chafa_;
  const int cw = size.cell_width > 0 ? size.cell_width : kDefaultCellWidth;
  const int ch = size.cell_height > 0 ? size.cell_height : kDefaultCellHeight;
  // The image the library gets is the one the terminal shows, pixel for
  // pixel (scaled here by nearest pixel, in a black canvas of the
  // picture's cells), so that it has nothing to resample.
  const int canvas_w = place.cols * cw, canvas_h = place.rows * ch;
  Prepare(c.config, c.canvas, c.cols, c.rows, c.cell_w, c.cell_h, place.cols, place.rows, cw, ch,
          CHAFA_PIXEL_MODE_KITTY, CHAFA_CANVAS_MODE_TRUECOLOR, c.symbols);
  ScreenToRgb(screen, rgb_);
  ScaleNearest(rgb_, place.width, place.height, canvas_w, canvas_h, scaled_);
  chafa_canvas_draw_all_pixels(c.canvas, CHAFA_PIXEL_RGB8, scaled_.data(), canvas_w, canvas_h,
                               canvas_w * 3);
  GString* printed = chafa_canvas_print(c.canvas, c.info);
  out.append(printed->str, printed->len);
  g_string_free(printed, TRUE);
}

}  // namespace host
