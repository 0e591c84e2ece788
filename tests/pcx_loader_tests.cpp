// The PCX loader: run-length decoding into the surface and nowhere else,
// the palette cut to six bits, and the endings for files it cannot use.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <filesystem>

#include "MCGA/MCGA.h"
#include "platform/heap.h"
#include "tests/machine_fixture.h"
#include "tests/support/images.h"
#include "tests/support/run_program.h"

namespace {

namespace fs = std::filesystem;
using testing_support::EncodePcx;
using testing_support::MakePicture;
using Bytes = std::vector<uint8_t>;

constexpr uint8_t kUntouched = 0xEE;  // the surface before a load
constexpr char kPath[] = "C:\\Pics\\Test.pcx";

std::array<uint8_t, 3> PaletteEntry(int n) {
  return {static_cast<uint8_t>(n), static_cast<uint8_t>(255 - n), static_cast<uint8_t>(n * 37 + 5)};
}

Bytes Palette() {
  Bytes p;
  for (int n = 0; n < 256; ++n)
    for (uint8_t v : PaletteEntry(n)) p.push_back(v);
  return p;
}

// A header, `data`, optionally the marker 12, and `palette`.
Bytes RawPcx(const Bytes& data, bool marker = true, const Bytes& palette = Palette()) {
  Bytes file = EncodePcx(MakePicture(
      1, 1, [](int, int) { return 0; }, PaletteEntry));
  file.resize(128);
  file.insert(file.end(), data.begin(), data.end());
  if (marker) file.push_back(12);
  file.insert(file.end(), palette.begin(), palette.end());
  return file;
}

testing_support::Picture Picture(int width, int height) {
  // Runs of seven, and values of 192 and above among them.
  return MakePicture(
      width, height, [](int x, int y) { return static_cast<uint8_t>((x / 7) * 13 + y * 3); },
      PaletteEntry);
}

class PcxLoaderTest : public testing::Test {
 protected:
  void SetUp() override { Start(platform::Heap::kMaxBytes); }

  void Start(uint32_t heap) {
    platform::MachineConfig config;
    config.drives['C'] = drive_.path();
    config.heap_bytes = heap;
    unit::FreshMachine(host_, config);
    for (int i = 0; i <= 768; ++i) Colors[i] = static_cast<uint8_t>(i % 7);
    Gmode();
    std::memset(Surface(), kUntouched, 64000);
  }

  // Writes `file` as the picture and loads it into the frame buffer.
  std::optional<int> Load(const Bytes& file) {
    testing_support::WriteBytes(drive_.path() / "pics/test.pcx", file);
    return LoadWritten(file.size());
  }
  std::optional<int> LoadWritten(size_t size) {
    host_.lines.clear();
    // Where the file copy goes: the first free block that fits.
    copy_ = {0, 0};
    if (auto at = platform::TheHeap().Allocate(static_cast<uint32_t>(size))) {
      platform::TheHeap().Release(*at, static_cast<uint32_t>(size));
      copy_ = {*at, *at + static_cast<uint32_t>(size)};
    }
    before_ = unit::MemorySnapshot();
    free_before_ = platform::TheHeap().MemAvail();
    return unit::ExitCode([] { LoadPcx(kPath, VirAddr); });
  }

  static uint8_t* Surface() { return platform::TheMemory().Ptr(VirAddr, 0); }
  static Bytes SurfaceBytes() { return {Surface(), Surface() + 64000}; }
  static Bytes Expected(Bytes decoded) {
    decoded.resize(std::min<size_t>(decoded.size(), 64000));
    decoded.resize(64000, kUntouched);
    return decoded;
  }

  // Nothing but the surface and the file copy changed, and the copy holds
  // the file as it was read.
  void ExpectOnlySurfaceAndCopyWritten(const Bytes& file) {
    const uint32_t surface = unit::Linear(VirAddr);
    EXPECT_EQ(unit::ChangedOutside(before_, {{surface, surface + 64000}, copy_}), std::nullopt);
    ASSERT_EQ(copy_.end - copy_.begin, file.size());
    EXPECT_EQ(std::memcmp(platform::TheMemory().LinearPtr(copy_.begin), file.data(), file.size()),
              0);
  }

  // Colors holds the file's last 768 bytes cut to six bits, and so do the
  // palette registers.
  static void ExpectPaletteOf(const Bytes& file) {
    const auto& dac = platform::TheMachine().dac.components();
    for (int i = 0; i < 768; ++i) {
      ASSERT_EQ(Colors[i], file[file.size() - 768 + i] >> 2) << i;
      ASSERT_EQ(dac[i], Colors[i]) << i;
    }
    EXPECT_EQ(Colors[768], 768 % 7);  // not used
  }

  void ExpectLoaded(const Bytes& file, const Bytes& decoded) {
    EXPECT_EQ(SurfaceBytes(), Expected(decoded));
    ExpectOnlySurfaceAndCopyWritten(file);
    ExpectPaletteOf(file);
    EXPECT_EQ(platform::TheHeap().MemAvail(), free_before_);  // the copy released
    EXPECT_EQ(platform::TheMachine().files.open_count(), 0);
    EXPECT_TRUE(host_.lines.empty());
  }

  testing_support::TempDir drive_;
  unit::RecordingHost host_;
  unit::Range copy_{0, 0};
  std::vector<uint8_t> before_;
  uint32_t free_before_ = 0;
};

TEST_F(PcxLoaderTest, AWellFormedPictureFillsTheSurfaceExactly) {
  const auto picture = Picture(320, 200);
  const Bytes file = EncodePcx(picture);
  EXPECT_EQ(Load(file), std::nullopt);
  ExpectLoaded(file, picture.pixels);
  // Pixel (x, y) at 320 y + x; the marker 12 was not decoded.
  EXPECT_EQ(Surface()[320 * 150 + 100], picture.pixels[150 * 320 + 100]);
}

TEST_F(PcxLoaderTest, Packets) {
  struct Case {
    const char* what;
    Bytes data;
    bool marker;
    Bytes decoded;  // the marker 12, when there is one, decoded last
  };
  const Bytes palette = Palette();
  Bytes zeros(63, 0);
  zeros.push_back(12);
  const Case cases[] = {
      {"a count of 0 takes the byte after it", {192, 77, 5}, true, {5, 12}},
      {"193 200 is one pixel of 200", {193, 200}, true, {200, 12}},
      {"255 0 is 63 zeros", {255, 0}, true, zeros},
      {"a byte up to 191 is one pixel", {191, 0, 1, 128}, true, {191, 0, 1, 128, 12}},
      {"a count of 0 before the palette takes the marker", {7, 192}, true, {7}},
      {"a run at the marker's place takes a palette byte",
       {7, 0xC3},
       false,
       {7, palette[0], palette[0], palette[0]}},
      {"nothing but the marker", {}, true, {12}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Start(platform::Heap::kMaxBytes);
    const Bytes file = RawPcx(c.data, c.marker);
    EXPECT_EQ(Load(file), std::nullopt);
    ExpectLoaded(file, c.decoded);
  }
}

TEST_F(PcxLoaderTest, ASmallerPictureFillsFromTheStartAndItsMarkerFollows) {
  const auto picture = Picture(320, 100);
  const Bytes file = EncodePcx(picture);
  EXPECT_EQ(Load(file), std::nullopt);
  Bytes decoded = picture.pixels;
  decoded.push_back(12);
  ExpectLoaded(file, decoded);
}

TEST_F(PcxLoaderTest, DataPastTheSurfaceIsDropped) {
  struct Case {
    const char* what;
    Bytes file;
    Bytes decoded;
  };
  std::vector<Case> cases;
  {
    const auto picture = Picture(320, 210);
    cases.push_back({"a taller picture", EncodePcx(picture), picture.pixels});
  }
  {
    // 63999 pixels in runs, then a run of 63 that crosses the end.
    Bytes data, decoded;
    for (int i = 0; i < 1015; ++i) data.insert(data.end(), {0xFF, static_cast<uint8_t>(i)});
    data.insert(data.end(), {192 + 54, 3, 0xFF, 9, 5, 6, 0xFF, 7});
    for (int i = 0; i < 1015; ++i) decoded.insert(decoded.end(), 63, static_cast<uint8_t>(i));
    decoded.insert(decoded.end(), 54, 3);
    decoded.push_back(9);
    cases.push_back({"a run across the end", RawPcx(data), decoded});
  }
  {
    const auto picture = MakePicture(
        640, 120, [](int x, int y) { return static_cast<uint8_t>(x * 3 + y); }, PaletteEntry);
    cases.push_back({"a picture 640 wide: each line two rows", EncodePcx(picture), picture.pixels});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Start(platform::Heap::kMaxBytes);
    EXPECT_EQ(Load(c.file), std::nullopt);
    ExpectLoaded(c.file, c.decoded);
  }
}

TEST_F(PcxLoaderTest, PaletteBytesKeepTheirTopSixBits) {
  struct Case {
    Bytes head;  // the first palette bytes
    Bytes colors;
  };
  const Case cases[] = {
      {{255, 252, 251, 4, 3}, {63, 63, 62, 1, 0}},
      {{0, 1, 2, 3, 4, 63, 64, 128, 191, 192}, {0, 0, 0, 0, 1, 15, 16, 32, 47, 48}},
  };
  for (const Case& c : cases) {
    Start(platform::Heap::kMaxBytes);
    Bytes palette = Palette();
    std::copy(c.head.begin(), c.head.end(), palette.begin());
    EXPECT_EQ(Load(RawPcx({1, 2}, true, palette)), std::nullopt);
    for (size_t i = 0; i < c.colors.size(); ++i)
      EXPECT_EQ(Colors[static_cast<int>(i)], c.colors[i]) << i;
  }
  // A palette stored with six bits comes out as 0 to 15.
  Start(platform::Heap::kMaxBytes);
  Bytes six_bits(768);
  for (int i = 0; i < 768; ++i) six_bits[i] = static_cast<uint8_t>(i % 64);
  const Bytes file = RawPcx({1, 2}, true, six_bits);
  EXPECT_EQ(Load(file), std::nullopt);
  ExpectLoaded(file, {1, 2, 12});
  EXPECT_EQ(*std::max_element(&Colors[0], &Colors[0] + 768), 15);
}

TEST_F(PcxLoaderTest, FilesUpTo896BytesDecodeNothing) {
  for (size_t size : {768, 769, 800, 896, 897}) {
    SCOPED_TRACE(size);
    Start(platform::Heap::kMaxBytes);
    Bytes file(size, 0xC5);  // runs of 5 wherever a packet would start
    const Bytes palette = Palette();
    std::copy(palette.begin(), palette.end(), file.end() - 768);
    EXPECT_EQ(Load(file), std::nullopt);
    // Only 897 bytes have a packet: at offset 128, its value the first
    // palette byte.
    ExpectLoaded(file, size == 897 ? Bytes(5, palette[0]) : Bytes{});
  }
}

TEST_F(PcxLoaderTest, AFileShorterThanItsPaletteIsRunTimeError100) {
  for (size_t size : {0, 1, 128, 767}) {
    SCOPED_TRACE(size);
    Start(platform::Heap::kMaxBytes);
    const Bytes file(size, 0xC5);
    EXPECT_EQ(Load(file), 100);
    ASSERT_EQ(host_.lines.size(), 1u);
    EXPECT_TRUE(unit::IsRunErrorLine(host_.lines[0], 100)) << host_.lines[0];
    EXPECT_EQ(platform::TheMachine().vga.mode, platform::kMode13h);
    EXPECT_EQ(SurfaceBytes(), Expected({}));
    for (int i = 0; i <= 768; ++i) ASSERT_EQ(Colors[i], i % 7) << i;
  }
}

TEST_F(PcxLoaderTest, APictureThatCannotBeOpenedSaysPcxNotFound) {
  struct Case {
    const char* what;
    void (*make)(const fs::path& picture);  // the picture's host path
  };
  std::vector<Case> cases = {
      {"a missing file", [](const fs::path& p) { fs::create_directories(p.parent_path()); }},
      {"a missing folder", [](const fs::path&) {}},
      {"a folder", [](const fs::path& p) { fs::create_directories(p); }},
  };
  // Root reads any file, so an unreadable one needs another user.
  if (geteuid() != 0)
    cases.push_back({"an unreadable file", [](const fs::path& p) {
                       testing_support::WriteBytes(p, RawPcx({1}));
                       chmod(p.c_str(), 0);
                     }});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(drive_.path() / "pics");
    Start(platform::Heap::kMaxBytes);
    c.make(drive_.path() / "pics/test.pcx");
    EXPECT_EQ(LoadWritten(0), 0);
    EXPECT_EQ(platform::TheMachine().vga.mode, platform::kMode3);
    EXPECT_EQ(host_.lines, std::vector<std::string>{"PCX Not Found"});
    EXPECT_EQ(unit::TextRow(0), "PCX Not Found");
    for (int i = 0; i <= 768; ++i) ASSERT_EQ(Colors[i], i % 7) << i;
    EXPECT_EQ(platform::TheHeap().MemAvail(), platform::Heap::kMaxBytes);  // buffer released
  }
}

TEST_F(PcxLoaderTest, AFileLongerThanOneBufferIsReadWhole) {
  // A picture of single bytes, then more data, the marker and the palette.
  const auto picture = MakePicture(
      320, 200, [](int x, int y) { return static_cast<uint8_t>((x + 2 * y) % 192); }, PaletteEntry);
  for (size_t size : {65535, 65536, 70000}) {
    SCOPED_TRACE(size);
    Start(platform::Heap::kMaxBytes);
    Bytes data = picture.pixels;
    data.resize(size - 128 - 769, 0x2A);
    Bytes palette = Palette();
    palette[767] = static_cast<uint8_t>(size);
    const Bytes file = RawPcx(data, true, palette);
    ASSERT_EQ(file.size(), size);
    EXPECT_EQ(Load(file), std::nullopt);
    ExpectLoaded(file, picture.pixels);
  }
}

TEST_F(PcxLoaderTest, NoRoomForTheFileCopyIsRunTimeError203) {
  Start(64000 + 1024);
  EXPECT_EQ(Load(RawPcx(Bytes(200, 1))), 203);
  ASSERT_EQ(host_.lines.size(), 1u);
  EXPECT_TRUE(unit::IsRunErrorLine(host_.lines[0], 203)) << host_.lines[0];
  EXPECT_EQ(platform::TheMachine().vga.mode, platform::kMode13h);
  EXPECT_EQ(SurfaceBytes(), Expected({}));
}

TEST_F(PcxLoaderTest, DecodePcxAndLoadPalAlone) {
  // DecodePCX writes the surface it is given: here the screen.
  const Bytes file = RawPcx({0xC3, 4, 9});
  std::memcpy(platform::TheMemory().Ptr(0x1000, 0), file.data(), file.size());
  DecodePCX(VGA, pbuffer{0x1000, 0}, static_cast<int32_t>(file.size()));
  const uint8_t* screen = platform::TheMemory().Ptr(VGA, 0);
  EXPECT_EQ(Bytes(screen, screen + 6), (Bytes{4, 4, 4, 9, 12, 0}));

  // LoadPal fills the table it is given, but programs the registers from
  // Colors.
  testing_support::WriteBytes(drive_.path() / "pics/test.pcx", file);
  PCXPAL other{};
  LoadPal(kPath, other);
  for (int i = 0; i < 768; ++i) {
    ASSERT_EQ(other[i], file[file.size() - 768 + i] >> 2) << i;
    ASSERT_EQ(platform::TheMachine().dac.components()[i], i % 7) << i;
  }
}

}  // namespace
