// `pcxtool info` against what the demos really do with a file: over the
// fuzzer's seed corpus and the sizes at which the loader's rules change, the
// verdict info works from (the real loader on the emulated PC) is compared
// with stretch1 run on the same file, with the tool's own reading of the
// packets, and with what info prints.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/heap.h"
#include "scaler/features.h"
#include "tests/fuzz/pcx_seeds.h"
#include "tests/support/expected_frames.h"
#include "tests/support/images.h"
#include "tests/support/run_program.h"
#include "tools/demo_load.h"
#include "tools/pcx_reader.h"

namespace {

namespace fs = std::filesystem;
using namespace testing_support;

// The heap left for the file copy once the screen buffer and the texture
// (64000 bytes each) are taken.
constexpr size_t kHeapForCopy = platform::Heap::kMaxBytes - 2 * 64000;

struct Sample {
  std::string name;
  std::vector<uint8_t> bytes;
};

std::vector<Sample> Samples(const fs::path& seeds) {
  std::vector<Sample> samples;
  if (pcx_fuzz::MakeSeeds(seeds.c_str()) != 0) return samples;
  for (const auto& entry : fs::directory_iterator(seeds)) {
    const std::string text = ReadFile(entry.path());
    samples.push_back({entry.path().filename().string(), {text.begin(), text.end()}});
  }
  // The edge sizes, of a well-formed picture cut or padded to them.
  std::vector<uint8_t> good = EncodePcx(TestPicture());
  for (size_t size : {size_t{0}, size_t{127}, size_t{128}, size_t{767}, size_t{768}, size_t{769},
                      size_t{897}, kHeapForCopy, kHeapForCopy + 1}) {
    std::vector<uint8_t> bytes = good;
    if (size < bytes.size()) {
      bytes.resize(size);
    } else {
      bytes.insert(bytes.end() - 769, size - bytes.size(), 0);
    }
    samples.push_back({"edge-" + std::to_string(size), bytes});
  }
  std::sort(samples.begin(), samples.end(),
            [](const Sample& a, const Sample& b) { return a.name < b.name; });
  return samples;
}

TEST(PcxInfo, SaysWhatTheDemosDoOverTheSeedsAndTheEdgeSizes) {
  TempDir seeds;
  const std::vector<Sample> samples = Samples(seeds.path() / "seeds");
  ASSERT_GT(samples.size(), 30u);
  for (const Sample& s : samples) {
    SCOPED_TRACE(s.name + " (" + std::to_string(s.bytes.size()) + " bytes)");
    const pcxkit::DemoLoad verdict = pcxkit::LoadAsDemos(s.bytes);

    // The tool's own reading of the packets agrees with the loader.
    const pcxkit::DemoView view = pcxkit::ViewAsDemos(s.bytes);
    if (verdict.exit_code != 203) {
      EXPECT_EQ(view.decoded, verdict.written);
      EXPECT_TRUE(std::equal(view.surface.begin(), view.surface.end(), verdict.surface.begin()));
    }
    const int expected_exit = s.bytes.size() > kHeapForCopy ? 203 : s.bytes.size() < 768 ? 100 : 0;
    EXPECT_EQ(verdict.exit_code, expected_exit);

    TempDir drive, capture;
#if SCALER_HAVE(RECORDERS)
    // stretch1 on the same file.
    WriteBytes(drive.path() / "zips" / "gen3.pcx", s.bytes);
    const RunResult run =
        RunProgram("stretch1",
                   {"--video", "headless", "--drive", "C=" + drive.path().string(), "--keys",
                    "enter enter enter enter enter"},
                   capture.path() / "f");
    ASSERT_EQ(run.exit_code, verdict.exit_code) << run.out << run.err;
    if (verdict.exit_code == 0) {
      ASSERT_GE(run.frames.size(), 2u);
      const IndexedPng shown = ReadIndexedPng(run.capture / run.frames[1].file);
      std::array<uint8_t, 768> dac;
      std::copy(verdict.dac.begin(), verdict.dac.end(), dac.begin());
      EXPECT_EQ(shown.palette, Shown(dac));
      Picture loaded;
      loaded.pixels = verdict.surface;
      std::vector<uint8_t> screen(64000, 0);
      ModelDraw(screen, loaded, 320, 200, 1, 1, 0, 0);
      EXPECT_TRUE(shown.pixels == screen);
    }

#endif

    // What info prints.
    WriteBytes(drive.path() / "info.pcx", s.bytes);
    const testing_support::RunResult info =
        testing_support::RunCommand({PCXTOOL, "info", (drive.path() / "info.pcx").string()});
    ASSERT_EQ(info.exit_code, 0) << info.err;
    const auto says = [&](const std::string& text) {
      return info.out.find(text) != std::string::npos;
    };
    EXPECT_EQ(says("run-time error 203"), verdict.exit_code == 203) << info.out;
    EXPECT_EQ(says("run-time error 100"), verdict.exit_code == 100) << info.out;
    if (verdict.exit_code == 0) {
      EXPECT_TRUE(says("rows decoded: " + std::to_string(verdict.written / 320) + " of 200 (" +
                       std::to_string(verdict.written) + " of 64000 bytes)"))
          << info.out;
      const std::string entry0 = "palette entry 0: red " + std::to_string(verdict.dac[0]) +
                                 ", green " + std::to_string(verdict.dac[1]) + ", blue " +
                                 std::to_string(verdict.dac[2]);
      EXPECT_EQ(says(entry0), verdict.written < 64000) << info.out;
    }
    EXPECT_FALSE(says("black")) << info.out;
  }
}

}  // namespace
