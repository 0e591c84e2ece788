/*
 * Turns the bytes of a PSF file into glyph bitmaps and a map from code point to glyph index.
 * ReadPsf inflates the file into memory under a size limit, ParsePsf picks the version by its
 * magic bytes, and the version's parser checks the header before it copies glyphs and then reads
 * the Unicode table. The order matters: the header checks keep the later size arithmetic from
 * overflowing or dividing by zero. A bad header or missing glyph data throws, while a short or
 * malformed Unicode table just yields fewer entries.
 */
#include "host/text/psf_font.h"

#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>

#include "host/output/input_file.h"

namespace host {
namespace {

constexpr uint8_t kPsf1Magic[2] = {0x36, 0x04};
constexpr uint8_t kPsf1Mode512 = 0x01;
constexpr uint8_t kPsf1ModeHasTab = 0x02;
constexpr uint8_t kPsf1ModeSeq = 0x04;
constexpr uint16_t kPsf1Separator = 0xFFFF;
constexpr uint16_t kPsf1StartSeq = 0xFFFE;

constexpr uint8_t kPsf2Magic[4] = {0x72, 0xB5, 0x4A, 0x86};
constexpr uint32_t kPsf2HasUnicodeTable = 0x01;
constexpr uint8_t kPsf2Separator = 0xFF;
constexpr uint8_t kPsf2StartSeq = 0xFE;
constexpr uint32_t kPsf2MaxGlyphs = 65536;
// Bounds a glyph at 64 rows of 8 bytes, 512 bytes in all.
constexpr uint32_t kPsf2MaxSide = 64;

// Being noreturn, it can end a function that returns a value, as in ParsePsf.
[[noreturn]] void Refuse(const std::string& why) {
  throw scaler::Error(ExitCode::kNoInput, why);
}

// The caller must have checked that four bytes exist at `at`. The top byte is widened to unsigned
// first, because shifting a value of 0x80 or more by 24 would not fit a signed int.
uint32_t Le32(std::span<const uint8_t> d, size_t at) {
  return d[at] | d[at + 1] << 8 | d[at + 2] << 16 | static_cast<uint32_t>(d[at + 3]) << 24;
}

// emplace leaves an existing entry alone, which is what makes the first glyph win.
void AddCodePoint(PsfFont& font, char32_t cp, int glyph) {
  font.unicode.emplace(cp, glyph);
}

void ReadGlyphs(std::span<const uint8_t> d, size_t at, size_t count, PsfFont& font) {
  const size_t size = static_cast<size_t>(font.height) * static_cast<size_t>(font.bytes_per_row);
  // Dividing the remaining bytes avoids a product that could overflow, and testing `at` first
  // keeps the subtraction from wrapping. `size` is not zero because both parsers refuse empty
  // dimensions. For 256 glyphs of 16 bytes after a 4-byte header, the file needs at least 4100
  // bytes.
  if (at > d.size() || count > (d.size() - at) / size)
    Refuse("the file is shorter than its glyphs");
  font.glyphs.resize(count);
  for (size_t i = 0; i < count; ++i)
    font.glyphs[i].assign(d.begin() + static_cast<std::ptrdiff_t>(at + i * size),
                          d.begin() + static_cast<std::ptrdiff_t>(at + (i + 1) * size));
}

// PSF1's table: per glyph, UCS-2 code points, then optional sequences each
// introduced by FFFE, then FFFF. Sequences (combined characters) are skipped.
void ReadPsf1Table(std::span<const uint8_t> d, size_t at, PsfFont& font) {
  int glyph = 0;
  bool in_sequence = false;
  // A table that ends early keeps the entries read so far; an odd last byte is ignored. The bytes
  // 41 00 FF FF give U+0041 to the current glyph and move on to the next.
  for (; at + 1 < d.size() && glyph < static_cast<int>(font.glyphs.size()); at += 2) {
    const uint16_t v = static_cast<uint16_t>(d[at] | d[at + 1] << 8);
    if (v == kPsf1Separator) {
      ++glyph;
      in_sequence = false;
    } else if (v == kPsf1StartSeq) {
      in_sequence = true;
    } else if (!in_sequence) {
      AddCodePoint(font, v, glyph);
    }
  }
}

// Decodes one UTF-8 character at d[at..end); returns its length, 0 if malformed.
size_t DecodeUtf8(std::span<const uint8_t> d, size_t at, size_t end, char32_t& cp) {
  const uint8_t lead = d[at];
  size_t len = lead < 0x80             ? 1
               : (lead & 0xE0) == 0xC0 ? 2
               : (lead & 0xF0) == 0xE0 ? 3
               : (lead & 0xF8) == 0xF0 ? 4
                                       : 0;
  // A stray continuation byte has no valid length, and a character may not run past `end`.
  if (len == 0 || at + len > end) return 0;
  // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4. E2 96 88
  // gives 0x02, then 0x96, then 0x2588.
  cp = len == 1 ? lead : lead & (0x7F >> len);
  for (size_t i = 1; i < len; ++i) {
    if ((d[at + i] & 0xC0) != 0x80) return 0;
    cp = cp << 6 | (d[at + i] & 0x3F);
  }
  // The smallest value each length may encode. Overlong forms are refused, such as C0 80, which
  // would decode to 0, and so are surrogates.
  static constexpr char32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

// PSF2's table: per glyph, UTF-8 characters, then optional sequences each
// introduced by FE, then FF. Malformed bytes are skipped one at a time.
void ReadPsf2Table(std::span<const uint8_t> d, size_t at, PsfFont& font) {
  for (int glyph = 0; glyph < static_cast<int>(font.glyphs.size()) && at < d.size(); ++glyph) {
    // FF and FE never occur in UTF-8, so the entry can be cut at these bytes before anything is
    // decoded.
    size_t end = at;
    while (end < d.size() && d[end] != kPsf2Separator) ++end;
    size_t singles_end = at;
    while (singles_end < end && d[singles_end] != kPsf2StartSeq) ++singles_end;
    while (at < singles_end) {
      char32_t cp = 0;
      const size_t len = DecodeUtf8(d, at, singles_end, cp);
      if (len > 0) AddCodePoint(font, cp, glyph);
      at += len > 0 ? len : 1;
    }
    // Continues after the separator, which also passes over the sequences between singles_end and
    // end.
    at = end + 1;
  }
}

PsfFont ParsePsf1(std::span<const uint8_t> d) {
  if (d.size() < 4) Refuse("truncated PSF1 header");
  const uint8_t mode = d[2];
  PsfFont font;
  font.width = 8;
  font.height = d[3];
  font.bytes_per_row = 1;
  if (font.height == 0) Refuse("PSF1 font with no rows");
  const size_t count = mode & kPsf1Mode512 ? 512 : 256;
  ReadGlyphs(d, 4, count, font);
  // ReadGlyphs has already proved that this offset lies within the data.
  if (mode & (kPsf1ModeHasTab | kPsf1ModeSeq)) ReadPsf1Table(d, 4 + count * font.height, font);
  return font;
}

PsfFont ParsePsf2(std::span<const uint8_t> d) {
  if (d.size() < 32) Refuse("truncated PSF2 header");
  const uint32_t header_size = Le32(d, 8), flags = Le32(d, 12), count = Le32(d, 16),
                 glyph_size = Le32(d, 20), height = Le32(d, 24), width = Le32(d, 28);
  if (width == 0 || height == 0 || width > kPsf2MaxSide || height > kPsf2MaxSide)
    Refuse("PSF2 glyph size out of range");
  if (count == 0 || count > kPsf2MaxGlyphs) Refuse("PSF2 glyph count out of range");
  PsfFont font;
  font.width = static_cast<int>(width);
  font.height = static_cast<int>(height);
  // Rounds up to whole bytes: a width of 9 takes 2 bytes per row.
  font.bytes_per_row = static_cast<int>((width + 7) / 8);
  if (glyph_size != height * static_cast<uint32_t>(font.bytes_per_row))
    Refuse("PSF2 glyph size does not match its width and height");
  // The glyphs start at header_size, which may exceed the 32 bytes read here.
  if (header_size < 32 || header_size > d.size()) Refuse("PSF2 header size out of range");
  ReadGlyphs(d, header_size, count, font);
  if (flags & kPsf2HasUnicodeTable)
    ReadPsf2Table(d, header_size + static_cast<size_t>(count) * glyph_size, font);
  return font;
}

}  // namespace

PsfFont ParsePsf(std::span<const uint8_t> data) {
  if (data.size() >= 2 && data[0] == kPsf1Magic[0] && data[1] == kPsf1Magic[1])
    return ParsePsf1(data);
  if (data.size() >= 4 && std::equal(kPsf2Magic, kPsf2Magic + 4, data.begin()))
    return ParsePsf2(data);
  Refuse("not a PSF font");
}

PsfFont ReadPsf(const std::filesystem::path& path) {
  // A FIFO or a device named as the font is refused, never waited on.
  struct stat st;
  UniqueFd fd = OpenInputFile(path, st, "cannot open it");
  // gzread passes a file that is not gzip-compressed through as it is.
  gzFile file = gzdopen(fd.get(), "rb");
  if (!file) Refuse("cannot open it");
  // Ownership passes only once gzdopen has succeeded; before that, fd still holds the descriptor.
  // Without the release it would be closed twice.
  fd.Release();  // gzclose closes it
  std::vector<uint8_t> data;
  uint8_t chunk[16384];
  int got = 0;
  // The size is tested between chunks, so a small file that inflates enormously stops at most one
  // chunk past the limit.
  while ((got = gzread(file, chunk, sizeof chunk)) > 0 && data.size() <= kMaxPsfBytes)
    data.insert(data.end(), chunk, chunk + got);
  // Closed before the checks below, since those throw.
  gzclose(file);
  if (got < 0) Refuse("cannot decompress it");
  if (data.size() > kMaxPsfBytes) Refuse("too large for a font");
  return ParsePsf(data);
}

}  // namespace host
