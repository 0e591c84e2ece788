// The speed of the scaled draw against what the machine can do, measured
// in one run: a memcpy of the 64000-byte screen, and the block kernels
// alone on the full screen (no clipping, no row bookkeeping: the best
// gather this code has, with one memset for step 0). Beside them the
// pixel-by-pixel reference and DrawScaled with each kernel this machine
// runs: the full 320 x 200 box at steps 0 to 6 (stretch2), the twenty
// centred boxes (stretch3), whole frames (draw, Flip, Clscr) and one cycle
// of stretch2's frames. After the run a table gives every case as a
// multiple of the memcpy and of the best kernel at its step (the fastest
// run of each counts), and the draw's check as ratios round by round:
// their median and range. It runs five rounds of 0.1 s a case, the cases
// taking turns, unless told otherwise (--benchmark_repetitions=N).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "MCGA/MCGA.h"
#include "bench/draw_workload.h"
#include "demos/scaled_draw_kernels.h"
#include "demos/scaler.h"
#include "platform/machine.h"

namespace {

constexpr char kMemcpy[] = "memcpy/64000";
constexpr double kDrawTarget = 1.3;    // DrawScaled full screen: times the best kernel
constexpr double kFrameTarget = 10.0;  // a whole stretch2 frame: times the memcpy

// The cases in the order they were registered, for the table.
std::vector<std::string>& CaseOrder() {
  static std::vector<std::string> order;
  return order;
}

template <class... Args>
benchmark::internal::Benchmark* Register(const std::string& name, Args&&... args) {
  CaseOrder().push_back(name);
  return benchmark::RegisterBenchmark(name.c_str(), std::forward<Args>(args)...)
      ->Unit(benchmark::kMicrosecond);
}

using DrawFn = void (*)(uint16_t, uint16_t, uint16_t, uint16_t, int16_t, int16_t);

using draw_workload::Box;
using draw_workload::CentredBox;
using draw_workload::FullBox;
using draw_workload::kStretch2Cycle;

void Draw(DrawFn draw, const Box& b) {
  draw(b.xscale, b.yscale, b.xstep, b.ystep, b.midx, b.midy);
}

void Memcpy(benchmark::State& state) {
  static std::array<uint8_t, 64000> in, out;
  for (int i = 0; i < 64000; ++i) in[i] = static_cast<uint8_t>(i * 7);
  for (auto _ : state) {
    std::memcpy(out.data(), in.data(), out.size());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
}

// The block kernel over the whole screen at step s as stretch2 fetches
// it: thirteen blocks of sixteen rows, the last one overlapping, 320
// columns each, into the frame buffer from its first byte on.
void BestKernel(benchmark::State& state, const scaled_draw::BlockKernels* blocks, uint16_t s) {
  uint8_t* frame = platform::TheMemory().Ptr(VirAddr, 0);
  const uint8_t* tex = platform::TheMemory().Ptr(Tex.seg, Tex.ofs);
  const uint32_t climb = 200u * s % scaled_draw::kWrap;
  for (auto _ : state) {
    if (s == 0) {
      std::memset(frame, 0, 64000);
    } else {
      uint8_t edge[scaled_draw::kEdgeBytes];
      scaled_draw::MakeEdge(tex, edge);
      const scaled_draw::Texels texels{tex, edge};
      for (uint32_t r = 0; r < 200; r += scaled_draw::kBlockRows) {
        const uint32_t row = std::min(r, 200 - scaled_draw::kBlockRows);
        const uint32_t t = (climb + s * (row + 1) - 201u) % scaled_draw::kWrap;
        blocks->by_down[s](frame + row * 320, 320, texels, t, climb);
      }
    }
    benchmark::DoNotOptimize(frame);
    benchmark::ClobberMemory();
  }
}

void DrawBox(benchmark::State& state, std::optional<ScaledDrawKernel> kernel, DrawFn draw,
             Box box) {
  if (kernel) SetScaledDrawKernel(*kernel);
  for (auto _ : state) {
    Draw(draw, box);
    benchmark::ClobberMemory();
  }
}

void WholeFrame(benchmark::State& state, ScaledDrawKernel kernel, Box box) {
  SetScaledDrawKernel(kernel);
  for (auto _ : state) {
    DrawScaled(box.xscale, box.yscale, box.xstep, box.ystep, box.midx, box.midy);
    Flip();
    Clscr(0);
    benchmark::ClobberMemory();
  }
}

// stretch2's frames one cycle at a time; fps counts frames per second.
void Stretch2Cycle(benchmark::State& state, std::optional<ScaledDrawKernel> kernel, DrawFn draw) {
  if (kernel) SetScaledDrawKernel(*kernel);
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

void RegisterAll() {
  Register(kMemcpy, Memcpy);
  const std::vector<ScaledDrawKernel> kernels = ScaledDrawKernels();
  for (ScaledDrawKernel kernel : kernels) {
    const std::string name = ScaledDrawKernelName(kernel);
    for (uint16_t s = 0; s <= 6; ++s)
      Register("Kernel/" + name + "/step:" + std::to_string(s), BestKernel,
               scaled_draw::BlocksOf(kernel), s);
  }
  for (uint16_t s = 0; s <= 6; ++s)
    Register("Reference/full/step:" + std::to_string(s), DrawBox, std::nullopt, DrawScaledReference,
             FullBox(s));
  Register("Reference/stretch2_cycle", Stretch2Cycle, std::nullopt, DrawScaledReference);
  for (ScaledDrawKernel kernel : kernels) {
    const std::string name = std::string("DrawScaled/") + ScaledDrawKernelName(kernel);
    for (uint16_t s = 0; s <= 6; ++s)
      Register(name + "/full/step:" + std::to_string(s), DrawBox, kernel, DrawScaled, FullBox(s));
    for (uint16_t s = 0; s <= 6; ++s)
      Register(name + "/frame/step:" + std::to_string(s), WholeFrame, kernel, FullBox(s));
    Register(name + "/stretch2_cycle", Stretch2Cycle, kernel, DrawScaled);
  }
  const std::string best = std::string("DrawScaled/") + ScaledDrawKernelName(kernels.back());
  for (uint16_t s = 1; s <= 20; ++s)
    Register(best + "/centred/step:" + std::to_string(s), DrawBox, kernels.back(), DrawScaled,
             CentredBox(s));
}

// The step a case name ends with, if any.
std::optional<int> StepOf(const std::string& name) {
  const auto at = name.rfind("step:");
  if (at == std::string::npos) return std::nullopt;
  return std::stoi(name.substr(at + 5));
}

// The console's table, then every case as a multiple of the memcpy and of
// the best kernel at its step.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const std::string name = run.run_name.str();
      const double seconds =
          run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      // Of repeated runs the fastest counts: on a shared machine other
      // work only ever adds time. (The median when only aggregates are
      // reported.)
      if (run.run_type == Run::RT_Aggregate) {
        if (run.aggregate_name == "median") median_[name] = seconds;
      } else {
        auto [it, fresh] = fastest_.try_emplace(name, seconds);
        if (!fresh) it->second = std::min(it->second, seconds);
        rounds_[name].push_back(seconds);
      }
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::map<std::string, double> seconds = median_;
    for (const auto& [name, fastest] : fastest_) seconds[name] = fastest;
    if (!seconds.contains(kMemcpy)) return;
    const double memcpy_time = seconds[kMemcpy];
    // The best kernel at each step.
    std::map<int, double> best;
    for (const auto& [name, time] : seconds) {
      const auto step = StepOf(name);
      if (!name.starts_with("Kernel/") || !step) continue;
      auto [it, fresh] = best.try_emplace(*step, time);
      if (!fresh) it->second = std::min(it->second, time);
    }
    // The best kernel at each step, round by round.
    std::map<int, std::vector<double>> best_rounds;
    for (const auto& [name, times] : rounds_) {
      const auto step = StepOf(name);
      if (!name.starts_with("Kernel/") || !step) continue;
      auto [it, fresh] = best_rounds.try_emplace(*step, times);
      for (size_t i = 0; i < std::min(times.size(), it->second.size()); ++i)
        it->second[i] = std::min(it->second[i], times[i]);
    }
    std::printf("\n%-36s %10s %9s %9s %8s\n", "case", "time (us)", "x_memcpy", "x_best", "target");
    std::vector<std::string> checks;
    for (const std::string& name : CaseOrder()) {
      if (!seconds.contains(name)) continue;
      const double time = seconds[name];
      const auto step = StepOf(name);
      const bool full = name.find("/full/") != std::string::npos || name.starts_with("Kernel/");
      const bool has_best = step && full && best.contains(*step);
      const double to_best = has_best ? time / best[*step] : 0;
      const double to_memcpy = time / memcpy_time;
      std::string target;
      if (name == BestDraw() + "/full/step:" + std::to_string(step.value_or(-1))) {
        target = to_best <= kDrawTarget ? "met" : "MISSED";
        checks.push_back(DrawCheck(name, rounds_[name], best_rounds[*step]));
      }
      if (name.starts_with(BestDraw() + "/frame/"))
        target = to_memcpy <= kFrameTarget ? "met" : "MISSED";
      char best_text[16] = "";
      if (has_best) std::snprintf(best_text, sizeof best_text, "%.2f", to_best);
      std::printf("%-36s %10.2f %9.2f %9s %8s\n", name.c_str(), time * 1e6, to_memcpy, best_text,
                  target.c_str());
    }
    // The draw's check as ratios round by round: a figure whose range
    // holds the target is met or missed by noise alone.
    if (!checks.empty())
      std::printf("\n%-36s %7s %15s %7s %s %.1f\n", "draw / best kernel, by round", "median",
                  "min-max", "rounds", "target", kDrawTarget);
    for (const std::string& line : checks) std::printf("%s\n", line.c_str());
    for (const auto& [name, time] : seconds) {
      if (name.ends_with("/stretch2_cycle"))
        std::printf("%-36s %.0f frames per second, %.2f memcpy per frame\n", name.c_str(),
                    kStretch2Cycle.size() / time, time / kStretch2Cycle.size() / memcpy_time);
    }
  }

 private:
  // One line of the draw's check: the ratio of each round of `draw` to the
  // same round of the best kernel, their median and range, and the
  // verdict of the median ("noise" where the range holds the target).
  static std::string DrawCheck(const std::string& name, const std::vector<double>& draw,
                               const std::vector<double>& best) {
    std::vector<double> ratios;
    for (size_t i = 0; i < std::min(draw.size(), best.size()); ++i)
      if (best[i] > 0) ratios.push_back(draw[i] / best[i]);
    if (ratios.empty()) return name + ": no rounds";
    std::sort(ratios.begin(), ratios.end());
    const size_t n = ratios.size();
    const double median = n % 2 ? ratios[n / 2] : (ratios[n / 2 - 1] + ratios[n / 2]) / 2;
    const bool noise = ratios.front() <= kDrawTarget && ratios.back() > kDrawTarget;
    char line[160];
    std::snprintf(line, sizeof line, "%-36s %7.2f %7.2f-%-7.2f %7zu %s%s", name.c_str(), median,
                  ratios.front(), ratios.back(), n, median <= kDrawTarget ? "met" : "MISSED",
                  noise ? " (within noise)" : "");
    return line;
  }

  static std::string BestDraw() {
    return std::string("DrawScaled/") + ScaledDrawKernelName(ScaledDrawKernels().back());
  }

  std::map<std::string, double> fastest_;
  std::map<std::string, double> median_;
  std::map<std::string, std::vector<double>> rounds_;  // each round's time, in order
};

}  // namespace

int main(int argc, char** argv) {
  // Several rounds taking turns unless told otherwise, so that the draw's
  // check has its noise beside it.
  std::vector<char*> args(argv, argv + argc);
  const auto given = [&](std::string_view flag) {
    return std::any_of(args.begin() + 1, args.end(),
                       [&](const char* arg) { return std::string_view(arg).starts_with(flag); });
  };
  static char rounds[] = "--benchmark_repetitions=5";
  static char interleave[] = "--benchmark_enable_random_interleaving=true";
  static char short_rounds[] = "--benchmark_min_time=0.1";
  if (!given("--benchmark_repetitions")) {
    args.push_back(rounds);
    if (!given("--benchmark_enable_random_interleaving")) args.push_back(interleave);
    if (!given("--benchmark_min_time")) args.push_back(short_rounds);
  }
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  draw_workload::SetUpMachine();
  RegisterAll();
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
