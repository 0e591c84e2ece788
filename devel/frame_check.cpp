/*
 * Judges a recorded run against a written expectation, and can write such an expectation from a
 * run. ParseExpectations turns the expected text into numbered frames, and ReadCapture turns the
 * capture folder's table into rows that name frame files. Compare pairs the two by position and
 * collects the differences as sentences, leaving each frame to Differs, which settles it by digest
 * or by contents. Describe goes the other way and prints a run in the form that ParseExpectations
 * reads. Frame files are opened only when a frame is compared or hashed, so a missing one shows up
 * there and not in ReadCapture.
 */
#include "devel/frame_check.h"

#include <png.h>

#include <cinttypes>
#include <csetjmp>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace frame_check {

IndexedPng ReadIndexedPng(const std::filesystem::path& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) throw std::runtime_error("cannot open " + path.string());
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    std::fclose(file);
    throw std::runtime_error("out of memory reading " + path.string());
  }
  // libpng reports a failure by jumping back here, since no error handlers were passed when the
  // reader was created. This must therefore be set before the first call that can fail on the
  // file's contents, and the branch releases everything opened so far before it throws.
  if (setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    throw std::runtime_error("cannot decode " + path.string());
  }
  png_init_io(png, file);
  png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  // Constructed only after png_read_png, so that a jump out of the decoding does not pass over
  // live vectors.
  IndexedPng image;
  // The identity transform leaves samples as the file stores them, so with this type and depth
  // each row holds exactly one index byte per pixel, which the copy below relies on.
  const bool indexed =
      png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE && png_get_bit_depth(png, info) == 8;
  if (indexed) {
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    png_bytepp rows = png_get_rows(png, info);
    for (png_uint_32 y = 0; y < height; ++y)
      image.pixels.insert(image.pixels.end(), rows[y], rows[y] + width);
    png_colorp palette = nullptr;
    int entries = 0;
    png_get_PLTE(png, info, &palette, &entries);
    for (int n = 0; n < entries; ++n)
      image.palette.insert(image.palette.end(),
                           {palette[n].red, palette[n].green, palette[n].blue});
  }
  // The rows and the palette belong to the libpng structures, so they are copied out before this.
  // The check for the wrong format throws only afterwards, with the file already closed.
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  if (!indexed) throw std::runtime_error(path.string() + " is not an 8-bit indexed PNG");
  return image;
}

namespace {

std::vector<uint8_t> ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool IsPicture(const std::filesystem::path& path) {
  return path.extension() == ".png";
}

// The colours file of a text screen all in light grey on black (07h).
const std::vector<uint8_t>& PlainColours() {
  // Each cell is two hex digits, background then foreground, so 80 cells make a row of 160
  // characters reading 0707 and so on. With a newline after each of the 25 rows that is 4025
  // bytes, and an .attr file has to match them exactly to count as plain.
  static const std::vector<uint8_t> plain = [] {
    std::string row(160, '0');
    for (size_t i = 1; i < row.size(); i += 2) row[i] = '7';
    std::string all;
    for (int r = 0; r < 25; ++r) all += row + "\n";
    return std::vector<uint8_t>(all.begin(), all.end());
  }();
  return plain;
}

// Takes the running hash so that calls can be chained: hashing the pixels and then the palette
// gives the same value as hashing both as one run of bytes. The product wraps modulo 2^64, as the
// hash requires.
uint64_t Fnv1a(uint64_t hash, const std::vector<uint8_t>& bytes) {
  for (uint8_t b : bytes) hash = (hash ^ b) * 0x100000001b3ULL;
  return hash;
}

// Decides how the last word of a frame line is read: exactly 16 hex digits are a digest, and
// anything else is a path. A file whose whole name is 16 hex digits would thus be taken for a
// digest, while plasma-5.png is a path.
bool IsDigest(const std::string& text) {
  if (text.size() != 16) return false;
  for (char c : text)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// A text frame's colours: the .attr file beside it, or, where there is
// none (a text file kept by hand), every cell light grey on black.
std::vector<uint8_t> TextColoursOf(const std::filesystem::path& text_frame) {
  std::filesystem::path colours = text_frame;
  colours.replace_extension(".attr");
  if (std::filesystem::exists(colours)) return ReadAll(colours);
  return PlainColours();
}

std::string Frame(int number) {
  return "frame " + std::to_string(number);
}

// Why frame `got` does not show `expected`, or empty.
std::string Differs(const FrameExpectation& expected, const CapturedFrame& got,
                    const std::filesystem::path& base) {
  // Only the first difference found is reported. Mode and clock come first because they need no
  // file to be read.
  if (got.mode != expected.mode)
    return Frame(got.number) + ": mode " + got.mode + ", expected " + expected.mode;
  if (got.clock_ms != expected.clock_ms)
    return Frame(got.number) + ": at " + std::to_string(got.clock_ms) + " ms, expected " +
           std::to_string(expected.clock_ms) + " ms";
  if (IsDigest(expected.shows)) {
    const std::string digest = FrameDigest(got.file);
    if (digest != expected.shows)
      return Frame(got.number) + ": digest " + digest + ", expected " + expected.shows;
    return {};
  }
  // An absolute path in the expected file replaces `base` altogether.
  const std::filesystem::path picture = base / expected.shows;
  // The kind is told by the extension alone. Past this check both files are PNGs or both are text,
  // so one reader serves the two.
  if (IsPicture(picture) != IsPicture(got.file))
    return Frame(got.number) + ": " + got.file.filename().string() + " against " +
           picture.string() + ", another kind of frame";
  if (!IsPicture(picture)) {
    if (ReadAll(picture) != ReadAll(got.file))
      return Frame(got.number) + ": its text differs from " + picture.string();
    if (TextColoursOf(picture) != TextColoursOf(got.file))
      return Frame(got.number) + ": its colours differ from " + picture.string() +
             (std::filesystem::exists(std::filesystem::path(picture).replace_extension(".attr"))
                  ? "'s .attr"
                  : " (light grey on black without its .attr)");
    return {};
  }
  const IndexedPng want = ReadIndexedPng(picture);
  const IndexedPng have = ReadIndexedPng(got.file);
  // Equal lengths also keep the loop below within both vectors.
  if (want.pixels.size() != have.pixels.size())
    return Frame(got.number) + ": another size than " + picture.string();
  size_t differing = 0;
  for (size_t i = 0; i < want.pixels.size(); ++i) differing += want.pixels[i] != have.pixels[i];
  if (differing > 0)
    return Frame(got.number) + ": " + std::to_string(differing) + " pixels differ from " +
           picture.string();
  // The same indices under other colours are still another picture, and a palette with a different
  // number of entries differs too.
  if (want.palette != have.palette)
    return Frame(got.number) + ": its palette differs from " + picture.string();
  return {};
}

}  // namespace

Expectations ParseExpectations(const std::string& text) {
  Expectations result;
  std::istringstream lines(text);
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    if (const size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    if (w.empty()) continue;
    try {
      // std::stoi stops quietly at the first character it cannot use, so the count of characters
      // used is compared with the word's length: 12x uses 2 of 3 and is refused.
      size_t used = 0;
      if (w.size() == 2 && (w[0] == "exit" || w[0] == "frames")) {
        // A repeated exit or frames line replaces the earlier value.
        const int value = std::stoi(w[1], &used);
        if (used != w[1].size() || value < 0) throw std::invalid_argument(w[1]);
        (w[0] == "exit" ? result.exit_code : result.frame_count) = value;
        continue;
      }
      if (w.size() == 4 && (w[2] == "13h" || w[2] == "3")) {
        FrameExpectation frame;
        // Numbers start at 1 because Compare subtracts 1 to index the captured frames.
        frame.number = std::stoi(w[0], &used);
        if (used != w[0].size() || frame.number < 1) throw std::invalid_argument(w[0]);
        frame.clock_ms = std::stoull(w[1], &used);
        if (used != w[1].size()) throw std::invalid_argument(w[1]);
        frame.mode = w[2];
        frame.shows = w[3];
        result.frames.push_back(frame);
        continue;
      }
    } catch (const std::logic_error&) {
    }
    // Reached by a line of no known shape and, through the empty handler above, by one whose
    // number is malformed or out of range, so both get the same message.
    throw scaler::Error(scaler::ExitCode::kNoInput,
                        "line " + std::to_string(number) +
                            ": expected 'exit N', 'frames N' or 'FRAME CLOCK MODE DIGEST|PICTURE'");
  }
  return result;
}

std::vector<CapturedFrame> ReadCapture(const std::filesystem::path& dir) {
  std::vector<CapturedFrame> frames;
  std::ifstream in(dir / "frames.tsv");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    CapturedFrame frame;
    std::string file;
    // A row that lacks one of the four fields, or has no number where one belongs, is skipped
    // without an error.
    if (fields >> frame.number >> frame.clock_ms >> frame.mode >> file) {
      frame.file = dir / file;
      frames.push_back(frame);
    }
  }
  return frames;
}

std::string FrameDigest(const std::filesystem::path& file) {
  uint64_t hash = 0xcbf29ce484222325ULL;
  if (IsPicture(file)) {
    const IndexedPng image = ReadIndexedPng(file);
    hash = Fnv1a(Fnv1a(hash, image.pixels), image.palette);
  } else {
    hash = Fnv1a(hash, ReadAll(file));
    // The colours count where they are not the plain ones, so that the
    // digests of plain text stay what they were before captures had them.
    const std::vector<uint8_t> colours = TextColoursOf(file);
    if (colours != PlainColours()) hash = Fnv1a(hash, colours);
  }
  // 16 digits and the terminating zero. Padding with leading zeros keeps the length that IsDigest
  // asks for.
  char text[17];
  std::snprintf(text, sizeof text, "%016" PRIx64, hash);
  return text;
}

std::vector<std::string> Compare(const Expectations& expected, int exit_code,
                                 const std::vector<CapturedFrame>& captured,
                                 const std::filesystem::path& base) {
  std::vector<std::string> differences;
  // An expectation the file does not state is empty and is not checked.
  if (expected.exit_code && *expected.exit_code != exit_code)
    differences.push_back("exit code " + std::to_string(exit_code) + ", expected " +
                          std::to_string(*expected.exit_code));
  if (expected.frame_count && static_cast<size_t>(*expected.frame_count) != captured.size())
    differences.push_back(std::to_string(captured.size()) + " frames, expected " +
                          std::to_string(*expected.frame_count));
  for (const FrameExpectation& frame : expected.frames) {
    // The expected number is a position in the capture, not looked up among the rows' own numbers:
    // with 3 rows captured, frame 3 is the last one and frame 4 is reported as not recorded.
    if (static_cast<size_t>(frame.number) > captured.size()) {
      differences.push_back(Frame(frame.number) + ": not recorded (" +
                            std::to_string(captured.size()) + " frames)");
      continue;
    }
    // An unreadable file becomes a difference of its own frame, and the remaining frames are still
    // compared.
    try {
      std::string why = Differs(frame, captured[static_cast<size_t>(frame.number) - 1], base);
      if (!why.empty()) differences.push_back(why);
    } catch (const std::runtime_error& e) {
      differences.push_back(Frame(frame.number) + ": " + e.what());
    }
  }
  return differences;
}

// Tabs separate the fields, which ParseExpectations splits at any blank. An unreadable frame file
// makes FrameDigest throw, and that passes on to the caller with no text returned.
std::string Describe(int exit_code, const std::vector<CapturedFrame>& captured) {
  std::string text =
      "exit " + std::to_string(exit_code) + "\nframes " + std::to_string(captured.size()) + "\n";
  for (const CapturedFrame& frame : captured)
    text += std::to_string(frame.number) + "\t" + std::to_string(frame.clock_ms) + "\t" +
            frame.mode + "\t" + FrameDigest(frame.file) + "\n";
  return text;
}

}  // namespace frame_check
