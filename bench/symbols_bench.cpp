// The terminal's Unicode symbols against chafa's own tool: each frame of a
// capture (its 00001.png ...) drawn as symbols of COLSxROWS cells and
// written as the terminal backend writes them (only changed cells), in
// true colour, with up to N cells kept between frames (--cells N; 0:
// none; default the terminal's own). Frames whose picture is shown for the first time (the first
// cycle of an animation) and frames shown before (its steady state) are
// counted apart: for each, the processor time a frame (all threads) and
// the frames a second of wall time. bench/symbols_cpu.sh runs it beside
// `chafa` on the same frames.
//   symbols_bench [--cells N] FRAMES_DIR [COLSxROWS]
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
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

struct Tally {
  int frames = 0;
  double cpu = 0, wall = 0;
  size_t bytes = 0;
  void Print(const char* what, int cols, int rows) const {
    const double n = frames > 0 ? frames : 1;
    std::printf(
        "%-6s %4d frames at %dx%d: %.2f ms CPU a frame, %.0f frames a second, %.0f bytes a "
        "frame\n",
        what, frames, cols, rows, cpu / n * 1e3, wall > 0 ? frames / wall : 0.0,
        static_cast<double>(bytes) / n);
  }
};

}  // namespace

int main(int argc, char** argv) {
  size_t cells = host::CellCache::kDefaultEntries;
  if (argc > 2 && std::strcmp(argv[1], "--cells") == 0) {
    cells = std::strtoul(argv[2], nullptr, 10);
    argc -= 2, argv += 2;
  }
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: symbols_bench [--cells N] FRAMES_DIR [COLSxROWS]\n");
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
  // Which frames show a picture for the first time.
  std::vector<bool> first(screens.size());
  std::set<std::string> seen;
  for (size_t i = 0; i < screens.size(); ++i) {
    std::string picture(screens[i].pixels.begin(), screens[i].pixels.end());
    picture.append(screens[i].dac.begin(), screens[i].dac.end());
    first[i] = seen.insert(std::move(picture)).second;
  }
  std::string term = "TERM=xterm-256color";
  char* env[] = {term.data(), nullptr};
  host::ChafaPicture picture(host::TermGraphics::kSymbols, host::TermColours::kTrue, env, cells);
  const host::PicturePlace place{0, 0, cols, rows};
  host::CellGrid now, before;
  host::CellWriter writer;
  std::string out;
  Tally tally[2];
  for (size_t i = 0; i < screens.size(); ++i) {
    const double cpu0 = Seconds(CLOCK_PROCESS_CPUTIME_ID), wall0 = Seconds(CLOCK_MONOTONIC);
    picture.Symbols(screens[i], place, now);
    out.clear();
    writer.Write(now, before.cols ? &before : nullptr, 0, 0, out);
    std::swap(now, before);
    Tally& t = tally[first[i] ? 0 : 1];
    t.cpu += Seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0;
    t.wall += Seconds(CLOCK_MONOTONIC) - wall0;
    t.bytes += out.size();
    ++t.frames;
  }
  tally[0].Print("new", cols, rows);
  tally[1].Print("again", cols, rows);
  const host::ChafaPicture::Counts& counts = picture.counts();
  const host::CellCache* kept = picture.cache();
  std::printf("changed cells: %zu found, %zu drawn, %zu copied; %zu kept in %.1f MiB\n",
              counts.found, counts.drawn, counts.copied, kept ? kept->size() : 0,
              kept ? static_cast<double>(kept->bytes()) / (1 << 20) : 0.0);
  return 0;
}
