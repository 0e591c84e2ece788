// The window's software scaling against a yardstick: writing the window's
// pixels once (a memcpy of the letterbox). For each window size of scales
// 1 to 4 (4:3, and text mode at the default size) a frame of the scaler,
// and of the per-pixel reference that screenshots use; after the run a table
// gives each as a multiple of the yardstick, and the text cursor's blink
// (one cell scaled alone) against the whole text screen.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "host/view/picture_scaler.h"
#include "host/view/screen_picture.h"
#include "host/view/view_geometry.h"

namespace {

using host::Picture;
using host::Size;

Picture Noise(Size size) {
  Picture picture{size, std::vector<uint32_t>(static_cast<size_t>(size.width) * size.height)};
  uint32_t seed = 12345;
  for (uint32_t& p : picture.pixels) {
    seed = seed * 1103515245u + 12345u;
    p = 0xFF000000u | seed >> 8;
  }
  return picture;
}

std::map<std::string, double>& Times() {
  static std::map<std::string, double> times;
  return times;
}

struct Case {
  std::string name;
  Size picture;
  Size window;
};

// Pixels at a 64-byte boundary, as a window's surface and the scaler's
// rows are: a std::vector's 16-byte alignment puts memcpy on a path
// several times slower, and the yardstick would measure that.
struct AlignedPixels {
  explicit AlignedPixels(size_t n, uint32_t value = 0)
      : pixels(static_cast<uint32_t*>(std::aligned_alloc(64, (n * 4 + 63) / 64 * 64))) {
    std::fill_n(pixels, n, value);
  }
  ~AlignedPixels() { std::free(pixels); }
  AlignedPixels(const AlignedPixels&) = delete;
  AlignedPixels& operator=(const AlignedPixels&) = delete;
  uint32_t* pixels;
};

void Yardstick(benchmark::State& state, Size window) {
  const size_t n = static_cast<size_t>(window.width) * window.height;
  const AlignedPixels from(n, 0xFF102030u), to(n);
  for (auto _ : state) {
    std::memcpy(to.pixels, from.pixels, n * sizeof(uint32_t));
    benchmark::DoNotOptimize(to.pixels);
    benchmark::ClobberMemory();
  }
}

void Scaler(benchmark::State& state, Size picture_size, Size window) {
  const Picture picture = Noise(picture_size);
  host::PictureScaler scaler(picture_size, window);
  const AlignedPixels out(static_cast<size_t>(window.width) * window.height);
  for (auto _ : state) {
    scaler.Scale(picture, out.pixels, static_cast<size_t>(window.width));
    benchmark::DoNotOptimize(out.pixels);
    benchmark::ClobberMemory();
  }
}

// The text cursor's blink: one cell of the text screen changed, scaled
// alone into the window.
void Blink(benchmark::State& state, Size window) {
  const Picture picture = Noise({720, 400});
  host::PictureScaler scaler(picture.size, window);
  const AlignedPixels out(static_cast<size_t>(window.width) * window.height);
  scaler.Scale(picture, out.pixels, static_cast<size_t>(window.width));
  const host::Rect cell{9 * 40, 16 * 12, 9, 16};
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        scaler.Scale(picture, out.pixels, static_cast<size_t>(window.width), cell));
    benchmark::ClobberMemory();
  }
}

void Reference(benchmark::State& state, Size picture_size, Size window) {
  const Picture picture = Noise(picture_size);
  for (auto _ : state) benchmark::DoNotOptimize(host::ScalePicture(picture, window));
}

class Table : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (!run.error_occurred) Times()[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<Case> cases;
  for (int scale = 1; scale <= 4; ++scale)
    cases.push_back({"scale" + std::to_string(scale), {320, 200}, host::WindowSize(scale, true)});
  cases.push_back({"text3", {720, 400}, host::WindowSize(3, true)});
  for (const Case& c : cases) {
    benchmark::RegisterBenchmark(("Yardstick/" + c.name).c_str(), Yardstick, c.window);
    benchmark::RegisterBenchmark(("Scaler/" + c.name).c_str(), Scaler, c.picture, c.window);
    benchmark::RegisterBenchmark(("Reference/" + c.name).c_str(), Reference, c.picture, c.window);
  }
  benchmark::RegisterBenchmark("Blink/text3", Blink, host::WindowSize(3, true));
  benchmark::Initialize(&argc, argv);
  Table table;
  benchmark::RunSpecifiedBenchmarks(&table);
  std::printf("\n%-8s %10s %10s %10s %8s %10s\n", "case", "memcpy", "scaler", "reference",
              "scaler/", "at 70 fps");
  for (const Case& c : cases) {
    const double memcpy_time = Times()["Yardstick/" + c.name];
    const double scaler = Times()["Scaler/" + c.name];
    const double reference = Times()["Reference/" + c.name];
    if (memcpy_time <= 0 || scaler <= 0) continue;
    std::printf("%-8s %8.0fns %8.0fns %8.0fns %7.2fx %7.4f s/s\n", c.name.c_str(), memcpy_time,
                scaler, reference, scaler / memcpy_time, scaler * 70e-9);
  }
  const double blink = Times()["Blink/text3"], text = Times()["Scaler/text3"];
  if (blink > 0 && text > 0)
    std::printf("blink    %10s %8.0fns %10s %7.4fx of text3's scaler\n", "", blink, "",
                blink / text);
  benchmark::Shutdown();
  return 0;
}
