// DOS paths looked up under a host folder, the result codes of an open, and
// the language's file calls with their run-time errors.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "platform/dos_files.h"
#include "tests/machine_fixture.h"
#include "tests/support/images.h"
#include "tests/support/run_program.h"

namespace {

namespace fs = std::filesystem;
using platform::DosFiles;
using unit::ExitCode;

class DosFilesTest : public testing::Test {
 protected:
  void SetUp() override {
    Write("Zips/Gen3.PCX", "gen3");
    Write("Zips/two.bin", "01234567");
    Write("Case/abc.txt", "lower");
    Write("Case/ABC.TXT", "upper");
    Write("top.bin", "top");
    fs::create_directories(drive_.path() / "empty/inner");
    platform::MachineConfig config;
    config.drives['C'] = drive_.path();
    unit::FreshMachine(host_, config);
  }

  void Write(const std::string& path, const std::string& text) {
    testing_support::WriteBytes(drive_.path() / path, {text.begin(), text.end()});
  }
  static DosFiles& Files() { return platform::TheMachine().files; }

  // The contents of the file a DOS path names, or its result code.
  std::string Contents(std::string_view dos_path) {
    fs::path host;
    if (uint16_t result = Files().Resolve(dos_path, host)) return "error " + std::to_string(result);
    return testing_support::ReadFile(host);
  }

  testing_support::TempDir drive_;
  unit::RecordingHost host_;
};

TEST_F(DosFilesTest, PathsAreLookedUpUnderTheDrivesFolder) {
  struct Case {
    std::string path;
    const char* outcome;  // the file's contents or "error N"
  };
  const Case cases[] = {
      {"C:\\zips\\gen3.pcx", "gen3"},
      {"C:\\ZIPS\\GEN3.PCX", "gen3"},
      {"c:\\Zips\\Gen3.PCX", "gen3"},
      {"C:/zips/gen3.pcx", "gen3"},
      {"C:\\zips/gen3.pcx", "gen3"},
      {"zips\\gen3.pcx", "gen3"},
      {"\\zips\\gen3.pcx", "gen3"},
      {"C:zips\\gen3.pcx", "gen3"},
      {"C:\\case\\abc.txt", "lower"},  // an exact match wins
      {"C:\\case\\ABC.TXT", "upper"},
      {"C:\\zips\\..\\top.bin", "top"},
      {"C:\\zips\\.\\two.bin", "01234567"},
      {"C:\\zips\\nothing.pcx", "error 2"},
      {"C:\\nowhere\\gen3.pcx", "error 3"},
      {"C:\\empty\\inner\\nothing\\x", "error 3"},
      {"C:\\top.bin\\x", "error 3"},  // a file as a folder
      {"C:\\zips", "error 5"},        // a folder as a file
      {"C:\\empty\\INNER", "error 5"},
      {"C:\\..\\x", "error 3"},  // never above the root
      {"C:\\zips\\..\\..\\x", "error 3"},
      {"..\\" + std::string(drive_.path().filename()) + "\\top.bin", "error 3"},
      {"D:\\zips\\gen3.pcx", "error 3"},  // a drive that is not mapped
  };
  for (const Case& c : cases) EXPECT_EQ(Contents(c.path), c.outcome) << c.path;
}

TEST_F(DosFilesTest, AnOpenReportsItsOutcome) {
  int handle = -1;
  EXPECT_EQ(Files().Open("C:\\zips\\gen3.pcx", handle), 0);
  EXPECT_EQ(Files().Close(handle), 0);
  EXPECT_EQ(Files().Open("C:\\zips\\nothing", handle), 2);
  EXPECT_EQ(Files().Open("C:\\nowhere\\x", handle), 3);
  EXPECT_EQ(Files().Open("C:\\zips", handle), 5);
  EXPECT_EQ(Files().open_count(), 0);

  // Root reads any file, so an unreadable one needs another user.
  if (geteuid() != 0) {
    ASSERT_EQ(chmod((drive_.path() / "top.bin").c_str(), 0), 0);
    EXPECT_EQ(Files().Open("C:\\top.bin", handle), 5);
  }
}

// Only regular files open; the others are files this DOS does not have, and
// asking for one never waits (a FIFO without a writer would block a plain
// open for good).
TEST_F(DosFilesTest, OnlyRegularFilesOpenAndNothingWaits) {
  ASSERT_EQ(::mkfifo((drive_.path() / "fifo.pcx").c_str(), 0600), 0);
  fs::create_symlink("/dev/null", drive_.path() / "null.pcx");
  fs::create_symlink("fifo.pcx", drive_.path() / "tofifo.pcx");
  fs::create_symlink("top.bin", drive_.path() / "totop.bin");
  fs::create_symlink("empty", drive_.path() / "tofolder");
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socket_path = (drive_.path() / "sock.pcx").string();
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  std::copy(socket_path.begin(), socket_path.end(), address.sun_path);
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

  struct Case {
    const char* path;
    uint16_t result;
  };
  const Case cases[] = {
      {"C:\\fifo.pcx", 2}, {"C:\\tofifo.pcx", 2}, {"C:\\null.pcx", 2},  {"C:\\sock.pcx", 2},
      {"C:\\empty", 5},    {"C:\\tofolder", 5},   {"C:\\totop.bin", 0},
  };
  // A blocked open ends the test by SIGALRM instead of hanging it.
  ::alarm(30);
  for (const Case& c : cases) {
    int handle = -1;
    EXPECT_EQ(Files().Open(c.path, handle), c.result) << c.path;
    if (c.result == 0) {
      char block[3];
      uint32_t done = 0;
      EXPECT_EQ(Files().Read(handle, block, 3, done), 0);
      EXPECT_EQ(std::string(block, done), "top");
      EXPECT_EQ(Files().Close(handle), 0);
    }
  }
  // The program's view: a FIFO picture is a picture that is not there.
  platform::File picture;
  platform::Assign(picture, "C:\\fifo.pcx");
  EXPECT_EQ(platform::TryReset(picture, 1), 2);
  EXPECT_EQ(ExitCode([&] { platform::Reset(picture, 1); }), 2);
  ::alarm(0);
  EXPECT_EQ(Files().open_count(), 0);
  ::close(sock);
}

// A program given a FIFO as its picture says the picture is not there, at
// once, as it does for a missing one.
TEST(DosFilesProgram, AFifoPictureIsNotFound) {
  testing_support::TempDir drive;
  fs::create_directories(drive / "zips");
  ASSERT_EQ(::mkfifo((drive / "zips" / "gen3.pcx").c_str(), 0600), 0);
  const testing_support::RunResult run = testing_support::RunCommand(
      {"/usr/bin/timeout", "-k", "5", "30", std::string(SCALER_BIN_DIR) + "/stretch1", "--video",
       "headless", "--drive", "C=" + drive.path().string(), "--keys", "enter"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_TRUE(run.out.ends_with("\nPCX Not Found\n")) << run.out;
}

// A drive of two folders, the user's over the shipped one, file by file;
// and files given other contents, as a picture named on the command line.
TEST(DosFilesLayers, TheFirstFolderThatHoldsAFileWins) {
  testing_support::TempDir user, shipped, elsewhere;
  const auto write = [](const fs::path& path, const std::string& text) {
    testing_support::WriteBytes(path, {text.begin(), text.end()});
  };
  write(user / "zips/gen3.pcx", "user's gen3");
  write(shipped / "ZIPS/GEN3.PCX", "shipped gen3");
  write(shipped / "windows/s_dragon.pcx", "shipped dragon");
  write(user / "mine/only.txt", "user's only");
  fs::create_directories(shipped / "qwork");
  fs::create_directories(user / "windows/folder.pcx");
  write(shipped / "windows/folder.pcx", "shipped: a folder is not a file");
  // Only a regular file hides one: a FIFO or a device in the user's drive
  // does not.
  write(shipped / "zips/fifo.pcx", "shipped: a FIFO is not a file");
  ASSERT_EQ(::mkfifo((user / "zips/fifo.pcx").c_str(), 0600), 0);
  write(shipped / "zips/device.pcx", "shipped: a device is not a file");
  fs::create_symlink("/dev/zero", user / "zips/device.pcx");
  write(elsewhere / "picture.pcx", "from the command line");
  platform::MachineConfig config;
  config.drives['C'] = std::vector<fs::path>{user.path(), shipped.path()};
  unit::RecordingHost host;
  unit::FreshMachine(host, config);
  DosFiles& files = platform::TheMachine().files;
  files.ReplaceFile("c:/QWORK/vornix1.pcx", elsewhere / "picture.pcx");
  files.ReplaceFile("C:\\qwork\\memory.pcx", std::vector<uint8_t>{'i', 'n', ' ', 'R', 'A', 'M'});
  files.ReplaceFile("C:\\qwork\\empty.pcx", std::vector<uint8_t>{});

  const struct {
    const char* path;
    const char* outcome;  // the contents read, or "error N"
  } cases[] = {
      {"C:\\zips\\gen3.pcx", "user's gen3"},  // hides the shipped one
      {"C:\\windows\\s_dragon.pcx", "shipped dragon"},
      {"C:\\mine\\only.txt", "user's only"},
      {"C:\\windows\\folder.pcx", "shipped: a folder is not a file"},
      {"C:\\zips\\fifo.pcx", "shipped: a FIFO is not a file"},
      {"C:\\zips\\device.pcx", "shipped: a device is not a file"},
      {"C:\\qwork\\none.pcx", "error 2"},  // the folder is there, in one of them
      {"C:\\zips", "error 5"},
      {"C:\\nowhere\\x.pcx", "error 3"},
      {"C:\\qwork\\vornix1.pcx", "from the command line"},
      {"C:\\QWORK\\MEMORY.PCX", "in RAM"},
      {"C:\\qwork\\empty.pcx", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    int handle = -1;
    const uint16_t result = files.Open(c.path, handle);
    if (result != 0) {
      EXPECT_EQ("error " + std::to_string(result), c.outcome);
      ASSERT_TRUE(files.last_failed_open());
      EXPECT_EQ(files.last_failed_open()->dos_path, c.path);
      continue;
    }
    int32_t size = -1;
    ASSERT_EQ(files.Size(handle, size), 0);
    std::string text(static_cast<size_t>(size), '\0');
    uint32_t done = 0;
    ASSERT_EQ(files.Read(handle, text.data(), static_cast<uint32_t>(size), done), 0);
    EXPECT_EQ(done, static_cast<uint32_t>(size));
    EXPECT_EQ(text, c.outcome);
    files.Close(handle);
  }
  // Where a missing file was looked for: in each folder, as found so far.
  EXPECT_EQ(files.Candidates("C:\\QWORK\\None.pcx"),
            (std::vector<fs::path>{user / "QWORK/None.pcx", shipped / "qwork/None.pcx"}));
}

TEST_F(DosFilesTest, FifteenHandlesAndNoMore) {
  std::vector<int> handles;
  for (int i = 0; i < DosFiles::kHandles; ++i) {
    int handle = -1;
    ASSERT_EQ(Files().Open("C:\\zips\\two.bin", handle), 0) << i;
    handles.push_back(handle);
  }
  int handle = -1;
  EXPECT_EQ(Files().Open("C:\\zips\\two.bin", handle), 4);
  EXPECT_EQ(Files().Close(handles[7]), 0);
  EXPECT_EQ(Files().Open("C:\\zips\\two.bin", handle), 0);
  EXPECT_EQ(handle, handles[7]);
}

TEST_F(DosFilesTest, TheLanguagesFileCalls) {
  platform::File f;
  platform::Assign(f, "C:\\zips\\two.bin");
  ASSERT_EQ(platform::TryReset(f, 1), 0);
  EXPECT_EQ(platform::FileSize(f), 8);
  char block[8];
  platform::BlockRead(f, block, 8);
  EXPECT_EQ(std::string(block, 8), "01234567");
  uint8_t byte = 0;
  for (int32_t position : {7, 0, 3}) {
    platform::Seek(f, position);
    platform::Read(f, byte);
    EXPECT_EQ(byte, '0' + position);
  }
  platform::Close(f);
  EXPECT_EQ(platform::TheMachine().files.open_count(), 0);

  // Reset ends the program where TryReset reports.
  platform::File missing;
  platform::Assign(missing, "C:\\zips\\nothing");
  EXPECT_EQ(platform::TryReset(missing, 1), 2);
  EXPECT_EQ(ExitCode([&] { platform::Reset(missing, 1); }), 2);
}

TEST_F(DosFilesTest, AShortReadIsRunTimeError100) {
  struct Case {
    const char* what;
    int32_t position;
    uint32_t count;
  };
  const Case cases[] = {
      {"a block longer than the file", 0, 9},
      {"a block past the middle", 5, 4},
      {"a byte at the end", 8, 1},
      {"a byte before the start", -1, 1},
      {"a byte far before the start", -768, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host_.lines.clear();
    platform::File f;
    platform::Assign(f, "C:\\zips\\two.bin");
    platform::Reset(f, 1);
    char block[16];
    EXPECT_EQ(ExitCode([&] {
                platform::Seek(f, c.position);
                platform::BlockRead(f, block, c.count);
              }),
              100);
    ASSERT_EQ(host_.lines.size(), 1u);
    EXPECT_TRUE(unit::IsRunErrorLine(host_.lines[0], 100)) << host_.lines[0];
    platform::Close(f);
  }
}

TEST_F(DosFilesTest, NothingIsWritten) {
  const auto before = fs::last_write_time(drive_.path() / "Zips/two.bin");
  platform::File f;
  platform::Assign(f, "C:\\zips\\two.bin");
  platform::Reset(f, 1);
  char block[8];
  platform::BlockRead(f, block, 8);
  platform::Close(f);
  EXPECT_EQ(testing_support::ReadFile(drive_.path() / "Zips/two.bin"), "01234567");
  EXPECT_EQ(fs::last_write_time(drive_.path() / "Zips/two.bin"), before);
  EXPECT_FALSE(fs::exists(drive_.path() / "Zips/nothing"));
  platform::File missing;
  platform::Assign(missing, "C:\\zips\\nothing");
  platform::TryReset(missing, 1);
  EXPECT_FALSE(fs::exists(drive_.path() / "Zips/nothing"));
}

}  // namespace
