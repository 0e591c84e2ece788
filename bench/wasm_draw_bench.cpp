// The scaled draw's cost kernel by kernel (not a test), in WebAssembly
// and natively, to set the two side by side: one cycle of stretch2's
// full-screen frames (steps 1 to 6 and back to 2), each step alone, and
// stretch3's twenty centred boxes, drawn with each kernel the build has;
// the fastest of several rounds counts. Built by the web build, run under
// node and as a page (wasm_draw_bench.html), and by the native build:
//   node build-web/tests/web/wasm_draw_bench.js
//   build/bench/wasm_draw_bench
// With --table it prints one line a kernel and case instead ("KERNEL CASE
// MICROSECONDS", the cases cycle, step1 .. step6 and boxes), which
// bench/wasm_draw.sh reads to set the builds side by side.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "bench/draw_workload.h"
#include "demos/scaler.h"

namespace {

using draw_workload::kStretch2Cycle;
constexpr int kRounds = 7;
constexpr int kBatch = 50;
// A round lasts at least this long: a browser's clock counts in steps of
// up to 100 microseconds.
constexpr std::chrono::milliseconds kRoundTime{20};

// Microseconds per draw of `draw()`'s `draws` draws, the fastest round.
template <class F>
double Fastest(F draw, int draws) {
  double best = 1e30;
  for (int round = 0; round < kRounds; ++round) {
    const auto start = std::chrono::steady_clock::now();
    std::chrono::duration<double, std::micro> took{};
    int calls = 0;
    do {
      for (int c = 0; c < kBatch; ++c) draw();
      calls += kBatch;
      took = std::chrono::steady_clock::now() - start;
    } while (took < kRoundTime);
    best = std::min(best, took.count() / (calls * draws));
  }
  return best;
}

struct Figures {
  double cycle = 0;
  double boxes = 0;
  std::array<double, 7> step{};  // by step 1 .. 6
};

void Stretch2Cycle() {
  for (uint16_t s : kStretch2Cycle) DrawScaled(320, 200, s, s, 0, 0);
}

Figures Measure(ScaledDrawKernel kernel) {
  SetScaledDrawKernel(kernel);
  // A round unmeasured first: a wasm engine compiles a function's fast
  // code while the function runs, and uses it from a later call on.
  Fastest(Stretch2Cycle, 1);
  Figures f;
  f.cycle = Fastest(Stretch2Cycle, static_cast<int>(kStretch2Cycle.size()));
  f.boxes = Fastest(
      [] {
        for (uint16_t s = 1; s <= 20; ++s) {
          const draw_workload::Box b = draw_workload::CentredBox(s);
          DrawScaled(b.xscale, b.yscale, b.xstep, b.ystep, b.midx, b.midy);
        }
      },
      20);
  for (uint16_t s = 1; s <= 6; ++s)
    f.step[s] = Fastest([s] { DrawScaled(320, 200, s, s, 0, 0); }, 1);
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  const bool table = argc > 1 && std::strcmp(argv[1], "--table") == 0;
  if (argc > 2 || (argc == 2 && !table)) {
    std::fprintf(stderr, "usage: %s [--table]\n", argv[0]);
    return 64;
  }
  draw_workload::SetUpMachine();

  if (!table) std::printf("%-10s %14s %14s\n", "kernel", "stretch2 us", "stretch3 us");
  double portable_full = 0, portable_boxes = 0;
  for (ScaledDrawKernel kernel : ScaledDrawKernels()) {
    const Figures f = Measure(kernel);
    const char* name = ScaledDrawKernelName(kernel);
    if (table) {
      std::printf("%s cycle %.3f\n%s boxes %.3f\n", name, f.cycle, name, f.boxes);
      for (int s = 1; s <= 6; ++s) std::printf("%s step%d %.3f\n", name, s, f.step[s]);
      continue;
    }
    if (kernel == ScaledDrawKernel::kPortable) {
      portable_full = f.cycle;
      portable_boxes = f.boxes;
    }
    std::printf("%-10s %14.2f %14.2f   %.2fx and %.2fx the portable kernel's speed\n", name,
                f.cycle, f.boxes, portable_full / f.cycle, portable_boxes / f.boxes);
    std::printf("%-10s", "  by step");
    for (int s = 1; s <= 6; ++s) std::printf(" %d: %.2f", s, f.step[s]);
    std::printf("\n");
  }
  return 0;
}
