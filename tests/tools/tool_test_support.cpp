// SPDX-License-Identifier: GPL-3.0-or-later
#include "tool_test_support.h"

#include <fcntl.h>
#include <png.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

// Runs child programs with their output sent to files, and moves picture data between bytes, PNG,
// PPM and generated images. RunProgram borrows a ScratchDir for the two streams, so Slurp has to
// read them back before the function returns and the folder goes. Failure to make a folder or
// write a file throws, while lookup, parsing and a failed launch give an empty or default result.
extern char** environ;

namespace tooltest {

namespace fs = std::filesystem;

ScratchDir::ScratchDir() {
  // mkdtemp replaces the X's in place, so the template must be a writable string, and path_ takes
  // it only afterwards.
  std::string templ = (fs::temp_directory_path() / "pcxkit-test-XXXXXX").string();
  if (!::mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
  path_ = templ;
}

ScratchDir::~ScratchDir() {
  // With an error_code, a failed removal is ignored instead of throwing out of the destructor.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

std::vector<std::string> ScratchDir::List() const {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(path_)) names.push_back(entry.path().filename());
  // Directory iteration has no specified order; sorting lets tests compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

namespace {

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

RunResult RunProgram(const std::vector<std::string>& argv) {
  ScratchDir capture;
  const fs::path out = capture / "out", err = capture / "err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // A child that reads standard input gets end of file at once instead of waiting on a terminal.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char*> args;
  // These pointers borrow argv's strings, which outlive the spawn; argv needs at least the
  // program's path.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  RunResult result;
  const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return result;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child killed by a signal keeps -1, but what it wrote is still returned.
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  result.out = Slurp(out);
  result.err = Slurp(err);
  return result;
}

fs::path FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const fs::path candidate = fs::path(dir) / name;
    if (!dir.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

std::vector<std::uint8_t> ReadBytes(const fs::path& path) {
  const std::string s = Slurp(path);
  return {s.begin(), s.end()};
}

void WriteBytes(const fs::path& path, std::span<const std::uint8_t> bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

void WritePng(const fs::path& path, int width, int height, std::span<const std::uint8_t> rgba) {
  png_image png;
  // libpng's simplified API wants the structure zeroed, with the version set, before use.
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(width);
  png.height = static_cast<png_uint_32>(height);
  png.format = PNG_FORMAT_RGBA;
  // A row stride of 0 means tightly packed rows, so rgba must hold width * height * 4 bytes: 16
  // for a 2x2 picture.
  if (!png_image_write_to_file(&png, path.c_str(), 0, rgba.data(), 0, nullptr))
    throw std::runtime_error(std::string("cannot write PNG: ") + png.message);
}

Ppm ParsePpm(std::span<const std::uint8_t> bytes) {
  std::size_t pos = 0;
  // Eats just one whitespace byte after a token, so after "255" pos stands on the first pixel
  // byte, even if that byte looks like a space.
  const auto token = [&]() {
    std::string t;
    while (pos < bytes.size()) {
      const char c = static_cast<char>(bytes[pos]);
      if (c == '#') {
        while (pos < bytes.size() && bytes[pos] != '\n') ++pos;
      } else if (std::isspace(static_cast<unsigned char>(c))) {
        ++pos;
        if (!t.empty()) return t;
      } else {
        t += c;
        ++pos;
      }
    }
    return t;
  };
  Ppm ppm;
  if (token() != "P6") return {};
  ppm.width = std::atoi(token().c_str());
  ppm.height = std::atoi(token().c_str());
  if (token() != "255" || ppm.width <= 0 || ppm.height <= 0) return {};
  const std::size_t size = static_cast<std::size_t>(ppm.width) * ppm.height * 3;
  // pos never passes the end, so the subtraction cannot wrap; a 2x2 picture needs 12 bytes here,
  // and extra ones are ignored.
  if (bytes.size() - pos < size) return {};
  ppm.rgb.assign(bytes.begin() + pos, bytes.begin() + pos + size);
  return ppm;
}

pcxkit::IndexedImage MixedPicture(std::uint32_t seed) {
  pcxkit::IndexedImage image;
  std::uint32_t s = seed;
  // The low bits of such a generator repeat quickly (the lowest just alternates), so they are
  // shifted out.
  const auto next = [&s]() {
    s = s * 1664525u + 1013904223u;
    return s >> 8;
  };
  for (int i = 0; i < 256; ++i)
    image.SetColour(i, static_cast<std::uint8_t>(next()), static_cast<std::uint8_t>(next()),
                    static_cast<std::uint8_t>(next()));
  for (int y = 0; y < pcxkit::kHeight; ++y)
    for (int x = 0; x < pcxkit::kWidth; ++x) {
      // Rows 0 to 19 hold 192 to 211, values PCX cannot store as plain literals. From row 100 the
      // run length is 1 + y % 70, so 31 pixels at y = 100, and colours wrap modulo 256.
      std::uint8_t v;
      if (y < 20)
        v = static_cast<std::uint8_t>(192 + y);  // whole rows of one colour
      else if (y < 100)
        v = static_cast<std::uint8_t>(next());  // mostly lone pixels
      else
        v = static_cast<std::uint8_t>((x / (1 + y % 70)) * 37 + y);  // runs of many lengths
      image.at(x, y) = v;
    }
  return image;
}

}  // namespace tooltest
