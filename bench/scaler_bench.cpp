// The speed of the scaled draw, measured against a yardstick: a plain
// transpose of the 64000-byte column-major texture into a row-major screen.
// Every case runs for DrawScaled and for the pixel-by-pixel reference: the
// full 320 x 200 box at steps 0 to 6 (stretch2), the twenty centred boxes
// (stretch3), and whole frames (draw, Flip, Clscr). After the run a table
// gives each case's time as a multiple of the yardstick's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "MCGA/MCGA.h"
#include "demos/scaler.h"
#include "platform/machine.h"

namespace {

constexpr char kYardstick[] = "Yardstick/transpose";
constexpr double kDrawTarget = 1.5;   // full-screen DrawScaled, every step
constexpr double kFrameTarget = 2.0;  // a whole frame

using DrawFn = void (*)(uint16_t, uint16_t, uint16_t, uint16_t, int16_t, int16_t);

struct Box {
  uint16_t xscale, yscale, xstep, ystep;
  int16_t midx, midy;
};

// stretch2: the whole screen at step s.
Box FullBox(uint16_t s) {
  return {320, 200, s, s, 0, 0};
}

// stretch3: the box of step s, centred.
Box CentredBox(uint16_t s) {
  const auto xscale = static_cast<uint16_t>(320 / s);
  const auto yscale = static_cast<uint16_t>(200 / s);
  return {xscale,
          yscale,
          s,
          s,
          static_cast<int16_t>((320 - xscale) / 2),
          static_cast<int16_t>((200 - yscale) / 2)};
}

// stretch2's steps after the first frame: 1 up to 6, 6 down to 2.
constexpr std::array<uint16_t, 11> kStretch2Cycle{1, 2, 3, 4, 5, 6, 6, 5, 4, 3, 2};

void SetUpMachine() {
  platform::ResetMachine();
  MCGA_ZeroGlobals();
  Scaler_ZeroGlobals();
  MCGA_StartUp();
  Gmode();
  AllocTex();
  uint8_t* texture = platform::TheMemory().Ptr(Tex.seg, Tex.ofs);
  for (int i = 0; i < 64000; ++i) texture[i] = static_cast<uint8_t>(1 + (i * 37 + i / 200) % 255);
}

void Draw(DrawFn draw, const Box& b) {
  draw(b.xscale, b.yscale, b.xstep, b.ystep, b.midx, b.midy);
}

void Yardstick(benchmark::State& state) {
  static std::array<uint8_t, 64000> in, out;
  for (int i = 0; i < 64000; ++i) in[i] = static_cast<uint8_t>(i * 7);
  for (auto _ : state) {
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x) out[y * 320 + x] = in[x * 200 + y];
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
}

void DrawBox(benchmark::State& state, DrawFn draw, Box box) {
  for (auto _ : state) {
    Draw(draw, box);
    benchmark::ClobberMemory();
  }
}

void WholeFrame(benchmark::State& state, DrawFn draw, Box box) {
  for (auto _ : state) {
    Draw(draw, box);
    Flip();
    Clscr(0);
    benchmark::ClobberMemory();
  }
}

// stretch2's frames one cycle at a time; fps counts frames per second.
void Stretch2Cycle(benchmark::State& state, DrawFn draw) {
  for (auto _ : state) {
    for (uint16_t s : kStretch2Cycle) {
      Draw(draw, FullBox(s));
      Flip();
      Clscr(0);
    }
    benchmark::ClobberMemory();
  }
  state.counters["fps"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kStretch2Cycle.size(), benchmark::Counter::kIsRate);
}

void SurfaceOp(benchmark::State& state, void (*op)()) {
  for (auto _ : state) {
    op();
    benchmark::ClobberMemory();
  }
}

void RegisterAll() {
  benchmark::RegisterBenchmark(kYardstick, Yardstick)->Unit(benchmark::kMicrosecond);
  const std::pair<const char*, DrawFn> kernels[] = {{"DrawScaled", DrawScaled},
                                                    {"DrawScaledReference", DrawScaledReference}};
  for (const auto& [name, draw] : kernels) {
    const std::string kernel = name;
    for (uint16_t s = 0; s <= 6; ++s)
      benchmark::RegisterBenchmark((kernel + "/full/step:" + std::to_string(s)).c_str(), DrawBox,
                                   draw, FullBox(s))
          ->Unit(benchmark::kMicrosecond);
    for (uint16_t s = 1; s <= 20; ++s)
      benchmark::RegisterBenchmark((kernel + "/centred/step:" + std::to_string(s)).c_str(), DrawBox,
                                   draw, CentredBox(s))
          ->Unit(benchmark::kMicrosecond);
    for (uint16_t s = 0; s <= 6; ++s)
      benchmark::RegisterBenchmark((kernel + "/frame/step:" + std::to_string(s)).c_str(),
                                   WholeFrame, draw, FullBox(s))
          ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((kernel + "/stretch2_cycle").c_str(), Stretch2Cycle, draw)
        ->Unit(benchmark::kMicrosecond);
  }
  benchmark::RegisterBenchmark("Flip", SurfaceOp, Flip)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("Clscr", SurfaceOp, [] { Clscr(0); })->Unit(benchmark::kMicrosecond);
}

// The console's table, then every case as a multiple of the yardstick.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const std::string name = run.run_name.str();
      const double seconds =
          run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      if (std::find(order_.begin(), order_.end(), name) == order_.end()) order_.push_back(name);
      // Of repeated runs the median counts, or the fastest when only the
      // runs are reported.
      if (run.run_type == Run::RT_Aggregate) {
        if (run.aggregate_name == "median") median_[name] = seconds;
      } else {
        auto [it, fresh] = fastest_.try_emplace(name, seconds);
        if (!fresh) it->second = std::min(it->second, seconds);
      }
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::map<std::string, double> seconds = fastest_;
    for (const auto& [name, median] : median_) seconds[name] = median;
    if (!seconds.contains(kYardstick)) return;
    const double yardstick = seconds[kYardstick];
    std::printf("\n%-40s %12s %12s %8s\n", "case", "time (us)", "x_yardstick", "target");
    for (const std::string& name : order_) {
      const double ratio = seconds[name] / yardstick;
      const double target = Target(name);
      std::printf("%-40s %12.2f %12.2f %8s\n", name.c_str(), seconds[name] * 1e6, ratio,
                  target == 0       ? ""
                  : ratio <= target ? "met"
                                    : "MISSED");
    }
    for (const char* kernel : {"DrawScaled", "DrawScaledReference"}) {
      const std::string cycle = std::string(kernel) + "/stretch2_cycle";
      if (seconds.contains(cycle))
        std::printf("stretch2 frames per second with %s: %.0f\n", kernel,
                    kStretch2Cycle.size() / seconds[cycle]);
    }
  }

 private:
  static double Target(const std::string& name) {
    if (name.starts_with("DrawScaled/full/")) return kDrawTarget;
    if (name.starts_with("DrawScaled/frame/")) return kFrameTarget;
    return 0;
  }

  std::vector<std::string> order_;
  std::map<std::string, double> fastest_;
  std::map<std::string, double> median_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  SetUpMachine();
  RegisterAll();
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
