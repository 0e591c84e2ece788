// The window's software scaling against a yardstick: writing the window's
// pixels once (a memcpy of the letterbox). For each window size of scales
// 1 to 4 (4:3, and text mode at the default size) a frame of the scaler,
// and of the per-pixel reference that screenshots use; after the run a table
// gives each as a multiple of the yardstick.
#include <benchmark/benchmark.h>

#include <cstdio>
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

void Yardstick(benchmark::State& state, Size window) {
  const size_t n = static_cast<size_t>(window.width) * window.height;
  std::vector<uint32_t> from(n, 0xFF102030u), to(n);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), n * sizeof(uint32_t));
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
}

void Scaler(benchmark::State& state, Size picture_size, Size window) {
  const Picture picture = Noise(picture_size);
  host::PictureScaler scaler(picture_size, window);
  std::vector<uint32_t> out(static_cast<size_t>(window.width) * window.height);
  for (auto _ : state) {
    scaler.Scale(picture, out.data(), static_cast<size_t>(window.width));
    benchmark::DoNotOptimize(out.data());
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
  benchmark::Shutdown();
  return 0;
}
