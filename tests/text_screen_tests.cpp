// The console font (PSF files, CP437 lookup, the built-in font) and the
// text screen drawn with it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/frames.h"
#include "host/text/console_font.h"
#include "host/text/psf_font.h"
#include "host/text/text_screen.h"
#include "platform/dac.h"
#include "tests/support/images.h"
#include "tests/support/run_program.h"
#include "tests/support/skip.h"

namespace {

using namespace host;
using testing_support::TempDir;
using testing_support::WriteBytes;
namespace fs = std::filesystem;

// Glyph i of the test fonts: every row different, every glyph different.
std::vector<uint8_t> TestGlyph(int i, int height = 16) {
  // Both multipliers are odd, so modulo 256 the first byte differs between all 256 glyphs and the
  // rows of one glyph differ from each other. Glyph 16 starts 113, 126, 139. A wrong glyph number
  // or a shifted row therefore shows up in a plain vector comparison.
  std::vector<uint8_t> rows;
  for (int r = 0; r < height; ++r) rows.push_back(static_cast<uint8_t>(i * 7 + r * 13 + 1));
  return rows;
}

// Which code points each glyph of a test font stands for. A sequence
// (a combined character) is listed after a 0.
struct Mapping {
  int glyph;
  // The 0 is only a marker: Psf1 writes it as 0xFFFE and Psf2 as 0xFE, the byte patterns that open
  // a sequence in each format.
  std::vector<char32_t> code_points;
};

// U+2500 '─' on glyph 16, 'A' on glyph 17 (and in a sequence on glyph 18,
// which must not count), U+25B6 '▶' on 19 (what fonts carry for CP437's ►).
const std::vector<Mapping> kMappings = {
    {16, {0x2500}}, {17, {'A'}}, {18, {0, 'A', 0x0301}}, {19, {0x25B6}}, {20, {0x00E9, 0x0045}}};

// Low byte first, whatever the host's byte order: 0x2500 in two bytes becomes 00 25.
void PutLe(std::vector<uint8_t>& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Four header bytes, then 256 glyphs of `height` bytes each, then the Unicode table. At height 16
// the table starts at 4 + 256 * 16 = 4100, an offset that other tests compute again when they cut
// or replace parts.
std::vector<uint8_t> Psf1(int height = 16) {
  std::vector<uint8_t> out = {0x36, 0x04, 0x02, static_cast<uint8_t>(height)};
  for (int i = 0; i < 256; ++i) {
    auto g = TestGlyph(i, height);
    out.insert(out.end(), g.begin(), g.end());
  }
  // The table is positional: an entry belongs to a glyph only by its place, so glyphs without a
  // mapping still need their 0xFFFF terminator. Leaving one out would shift all later mappings
  // down by one glyph.
  for (int i = 0; i < 256; ++i) {
    for (const Mapping& m : kMappings) {
      if (m.glyph != i) continue;
      for (char32_t cp : m.code_points) PutLe(out, cp == 0 ? 0xFFFE : cp, 2);
    }
    PutLe(out, 0xFFFF, 2);
  }
  return out;
}

// Covers code points up to U+FFFF, which is enough for kMappings; a larger one would need a
// four-byte form. U+00E9 gives C3 A9 and U+2500 gives E2 94 80.
void PutUtf8(std::vector<uint8_t>& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<uint8_t>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<uint8_t>(0xC0 | cp >> 6));
    out.push_back(static_cast<uint8_t>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<uint8_t>(0xE0 | cp >> 12));
    out.push_back(static_cast<uint8_t>(0x80 | (cp >> 6 & 0x3F)));
    out.push_back(static_cast<uint8_t>(0x80 | (cp & 0x3F)));
  }
}

std::vector<uint8_t> Psf2(int width = 8, int height = 16) {
  // Rows are padded to whole bytes: width 8 takes one byte, width 9 takes two.
  const int row_bytes = (width + 7) / 8;
  std::vector<uint8_t> out = {0x72, 0xB5, 0x4A, 0x86};
  // Seven 32-bit fields after the four magic bytes make the header 32 bytes, the value stored in
  // the second field. RefusesDamagedFiles patches these by byte offset: 8 is the header size, 16
  // the glyph count, 20 the bytes per glyph, 28 the width. Changing the order here breaks those
  // cases.
  for (uint32_t v : {0u, 32u, 1u, 256u, static_cast<uint32_t>(height * row_bytes),
                     static_cast<uint32_t>(height), static_cast<uint32_t>(width)})
    PutLe(out, v, 4);
  for (int i = 0; i < 256; ++i) {
    for (int r = 0; r < height; ++r)
      for (int b = 0; b < row_bytes; ++b) out.push_back(TestGlyph(i, height)[r]);
  }
  for (int i = 0; i < 256; ++i) {
    // An overlong form of NUL and an encoded surrogate, U+D800. Glyph 21 has no mapping of its
    // own, so these five bytes are its whole entry.
    if (i == 21) out.insert(out.end(), {0xC0, 0x80, 0xED, 0xA0, 0x80});  // malformed, skipped
    for (const Mapping& m : kMappings) {
      if (m.glyph != i) continue;
      // 0xFE and 0xFF do not occur in UTF-8, so the sequence marker and the terminator can sit
      // between encoded characters without ambiguity.
      for (char32_t cp : m.code_points) cp == 0 ? out.push_back(0xFE) : PutUtf8(out, cp);
    }
    out.push_back(0xFF);
  }
  return out;
}

// An ASSERT failing here leaves only this helper, and the calling test goes on. The file is
// complete only after gzclose, which flushes what zlib still buffers.
void WriteGzip(const fs::path& path, const std::vector<uint8_t>& bytes) {
  gzFile f = gzopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(gzwrite(f, bytes.data(), static_cast<unsigned>(bytes.size())),
            static_cast<int>(bytes.size()));
  gzclose(f);
}

TEST(ConsoleFont, ReadsPsf1AndPsf2PlainAndCompressed) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool gzip;
  };
  const Case cases[] = {{"a.psf", Psf1(), false},
                        {"a.psf.gz", Psf1(), true},
                        {"b.psf", Psf2(), false},
                        {"b.psf.gz", Psf2(), true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path path = dir.path() / c.name;
    c.gzip ? WriteGzip(path, c.bytes) : WriteBytes(path, c.bytes);
    const ConsoleFont font = LoadConsoleFont({path});
    EXPECT_EQ(font.note, "");
    // rfind with position 0 tests for a prefix, so the source may carry more text after the path.
    EXPECT_EQ(font.source.rfind(path.string(), 0), 0u) << font.source;
    EXPECT_EQ(font.glyphs[0xC4], TestGlyph(16)) << "CP437 C4h is U+2500, found by the table";
    EXPECT_EQ(font.glyphs['A'], TestGlyph(17)) << "a sequence does not stand for its letter";
    EXPECT_EQ(font.glyphs[0x10], TestGlyph(19)) << "CP437's U+25BA drawn as U+25B6";
    EXPECT_EQ(font.glyphs[0x82], TestGlyph(20)) << "the first of a glyph's code points";
    EXPECT_EQ(font.glyphs['E'], TestGlyph(20)) << "and the second";
    // No mapping names 'Z', so the result must be the missing glyph and not glyph number 0x5A of
    // the file.
    EXPECT_EQ(font.glyphs['Z'], MissingGlyph());
    // Glyph 0 of the file is not blank (its first row is 1), so this shows that code 0 is not
    // filled by glyph number.
    EXPECT_EQ(font.glyphs[0], std::vector<uint8_t>(16, 0));
  }
}

TEST(ConsoleFont, RefusesDamagedFiles) {
  // The vector is taken by value, so each case damages its own copy.
  auto truncated = [](std::vector<uint8_t> v, size_t size) {
    v.resize(size);
    return v;
  };
  // Overwrites four bytes, low byte first, to match how PutLe wrote the header fields.
  auto patched = [](std::vector<uint8_t> v, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
      v[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> 8 * i);
    return v;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  // The sizes sit close to the limits: 4 + 255 * 16 lacks exactly the last glyph, and 31 is one
  // byte less than a PSF2 header. A glyph size of 15 contradicts 16 rows of one byte, and the huge
  // count times 16 no longer fits in 32 bits.
  const Case cases[] = {
      {"empty", {}},
      {"not a font", {'h', 'e', 'l', 'l', 'o'}},
      {"PSF1 header only", truncated(Psf1(), 3)},
      {"PSF1 glyphs cut short", truncated(Psf1(), 4 + 255 * 16)},
      {"PSF1 with no rows",
       [] {
         // Only the height byte changes. The file stays long enough, so a length check alone would
         // not refuse it.
         auto v = Psf1();
         v[3] = 0;
         return v;
       }()},
      {"PSF2 header cut short", truncated(Psf2(), 31)},
      {"PSF2 glyphs cut short", truncated(Psf2(), 32 + 100 * 16)},
      {"PSF2 header size past the end", patched(Psf2(), 8, 0x7FFFFFFF)},
      {"PSF2 glyph count huge", patched(Psf2(), 16, 0xFFFFFFFF)},
      {"PSF2 glyph size wrong", patched(Psf2(), 20, 15)},
      {"PSF2 zero width", patched(Psf2(), 28, 0)},
  };
  for (const Case& c : cases) {
    try {
      // Only scaler::Error counts as a refusal; another exception type leaves the loop and fails
      // the test.
      ParsePsf(c.bytes);
      ADD_FAILURE() << c.what << " is taken";
    } catch (const scaler::Error& e) {
      EXPECT_FALSE(e.message().empty()) << c.what;
    }
  }
  // A font named by a path that is not a regular file is refused at once,
  // never waited on (a FIFO without a writer would block the open).
  testing_support::TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  for (const fs::path& path : {dir / "fifo", dir.path(), fs::path("/dev/zero")}) {
    try {
      ReadPsf(path);
      ADD_FAILURE() << path << " is taken";
    } catch (const scaler::Error& e) {
      EXPECT_NE(e.message().find(path == dir.path() ? "Is a directory" : "not a regular file"),
                std::string::npos)
          << path << ": " << e.what();
    }
  }
  // A Unicode table that stops short is read as far as it goes.
  const std::vector<uint8_t> cut = truncated(Psf2(), Psf2().size() - 200);
  // The table is 275 bytes long: 256 terminators and 19 bytes of mappings. Cutting 200 leaves 75,
  // and glyph 16's entry ends within the first 20.
  EXPECT_EQ(ParsePsf(cut).unicode.at(0x2500), 16);
}

TEST(ConsoleFont, LaterFontsFillTheGapsAndOtherSizesAreSkipped) {
  TempDir dir;
  // Only 'A' in the first font; the second has all of kMappings with other
  // glyphs; the 8x14 one in front is passed over.
  std::vector<uint8_t> first = Psf1();
  const size_t table = 4 + 256 * 16;
  // Drops the table Psf1 wrote and keeps header and glyphs; the loop then writes a new one that
  // maps only 'A', to glyph 3.
  first.resize(table);
  for (int i = 0; i < 256; ++i) {
    if (i == 3) PutLe(first, 'A', 2);
    PutLe(first, 0xFFFF, 2);
  }
  WriteBytes(dir.path() / "small.psf", Psf1(14));
  WriteBytes(dir.path() / "first.psf", first);
  WriteBytes(dir.path() / "second.psf", Psf2());
  const ConsoleFont font = LoadConsoleFont({dir.path() / "missing.psf", dir.path() / "small.psf",
                                            dir.path() / "first.psf", dir.path() / "second.psf"});
  // One missing and one 14-row font do not cause a note as long as a usable font follows.
  EXPECT_EQ(font.note, "");
  EXPECT_EQ(font.source.rfind((dir.path() / "first.psf").string(), 0), 0u) << font.source;
  // Both usable fonts have 'A', on glyph 3 and on glyph 17; the earlier one wins. U+2500 is only
  // in the second, so it comes from there.
  EXPECT_EQ(font.glyphs['A'], TestGlyph(3));
  EXPECT_EQ(font.glyphs[0xC4], TestGlyph(16));
}

TEST(ConsoleFont, BuiltInFontWhenNoneCanBeRead) {
  TempDir dir;
  WriteBytes(dir.path() / "small.psf", Psf1(14));
  const ConsoleFont font = LoadConsoleFont({dir.path() / "none.psf", dir.path() / "small.psf"});
  EXPECT_NE(font.note.find("built-in"), std::string::npos) << font.note;
  EXPECT_EQ(font.note.find('\n'), std::string::npos);
  EXPECT_EQ(font.source, BuiltinConsoleFont().source);
  // Starts after the space, whose glyph is rightly blank and would fail the second check.
  for (int c = '!'; c <= '~'; ++c) {
    EXPECT_NE(font.glyphs[c], MissingGlyph()) << c;
    EXPECT_NE(font.glyphs[c], std::vector<uint8_t>(16, 0)) << c;
  }
  EXPECT_EQ(font.glyphs[0xC4][7], 0xFF) << "a full-width line";
  EXPECT_EQ(font.glyphs[0xDB], std::vector<uint8_t>(16, 0xFF));
}

TEST(ConsoleFont, InstalledConsoleFontsCoverCodePage437) {
  if (!fs::exists(DefaultConsoleFontPaths().front()))
    SCALER_SKIP() << "console-setup-linux is not installed";
  const ConsoleFont font = LoadConsoleFont(DefaultConsoleFontPaths());
  EXPECT_EQ(font.note, "");
  for (int c = 1; c < 256; ++c) EXPECT_NE(font.glyphs[c], MissingGlyph()) << "code " << c;
  EXPECT_EQ(font.glyphs[0xC4][7], 0xFF);
  EXPECT_EQ(font.glyphs[0xDB], std::vector<uint8_t>(16, 0xFF));
  EXPECT_EQ(font.glyphs[' '], std::vector<uint8_t>(16, 0));
}

// A font in which every glyph has its leftmost and rightmost pixel set in
// row 0 and nothing else, except 'A', drawn as a diagonal.
ConsoleFont EdgeFont() {
  ConsoleFont font;
  for (auto& g : font.glyphs) {
    g.assign(16, 0);
    g[0] = 0x81;
  }
  // Replaces all 16 rows, row 0 included. The high bit is the leftmost pixel, so the diagonal runs
  // from x = 0 in row 0 to x = 7 in row 7 and starts again in row 8.
  for (int r = 0; r < 16; ++r) font.glyphs['A'][r] = static_cast<uint8_t>(0x80 >> (r % 8));
  return font;
}

// A cell is two bytes, character then attribute, 80 cells to a row. Row 24, column 79 lands on
// bytes 3998 and 3999.
void Put(platform::Screen& s, int row, int col, uint8_t c, uint8_t attr) {
  s.text[static_cast<size_t>((row * 80 + col) * 2)] = c;
  s.text[static_cast<size_t>((row * 80 + col) * 2 + 1)] = attr;
}

struct Rendered {
  std::vector<uint8_t> px;
  int width = 0, height = 0;
  // Cells are 9 by 16 pixels, one byte per pixel holding a colour number. At(3, 5, 0, 0) reads
  // index 48 * 720 + 45 = 34605.
  uint8_t At(int row, int col, int x, int y) const {
    return px[static_cast<size_t>((row * 16 + y) * width + col * 9 + x)];
  }
};

Rendered Render(const platform::Screen& s, bool cursor) {
  Rendered r;
  RenderTextScreen(s, cursor, EdgeFont(), r.px, r.width, r.height);
  return r;
}

TEST(TextScreen, DrawsGlyphsInTheAttributesColours) {
  auto screen = std::make_unique<platform::Screen>();
  Put(*screen, 3, 5, 'A', 0x1E);    // yellow on blue
  Put(*screen, 24, 79, 'A', 0xF4);  // blink bit: red on light grey, steady
  const Rendered r = Render(*screen, false);
  ASSERT_EQ(r.width, 720);
  ASSERT_EQ(r.height, 400);
  ASSERT_EQ(r.px.size(), 720u * 400u);
  struct Cell {
    int row, col;
    uint8_t fg, bg;
  };
  for (const Cell& c : {Cell{3, 5, 0x0E, 0x01}, Cell{24, 79, 0x04, 0x07}}) {
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 9; ++x) {
        // y % 8 stays below 8, so this also requires the ninth column to be background for 'A'.
        // For 0xF4 the background is 7 and not 15, as the top bit does not count towards the
        // colour.
        EXPECT_EQ(r.At(c.row, c.col, x, y), x == y % 8 ? c.fg : c.bg)
            << c.row << "," << c.col << " pixel " << x << "," << y;
      }
    }
  }
  // The cells around hold NUL in black: only their row 0 edge pixels.
  EXPECT_EQ(r.At(3, 6, 0, 0), 0);
  EXPECT_EQ(r.At(3, 6, 0, 1), 0);
}

TEST(TextScreen, NinthColumnRepeatsOnlyForC0ToDF) {
  struct Case {
    uint8_t c;
    bool extends;
  };
  const Case cases[] = {{0xBF, false}, {0xC0, true},  {0xC4, true},
                        {0xDF, true},  {0xE0, false}, {'x', false}};
  auto screen = std::make_unique<platform::Screen>();
  for (int i = 0; i < 6; ++i) Put(*screen, 0, i, cases[i].c, 0x0F);
  const Rendered r = Render(*screen, false);
  for (int i = 0; i < 6; ++i) {
    // Row 0 of these glyphs is 0x81, so the eighth pixel is lit in each cell and only the ninth
    // tells the codes apart. 0xBF and 0xE0 are the neighbours just outside the range.
    EXPECT_EQ(r.At(0, i, 7, 0), 0x0F) << int{cases[i].c};
    EXPECT_EQ(r.At(0, i, 8, 0), cases[i].extends ? 0x0F : 0x00) << int{cases[i].c};
    EXPECT_EQ(r.At(0, i, 8, 1), 0x00) << "row 1 has no eighth pixel";
  }
}

TEST(TextScreen, CursorFillsRows14And15InTheForeground) {
  auto screen = std::make_unique<platform::Screen>();
  Put(*screen, 2, 7, ' ', 0x4A);
  screen->cursor_row = 2;
  screen->cursor_col = 7;
  const Rendered off = Render(*screen, false), on = Render(*screen, true);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 9; ++x) {
      // A space lies outside C0h to DFh, so x = 8 stays background even in row 0. Attribute 0x4A
      // gives foreground 0x0A on background 0x04.
      const uint8_t edge = y == 0 && (x == 0 || x == 7) ? 0x0A : 0x04;
      EXPECT_EQ(off.At(2, 7, x, y), edge);
      EXPECT_EQ(on.At(2, 7, x, y), y >= 14 ? 0x0A : edge) << x << "," << y;
    }
  }
  // Compares the whole frame: rows 14 and 15 of the space are plain background, so the cursor must
  // change all 18 of their pixels and none elsewhere.
  size_t differing = 0;
  for (size_t i = 0; i < on.px.size(); ++i) differing += on.px[i] != off.px[i];
  EXPECT_EQ(differing, 2u * 9u);
  // A cursor outside the screen draws nothing.
  screen->cursor_row = 25;
  EXPECT_EQ(Render(*screen, true).px, off.px);
}

TEST(TextScreen, PaletteIsTheDacsSixteenTextColours) {
  const auto& standard = platform::StandardVgaPalette();
  // 48 values are 16 colours of three components each, widened from the DAC's 6 bits to 8.
  for (size_t i = 0; i < 48; ++i) EXPECT_EQ(TextPalette()[i], Expand6to8(standard[i])) << i;
}

}  // namespace
