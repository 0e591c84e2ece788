// The terminal's symbols with the cells kept between frames: the kept
// cells' table is bounded and lets the least recently used go, and the
// programs' own frames drawn with it are written as the same bytes as
// without it, every cell as libchafa draws it from the whole frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/terminal/cell_cache.h"
#include "host/terminal/cells.h"
#include "host/terminal/chafa_picture.h"
#include "scaler/features.h"
#include "tests/support/images.h"
#include "tests/support/run_program.h"

namespace {

using namespace host;
using testing_support::TempDir;

// A key of the cache's set `set` (of a table of 2^n sets).
CellKey KeyInSet(uint64_t set, uint64_t n, uint64_t sets) {
  return {set + n * sets, 0x9E3779B97F4A7C15u * (n + 1)};
}

TEST(CellCache, HoldsAtMostItsEntriesAndFindsWhatItKept) {
  CellCache cache(64);
  ASSERT_EQ(cache.capacity(), 64u);
  const size_t bytes = cache.bytes();
  EXPECT_EQ(bytes, 64u * 32);
  std::vector<uint8_t> pixels(CellCache::kCellBytes);
  for (int i = 0; i < 1000; ++i) {
    pixels[static_cast<size_t>(i) % pixels.size()] ^= static_cast<uint8_t>(i * 7 + 1);
    const CellKey key = CellCache::KeyOf(pixels.data());
    const Cell cell{U'\u2584', static_cast<TermColour>(i), static_cast<TermColour>(~i)};
    cache.Keep(key, cell);
    ASSERT_NE(cache.Find(key), nullptr) << "kept " << i;
    EXPECT_EQ(*cache.Find(key), cell);
    EXPECT_LE(cache.size(), cache.capacity());
  }
  EXPECT_EQ(cache.bytes(), bytes);
  cache.Clear();
  EXPECT_EQ(cache.size(), 0u);
}

TEST(CellCache, TheLeastRecentlyUsedOfAFullSetGivesWay) {
  CellCache cache(CellCache::kWays * 4);
  const uint64_t sets = 4;
  for (uint64_t n = 0; n < CellCache::kWays; ++n)
    cache.Keep(KeyInSet(1, n, sets), Cell{U'\u2580', static_cast<TermColour>(n), 0});
  // The first kept is used again; the second is now the oldest.
  ASSERT_NE(cache.Find(KeyInSet(1, 0, sets)), nullptr);
  cache.Keep(KeyInSet(1, CellCache::kWays, sets), Cell{});
  EXPECT_NE(cache.Find(KeyInSet(1, 0, sets)), nullptr);
  EXPECT_EQ(cache.Find(KeyInSet(1, 1, sets)), nullptr);
  for (uint64_t n = 2; n <= CellCache::kWays; ++n)
    EXPECT_NE(cache.Find(KeyInSet(1, n, sets)), nullptr) << n;
  EXPECT_EQ(cache.size(), CellCache::kWays);
  // A key that shares only its first half is another cell.
  CellKey other = KeyInSet(1, 2, sets);
  other.high ^= 1;
  EXPECT_EQ(cache.Find(other), nullptr);
  // Keeping a key again replaces its cell, not another entry.
  cache.Keep(KeyInSet(1, 2, sets), Cell{U'x', 1, 2});
  EXPECT_EQ(cache.Find(KeyInSet(1, 2, sets))->ch, U'x');
  EXPECT_EQ(cache.size(), CellCache::kWays);
}

#if SCALER_HAVE(RECORDERS)
// The programs' frames come from their capture, which needs the recorders.
struct Demo {
  const char* what;
  const char* program;
  const char* keys;
  int cols, rows;
  TermColours colours;
  size_t cached_cells;
  bool holds_a_cycle;  // a frame shown before is found whole
};

class CachedSymbols : public ::testing::TestWithParam<Demo> {};

// Every frame of a run (the fade and a zoom cycle and more, stretch2's
// steps over and over) drawn three ways: with the cells kept, without
// them, and by a picture of its own from that frame alone. The first two
// write the same bytes to the terminal frame after frame, and all three
// give the same cells.
TEST_P(CachedSymbols, WriteTheBytesOfCellsDrawnWithoutThem) {
  const Demo& demo = GetParam();
  TempDir capture;
  const testing_support::RunResult run = testing_support::RunProgram(
      demo.program, {"--video", "headless", "--drive", "C=" SCALER_DOSROOT, "--keys", demo.keys},
      capture / "frames");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  std::string term = "TERM=xterm-256color";
  char* env[] = {term.data(), nullptr};
  ChafaPicture cached(TermGraphics::kSymbols, demo.colours, env, demo.cached_cells);
  ChafaPicture uncached(TermGraphics::kSymbols, demo.colours, env, 0);
  ASSERT_NE(cached.cache(), nullptr);
  ASSERT_EQ(uncached.cache(), nullptr);
  const PicturePlace place{0, 0, demo.cols, demo.rows};
  CellGrid with[2], without[2];
  CellWriter with_writer, without_writer;
  int frames = 0, again = 0;
  std::vector<std::vector<uint8_t>> seen;
  for (const testing_support::FrameRow& row : run.frames) {
    if (row.mode != "13h") continue;
    const testing_support::IndexedPng png =
        testing_support::ReadIndexedPng(capture / "frames" / row.file);
    platform::Screen screen;
    screen.mode = platform::kMode13h;
    std::copy(png.pixels.begin(), png.pixels.end(), screen.pixels.begin());
    for (size_t i = 0; i < 768; ++i) screen.dac[i] = png.palette[i] >> 2;
    SCOPED_TRACE(row.file);
    const int now = frames % 2, before = 1 - now;
    std::vector<uint8_t> picture(screen.pixels.begin(), screen.pixels.end());
    picture.insert(picture.end(), screen.dac.begin(), screen.dac.end());
    const bool shown_before = std::find(seen.begin(), seen.end(), picture) != seen.end();
    if (!shown_before) seen.push_back(std::move(picture));
    const size_t drawn = cached.counts().drawn;
    cached.Symbols(screen, place, with[now]);
    if (shown_before && demo.holds_a_cycle) {
      EXPECT_EQ(cached.counts().drawn, drawn) << "a frame shown before draws nothing";
      ++again;
    }
    uncached.Symbols(screen, place, without[now]);
    std::string with_bytes, without_bytes;
    with_writer.Write(with[now], frames ? &with[before] : nullptr, 0, 0, with_bytes);
    without_writer.Write(without[now], frames ? &without[before] : nullptr, 0, 0, without_bytes);
    const auto differ = std::mismatch(with_bytes.begin(), with_bytes.end(), without_bytes.begin(),
                                      without_bytes.end());
    ASSERT_TRUE(with_bytes == without_bytes)
        << "bytes " << with_bytes.size() << " and " << without_bytes.size()
        << ", the first difference at " << differ.first - with_bytes.begin();
    CellGrid alone;
    ChafaPicture(TermGraphics::kSymbols, demo.colours, env, 0).Symbols(screen, place, alone);
    ASSERT_EQ(alone.cells.size(), with[now].cells.size());
    int differing = 0;
    for (size_t i = 0; i < alone.cells.size(); ++i)
      differing += !(alone.cells[i] == with[now].cells[i]);
    ASSERT_EQ(differing, 0);
    ASSERT_LE(cached.cache()->size(), cached.cache()->capacity());
    ++frames;
  }
  EXPECT_GT(frames, 20);
  EXPECT_GT(again, demo.holds_a_cycle ? 10 : -1);
  // Cells drawn once for the whole frame where they occur more than once.
  EXPECT_GT(cached.counts().copied, 0u);
  if (!demo.holds_a_cycle) {
    EXPECT_EQ(cached.cache()->size(), cached.cache()->capacity());
  }
  EXPECT_EQ(uncached.counts().found + uncached.counts().copied, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Programs, CachedSymbols,
    ::testing::Values(Demo{"Stretch2InTrueColour", "stretch2", "enter +30 space", 100, 40,
                           TermColours::kTrue, CellCache::kDefaultEntries, true},
                      Demo{"Stretch3In256Colours", "stretch3", "enter +70 space +100 space", 80, 30,
                           TermColours::k256, CellCache::kDefaultEntries, true},
                      Demo{"Stretch2InSixteenColoursAndATinyTable", "stretch2", "enter +30 space",
                           64, 25, TermColours::k16, 256, false}),
    [](const ::testing::TestParamInfo<Demo>& p) { return std::string(p.param.what); });

#endif  // SCALER_HAVE(RECORDERS)

}  // namespace
