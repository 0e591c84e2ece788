/*
 * Assembles the 256 glyphs of code page 437 from one or more 8x16 PSF fonts. Each code is turned
 * into a Unicode code point through a table, and the fonts are searched for it in order, so a
 * later font only fills what the earlier ones lack. Fonts that cannot be read are skipped; with
 * none left, the built-in font takes over and its note carries the first failure. The shared font
 * is made once, on first use, and handed out by reference from then on.
 */
#include "host/text/console_font.h"

#include <cstdlib>
#include <optional>

#include "host/data_dir.h"
#include "host/text/psf_font.h"

namespace host {
namespace {

// Code page 437: the symbols of codes 1-31 and 127 as the VGA draws them,
// the accented letters, box drawing, blocks, Greek and mathematics above.
constexpr char16_t kCp437[256] = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 20
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  // 28
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 30
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  // 38
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 40
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  // 48
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 50
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  // 58
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 60
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  // 68
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 70
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,  // 78
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

// Code points that fonts often carry under a near-identical neighbour.
struct Alias {
  char32_t wanted, instead;
};
// Each pair works one way only: {0x03A9, 0x2126} lets the ohm sign stand in for a missing capital
// omega, not the reverse.
constexpr Alias kAliases[] = {
    {0x25BA, 0x25B6}, {0x25C4, 0x25C0}, {0x00DF, 0x03B2}, {0x03A9, 0x2126},
    {0x00B5, 0x03BC}, {0x2219, 0x00B7}, {0x00A0, 0x0020}, {0x03B5, 0x2208},
};

constexpr const char* kFontFolder = "/usr/share/consolefonts";
constexpr const char* kDefaultFonts[] = {
    "FullGreek-VGA16.psf.gz",    // IBM double lines, blocks, symbols, Greek
    "FullCyrSlav-VGA16.psf.gz",  // the same drawings
    "Uni2-VGA16.psf.gz",         // the remaining Latin letters
    "Uni1-VGA16.psf.gz",        "Lat15-VGA16.psf.gz",
};

std::optional<int> FindGlyph(const PsfFont& font, char32_t cp) {
  if (auto it = font.unicode.find(cp); it != font.unicode.end()) return it->second;
  for (const Alias& alias : kAliases) {
    if (alias.wanted != cp) continue;
    if (auto it = font.unicode.find(alias.instead); it != font.unicode.end()) return it->second;
  }
  return std::nullopt;
}

}  // namespace

char32_t Cp437ToUnicode(uint8_t code) {
  return kCp437[code];
}

std::vector<uint8_t> MissingGlyph() {
  std::vector<uint8_t> rows(16, 0);
  // 0x7E is 01111110, the top and bottom edges; 0x42 is 01000010, the two sides. Rows 0, 1, 14 and
  // 15 stay blank, so boxes in neighbouring lines do not touch.
  rows[2] = rows[13] = 0x7E;
  for (int r = 3; r < 13; ++r) rows[static_cast<size_t>(r)] = 0x42;
  return rows;
}

std::vector<std::filesystem::path> DefaultConsoleFontPaths() {
  std::vector<std::filesystem::path> paths;
  // The copy that ships with the programs, for machines without the fonts.
  std::error_code ec;
  const std::filesystem::path shipped = DataDir() / "fonts" / kDefaultFonts[0];
  // With an error_code, exists() reports a failed lookup as false instead of throwing.
  if (std::filesystem::exists(shipped, ec)) paths.push_back(shipped);
  // These are listed without checking that they exist, because LoadConsoleFont skips what it
  // cannot read.
  for (const char* name : kDefaultFonts) paths.push_back(std::filesystem::path(kFontFolder) / name);
  return paths;
}

namespace {

// An 8x16 font with a Unicode table; throws scaler::Error naming the file
// and what is wrong with it.
PsfFont ReadConsolePsf(const std::filesystem::path& path) {
  // Only builds the error; the throw stays at the place of use.
  const auto refuse = [&](const std::string& why) {
    return scaler::Error(ExitCode::kNoInput, "'" + path.string() + "': " + why);
  };
  PsfFont font;
  try {
    font = ReadPsf(path);
  } catch (const scaler::Error& e) {
    // The parser's messages do not name the file, so the error is rebuilt with the path in front.
    throw refuse(e.message());
  }
  // At this size a row takes one byte, so an accepted glyph holds exactly 16 bytes. BuildFont
  // relies on that when it takes an empty glyph to mean "not found yet".
  if (font.width != 8 || font.height != 16)
    throw refuse("its glyphs are " + std::to_string(font.width) + "x" +
                 std::to_string(font.height) + ", not 8x16");
  if (font.unicode.empty()) throw refuse("it has no Unicode table");
  return font;
}

// Expects fonts that passed ReadConsolePsf, in order of priority. `source` names the first of
// them, and the counts of borrowed and missing glyphs are appended to it.
ConsoleFont BuildFont(const std::vector<PsfFont>& fonts, std::string source) {
  ConsoleFont result;
  int borrowed = 0, missing = 0;
  for (int code = 0; code < 256; ++code) {
    auto& glyph = result.glyphs[static_cast<size_t>(code)];
    const char32_t cp = kCp437[code];
    // Code 0 has no symbol. It gets 16 blank rows here, so it is neither searched for nor counted
    // as missing.
    if (cp == 0) {
      glyph.assign(16, 0);
      continue;
    }
    // The search stops at the first font that fills the glyph. The index needs no range check,
    // since the table readers only store indices below the glyph count.
    for (size_t f = 0; f < fonts.size() && glyph.empty(); ++f) {
      if (auto index = FindGlyph(fonts[f], cp)) {
        glyph = fonts[f].glyphs[static_cast<size_t>(*index)];
        if (f > 0) ++borrowed;
      }
    }
    if (glyph.empty()) {
      glyph = MissingGlyph();
      ++missing;
    }
  }
  if (borrowed > 0) source += " (+" + std::to_string(borrowed) + " glyphs from the next fonts)";
  if (missing > 0) source += " (" + std::to_string(missing) + " glyphs missing)";
  result.source = std::move(source);
  return result;
}

}  // namespace

ConsoleFont LoadConsoleFont(const std::vector<std::filesystem::path>& paths) {
  std::vector<PsfFont> fonts;
  std::string source, first_problem;
  for (const auto& path : paths) {
    try {
      fonts.push_back(ReadConsolePsf(path));
    } catch (const scaler::Error& e) {
      // Only the first failure is kept, and it is used only if no font loads at all.
      if (first_problem.empty()) first_problem = e.message();
      continue;
    }
    // True just after the first successful read, so the source is the font with the highest
    // priority, not the first path given.
    if (fonts.size() == 1) source = path.string();
  }
  if (fonts.empty()) {
    ConsoleFont builtin = BuiltinConsoleFont();
    builtin.note = "no console font could be read (" +
                   (first_problem.empty() ? std::string("none given") : first_problem) +
                   "); using the built-in font";
    return builtin;
  }
  return BuildFont(fonts, std::move(source));
}

const ConsoleFont& TheConsoleFont() {
  // A function-local static is initialised once, even with several threads calling, so the
  // environment variable is read on the first call only and later changes to it have no effect.
  static const ConsoleFont font = [] {
    std::string note;
    // An empty variable counts as unset.
    if (const char* chosen = std::getenv("SCALER_CONSOLE_FONT"); chosen && *chosen) {
      try {
        // The chosen font is used alone: codes it lacks become hollow boxes and are not borrowed
        // from the default fonts.
        return BuildFont({ReadConsolePsf(chosen)}, chosen);
      } catch (const scaler::Error& e) {
        note = "SCALER_CONSOLE_FONT " + e.message() + "; using the default font";
      }
    }
    ConsoleFont loaded = LoadConsoleFont(DefaultConsoleFontPaths());
    // If the defaults failed too, the built-in font's note is kept instead of this one.
    if (loaded.note.empty()) loaded.note = note;
    return loaded;
  }();
  return font;
}

}  // namespace host
