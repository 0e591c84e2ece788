// What a headless run must show, and whether a capture shows it: the
// expected file that scaler-frames checks a run against, one item a line:
//
//   exit 0                      the exit code
//   frames 57                   how many frames the run records
//   2  14  13h  9f2c0a1b33d4e5f6     frame 2: its clock (ms), mode, digest
//   5  71  13h  plasma-5.png    frame 5 as that picture (beside this file)
//   #                           a comment; blank lines are ignored
//
// A frame's digest is a 64-bit FNV-1a hash, in 16 hex digits, of what it
// shows: in mode 13h its 64000 pixels and then its 768 palette bytes as
// the PNG holds them, in text mode the bytes of its .txt file and, where
// any cell is not light grey on black (07h), then those of its .attr file
// (the colours beside it). A text frame given as a file is compared with
// its .attr beside it too, or, without one, with light grey on black.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tools/convert/error.h"

namespace frame_check {

struct FrameExpectation {
  int number = 0;
  uint64_t clock_ms = 0;
  std::string mode;   // "13h" or "3"
  std::string shows;  // a digest, or a picture's path
};

struct Expectations {
  std::optional<int> exit_code;
  std::optional<int> frame_count;
  std::vector<FrameExpectation> frames;
};

// The items of `text`; throws scaler::Error (ExitCode::kNoInput) naming the
// first line it cannot read.
Expectations ParseExpectations(const std::string& text);

// A captured frame: its row of frames.tsv and the file it names.
struct CapturedFrame {
  int number = 0;
  uint64_t clock_ms = 0;
  std::string mode;
  std::filesystem::path file;
};

// An 8-bit indexed PNG, as a capture writes its frames: its indices row by
// row, and its palette, 3 bytes an entry, as many as it has.
struct IndexedPng {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;
  std::vector<uint8_t> palette;
};

// Throws std::runtime_error naming the file when it cannot be read, or is
// not an 8-bit indexed PNG.
IndexedPng ReadIndexedPng(const std::filesystem::path& path);

// The rows of DIR/frames.tsv; none when it cannot be read.
std::vector<CapturedFrame> ReadCapture(const std::filesystem::path& dir);

// The digest of a frame file (.png or .txt); throws std::runtime_error
// when it cannot be read.
std::string FrameDigest(const std::filesystem::path& file);

// Empty when the run matches; otherwise one line per difference. Picture
// paths are taken relative to `base`.
std::vector<std::string> Compare(const Expectations& expected, int exit_code,
                                 const std::vector<CapturedFrame>& captured,
                                 const std::filesystem::path& base);

// The expected file that describes this run whole (every frame a digest).
std::string Describe(int exit_code, const std::vector<CapturedFrame>& captured);

}  // namespace frame_check
