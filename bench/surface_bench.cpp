// The ways a program can fill a 320 x 200 surface, for the authors' page:
// PutPixel for every pixel (offset through YTable, the 16-bit wrap, the
// row and range checks, one counted write each), a row at a time through
// the memory's Span (one pointer per row, plain stores), and the whole
// surface at once (one Span, one memset); beside them Flip, the copy of a
// frame to the screen. Each case writes the same pattern of colours.
//   surface_bench --benchmark_repetitions=5
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

#include "MCGA/MCGA.h"
#include "platform/machine.h"
#include "platform/memory.h"

namespace {

uint8_t Colour(int x, int y) {
  return static_cast<uint8_t>(x + 3 * y);
}

void SetUp() {
  platform::ResetMachine();
  MCGA_ZeroGlobals();
  MCGA_StartUp();
  Gmode();
}

void PutPixelEveryPixel(benchmark::State& state) {
  SetUp();
  for (auto _ : state) {
    for (int16_t y = 0; y <= 199; ++y)
      for (int16_t x = 0; x <= 319; ++x) PutPixel(x, y, Colour(x, y), VirAddr);
    benchmark::ClobberMemory();
  }
}

void SpanEveryRow(benchmark::State& state) {
  SetUp();
  for (auto _ : state) {
    for (int y = 0; y <= 199; ++y) {
      uint8_t* row = platform::TheMemory().Span(VirAddr, YTable[y], 320);
      for (int x = 0; x <= 319; ++x) row[x] = Colour(x, y);
    }
    benchmark::ClobberMemory();
  }
}

void SpanFill(benchmark::State& state) {
  SetUp();
  uint8_t colour = 0;
  for (auto _ : state) {
    std::memset(platform::TheMemory().Span(VirAddr, 0, 64000), ++colour, 64000);
    benchmark::ClobberMemory();
  }
}

void FlipFrame(benchmark::State& state) {
  SetUp();
  for (auto _ : state) {
    Flip();
    benchmark::ClobberMemory();
  }
}

BENCHMARK(PutPixelEveryPixel)->Unit(benchmark::kMicrosecond);
BENCHMARK(SpanEveryRow)->Unit(benchmark::kMicrosecond);
BENCHMARK(SpanFill)->Unit(benchmark::kMicrosecond);
BENCHMARK(FlipFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
