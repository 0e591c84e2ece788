// The terminal's Unicode symbols against chafa's own tool: each frame of a
// capture (its 00001.png ...) drawn as symbols of COLSxROWS cells and
// written as the terminal backend writes them (only changed cells), in
// true colour. Prints the processor time a frame (all threads) and the
// frames a second of wall time. bench/symbols_cpu.sh runs it beside
// `chafa` on the same frames.
//   symbols_bench FRAMES_DIR [COLSxROWS]
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "host/terminal/cells.h"
#include "host/terminal/chafa_picture.h"
#include "platform/screen.h"
#include "tests/support/images.h"

namespace {

double Seconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: symbols_bench FRAMES_DIR [COLSxROWS]\n");
    return 64;
  }
  int cols = 100, rows = 40;
  if (argc == 3 && std::sscanf(argv[2], "%dx%d", &cols, &rows) != 2) {
    std::fprintf(stderr, "symbols_bench: bad size '%s'\n", argv[2]);
    return 64;
  }
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(argv[1]))
    if (entry.path().extension() == ".png") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  std::vector<platform::Screen> screens;
  for (const auto& file : files) {
    const testing_support::IndexedPng png = testing_support::ReadIndexedPng(file);
    if (png.width != 320 || png.height != 200) continue;
    platform::Screen& screen = screens.emplace_back();
    screen.mode = platform::kMode13h;
    std::copy(png.pixels.begin(), png.pixels.end(), screen.pixels.begin());
    for (size_t i = 0; i < 768; ++i) screen.dac[i] = png.palette[i] >> 2;
  }
  if (screens.empty()) {
    std::fprintf(stderr, "symbols_bench: no 320x200 frames in %s\n", argv[1]);
    return 66;
  }
  std::string term = "TERM=xterm-256color";
  char* env[] = {term.data(), nullptr};
  host::ChafaPicture picture(host::TermGraphics::kSymbols, host::TermColours::kTrue, env);
  const host::PicturePlace place{0, 0, cols, rows};
  host::CellGrid now, before;
  host::CellWriter writer;
  std::string out;
  size_t bytes = 0;
  const double cpu0 = Seconds(CLOCK_PROCESS_CPUTIME_ID), wall0 = Seconds(CLOCK_MONOTONIC);
  for (const platform::Screen& screen : screens) {
    picture.Symbols(screen, place, now);
    out.clear();
    writer.Write(now, before.cols ? &before : nullptr, 0, 0, out);
    bytes += out.size();
    std::swap(now, before);
  }
  const double cpu = Seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0;
  const double wall = Seconds(CLOCK_MONOTONIC) - wall0;
  const double n = static_cast<double>(screens.size());
  std::printf(
      "%zu frames at %dx%d: %.2f ms CPU a frame, %.0f frames a second, %.0f bytes a frame\n",
      screens.size(), cols, rows, cpu / n * 1e3, n / wall, static_cast<double>(bytes) / n);
  return 0;
}
