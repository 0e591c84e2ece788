// The pictures shipped under dosroot/C are the ones make_pictures makes, and are what
// the demos need: well-formed, small enough, with a border and colours of 192 and up.
#include "tools/pictures.h"

#include <gtest/gtest.h>

#include <set>

#include "tests/support/images.h"
#include "tests/support/run_program.h"
#include "tools/convert/pcx_writer.h"
#include "tools/pcx_reader.h"

namespace {

namespace fs = std::filesystem;

TEST(Pictures, ShippedFilesAreTheOnesMadeFromCode) {
  testing_support::TempDir dir;
  const auto r = testing_support::RunCommand({MAKE_PICTURES, dir.path().string()});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  for (const pcxkit::PictureSlot& slot : pcxkit::PictureSlots()) {
    const fs::path made = dir.path() / slot.folder / slot.file;
    const fs::path shipped = fs::path(SHIPPED_DOSROOT) / slot.folder / slot.file;
    ASSERT_TRUE(fs::exists(shipped)) << shipped;  // every program's picture ships
    if (!slot.make) continue;
    EXPECT_TRUE(testing_support::ReadBytes(made) == testing_support::ReadBytes(shipped))
        << shipped << " differs from what make_pictures makes; regenerate it with\n  make_pictures "
        << fs::path(SHIPPED_DOSROOT).string();
  }
}

TEST(Pictures, AreWhatTheDemosNeed) {
  std::set<std::vector<uint8_t>> palettes;
  for (const pcxkit::PictureSlot& slot : pcxkit::PictureSlots()) {
    SCOPED_TRACE(slot.file);
    if (!slot.make) continue;
    const pcxkit::IndexedImage image = slot.make();
    const auto file = pcxkit::EncodePcx(image);
    EXPECT_LE(file.size(), pcxkit::kMaxFileSize);
    palettes.emplace(image.palette.begin(), image.palette.end());

    // A one-pixel frame of one bright colour, unlike the pixels just inside it.
    const int border = image.at(0, 0);
    int inside_same = 0;
    for (int x = 0; x < pcxkit::kWidth; ++x) {
      ASSERT_EQ(image.at(x, 0), border);
      ASSERT_EQ(image.at(x, pcxkit::kHeight - 1), border);
      inside_same += (image.at(x, 1) == border) + (image.at(x, pcxkit::kHeight - 2) == border);
    }
    for (int y = 0; y < pcxkit::kHeight; ++y) {
      ASSERT_EQ(image.at(0, y), border);
      ASSERT_EQ(image.at(pcxkit::kWidth - 1, y), border);
      inside_same += (image.at(1, y) == border) + (image.at(pcxkit::kWidth - 2, y) == border);
    }
    EXPECT_LT(inside_same, 40);
    const auto* rgb = &image.palette[3 * border];
    EXPECT_GE(std::max({rgb[0], rgb[1], rgb[2]}) >> 2, 60) << "border colour is not bright";

    // Runs of colours 192 and above, so that the demos' run decoding is exercised.
    int high_runs = 0, high_lone = 0;
    for (size_t i = pcxkit::kHeaderSize; i + 1 < file.size() - 769; ++i) {
      if (file[i] >= 0xC0) {
        if (file[i + 1] >= 192) ++((file[i] & 0x3F) > 1 ? high_runs : high_lone);
        ++i;
      }
    }
    EXPECT_GT(high_runs, 100);
    EXPECT_GT(high_lone, 100);
  }
  EXPECT_EQ(palettes.size(), pcxkit::PictureSlots().size()) << "the pictures share a palette";
}

}  // namespace
