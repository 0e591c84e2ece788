// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers for the picture tools' tests: a scratch folder, running a program with its
// output captured, writing PNG files, and reading PPM files that other decoders write.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "pcx_image.h"

namespace tooltest {

// A fresh folder under the system's temporary folder, removed with everything in it.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
  // Names of the entries in the folder, sorted.
  std::vector<std::string> List() const;

 private:
  std::filesystem::path path_;
};

struct RunResult {
  int exit_code = -1;  // -1 when the program did not end normally
  std::string out;
  std::string err;
};

// Runs argv[0] (a path, not looked up in PATH) with the remaining arguments.
RunResult RunProgram(const std::vector<std::string>& argv);

// The path of a program in PATH, or empty.
std::filesystem::path FindProgram(const std::string& name);

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path);
void WriteBytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

// An 8-bit RGBA PNG.
void WritePng(const std::filesystem::path& path, int width, int height,
              std::span<const std::uint8_t> rgba);

// A binary PPM (P6, maxval 255): 3 bytes a pixel; empty on a malformed file.
struct Ppm {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
};
Ppm ParsePpm(std::span<const std::uint8_t> bytes);

// A picture with long runs, lone pixels and runs of every colour, 192 and above included.
pcxkit::IndexedImage MixedPicture(std::uint32_t seed);

}  // namespace tooltest
