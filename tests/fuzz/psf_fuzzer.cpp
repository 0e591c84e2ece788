// libFuzzer target for the console font reader: every input is a font file
// (PSF1 or PSF2, plain or gzip-compressed) that a user may point the
// programs at. It is read as a file, so that decompression is part of it,
// and then made into the console font. Checks, aborting on failure:
//   - a font read has glyphs of its own width and height, all of them the
//     same size, and a Unicode table that names glyphs it has;
//   - a refusal says why in one line;
//   - the console font made from it has its 256 glyphs of 8x16, from the
//     file or drawn in their place, and a one-line note when it fell back.
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "host/text/console_font.h"
#include "host/text/psf_font.h"
#include "tests/fuzz/seeds.h"

namespace {

namespace fs = std::filesystem;
using fuzz::Bytes;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "psf_fuzzer: %s\n", what);
  std::abort();
}

bool OneLine(const std::string& text) {
  return !text.empty() && text.find('\n') == std::string::npos;
}

void CheckFont(const host::PsfFont& font) {
  if (font.width < 1 || font.height < 1 || font.bytes_per_row != (font.width + 7) / 8)
    Fail("a font with a wrong glyph size");
  if (font.glyphs.empty()) Fail("a font without glyphs");
  const size_t size = static_cast<size_t>(font.height) * static_cast<size_t>(font.bytes_per_row);
  for (const auto& glyph : font.glyphs)
    if (glyph.size() != size) Fail("a glyph of another size than the font's");
  for (const auto& [cp, glyph] : font.unicode)
    if (glyph < 0 || static_cast<size_t>(glyph) >= font.glyphs.size() || cp > 0x10FFFF)
      Fail("a Unicode table entry outside the font");
}

void CheckConsoleFont(const host::ConsoleFont& font) {
  const std::string& why = font.note;
  if (font.width != 8 || font.height != 16) Fail("a console font that is not 8x16");
  for (const auto& glyph : font.glyphs)
    if (glyph.size() != 16) Fail("a console glyph that is not 16 rows");
  if (!why.empty() && !OneLine(why)) Fail("a note of more than one line");
}

// --- Seeds: fonts whose glyph n stands for the code point CP437 draws for n.

void Put32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void PutUtf8(Bytes& b, char32_t cp) {
  if (cp < 0x80) {
    b.push_back(static_cast<uint8_t>(cp));
  } else if (cp < 0x800) {
    b.push_back(static_cast<uint8_t>(0xC0 | cp >> 6));
    b.push_back(static_cast<uint8_t>(0x80 | (cp & 0x3F)));
  } else {
    b.push_back(static_cast<uint8_t>(0xE0 | cp >> 12));
    b.push_back(static_cast<uint8_t>(0x80 | (cp >> 6 & 0x3F)));
    b.push_back(static_cast<uint8_t>(0x80 | (cp & 0x3F)));
  }
}

void PutGlyphs(Bytes& b, int count, size_t size) {
  for (int g = 0; g < count; ++g)
    for (size_t r = 0; r < size; ++r) b.push_back(static_cast<uint8_t>(g * 7 + r * 13));
}

Bytes Psf1(bool glyphs512, bool table) {
  Bytes b = {0x36, 0x04, static_cast<uint8_t>((glyphs512 ? 1 : 0) | (table ? 6 : 0)), 16};
  const int count = glyphs512 ? 512 : 256;
  PutGlyphs(b, count, 16);
  if (table) {
    for (int g = 0; g < count; ++g) {
      const char32_t cp = host::Cp437ToUnicode(static_cast<uint8_t>(g));
      b.insert(b.end(), {static_cast<uint8_t>(cp), static_cast<uint8_t>(cp >> 8)});
      if (g == 65) b.insert(b.end(), {0xFE, 0xFF, 0x41, 0x00, 0x01, 0x03});  // a sequence
      b.insert(b.end(), {0xFF, 0xFF});
    }
  }
  return b;
}

Bytes Psf2(int width, int height, int count, bool table) {
  const uint32_t row = static_cast<uint32_t>((width + 7) / 8);
  const uint32_t glyph = row * static_cast<uint32_t>(height);
  Bytes b = {0x72, 0xB5, 0x4A, 0x86};
  Put32(b, 0);   // version
  Put32(b, 32);  // header size
  Put32(b, table ? 1 : 0);
  Put32(b, static_cast<uint32_t>(count));
  Put32(b, glyph);
  Put32(b, static_cast<uint32_t>(height));
  Put32(b, static_cast<uint32_t>(width));
  PutGlyphs(b, count, glyph);
  if (table) {
    for (int g = 0; g < count; ++g) {
      PutUtf8(b, host::Cp437ToUnicode(static_cast<uint8_t>(g)));
      if (g == 65) {
        b.push_back(0xFE);
        PutUtf8(b, 'A');
        PutUtf8(b, 0x0301);
      }
      if (g == 66) b.insert(b.end(), {0xC0, 0x80, 0xED, 0xA0, 0x80});  // malformed UTF-8
      b.push_back(0xFF);
    }
  }
  return b;
}

Bytes Gzip(const Bytes& plain) {
  z_stream z{};
  if (deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    Fail("deflateInit2 failed");
  Bytes out(deflateBound(&z, plain.size()));
  z.next_in = const_cast<uint8_t*>(plain.data());
  z.avail_in = static_cast<uInt>(plain.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) Fail("deflate failed");
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

fuzz::Seeds MakeSeeds() {
  const Bytes psf1 = Psf1(false, true), psf2 = Psf2(8, 16, 256, true);
  return {
      {"psf1-256-table.psf", psf1},
      {"psf1-512-table.psf", Psf1(true, true)},
      {"psf1-no-table.psf", Psf1(false, false)},
      {"psf2-8x16-table.psf", psf2},
      {"psf2-12x24.psf", Psf2(12, 24, 64, false)},
      {"psf2-64x64-table.psf", Psf2(64, 64, 4, true)},
      {"psf1-table.psf.gz", Gzip(psf1)},
      {"psf2-table.psf.gz", Gzip(psf2)},
      {"zeros-16m.gz", Gzip(Bytes(16u << 20, 0))},  // far past the size limit
      {"psf2-cut.psf", Bytes(psf2.begin(), psf2.begin() + 1000)},
      {"gzip-cut.psf.gz",
       [&] {
         Bytes gz = Gzip(psf1);
         gz.resize(gz.size() / 2);
         return gz;
       }()},
  };
}

// --- The file each input is written to.

struct Rig {
  fs::path folder;
  fs::path file;
  int fd = -1;
};

Rig* g_rig = nullptr;

void TearDown() {
  close(g_rig->fd);
  std::error_code ec;
  fs::remove_all(g_rig->folder, ec);
}

void SetUp() {
  g_rig = new Rig;
  std::string folder = (fs::temp_directory_path() / "psf-fuzz-XXXXXX").string();
  if (!mkdtemp(folder.data())) Fail("cannot make a temporary folder");
  g_rig->folder = folder;
  g_rig->file = g_rig->folder / "font.psf";
  g_rig->fd = open(g_rig->file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (g_rig->fd < 0) Fail("cannot create the font file");
  std::atexit(TearDown);
}

void WriteFile(const uint8_t* data, size_t size) {
  if (ftruncate(g_rig->fd, 0) != 0) Fail("cannot truncate the font file");
  for (size_t done = 0; done < size;) {
    const ssize_t n = pwrite(g_rig->fd, data + done, size - done, static_cast<off_t>(done));
    if (n <= 0) Fail("cannot write the font file");
    done += static_cast<size_t>(n);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::MakeSeedsIfAsked(*argc, *argv, MakeSeeds);
  SetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  WriteFile(data, size);
  try {
    CheckFont(host::ReadPsf(g_rig->file));
  } catch (const scaler::Error& e) {
    if (!OneLine(e.message())) Fail("a refusal without a reason of one line");
  }
  CheckConsoleFont(host::LoadConsoleFont({g_rig->file}));
  return 0;
}
