// --capture and --record pointed at unusual places, run as a user runs the
// programs: devices and FIFOs, folders, long names, links planted in the
// capture folder, the user's files beside a capture, an output that cannot
// be made, signals during a recording and what a killed run leaves. And the
// recordings themselves, the same as the sequential encoders made them.
#include <fcntl.h>
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/images.h"
#include "tests/support/run_program.h"

extern char** environ;

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

const std::string kDrive = "C=" SCALER_DOSROOT;

// A short run of four frames.
std::vector<std::string> Short(std::vector<std::string> outputs) {
  std::vector<std::string> args{"--video", "headless", "--drive",
                                kDrive,    "--keys",   "enter enter enter enter enter"};
  args.insert(args.end(), outputs.begin(), outputs.end());
  return args;
}

void Spit(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

bool IsWholeGif(const fs::path& path) {
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (!gif) return false;
  const bool whole = DGifSlurp(gif) == GIF_OK && gif->ImageCount > 0;
  DGifCloseFile(gif, &error);
  return whole;
}

bool IsWholeGifBytes(const std::string& bytes) {
  return bytes.size() > 20 && bytes.rfind("GIF89a", 0) == 0 && bytes.back() == ';';
}

size_t Lines(const std::string& text) {
  return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

// Entries whose names start with '.': temporaries.
std::vector<std::string> Hidden(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name[0] == '.') names.push_back(name);
  }
  return names;
}

// A program started in the background, stdout and stderr into files.
class Background {
 public:
  // `prefix` runs the program through another command (setpriv ...).
  Background(const std::string& program, std::vector<std::string> args, const fs::path& io,
             std::vector<std::string> prefix = {})
      : out_(io / "out"), err_(io / "err") {
    args.insert(args.begin(), (fs::path(SCALER_BIN_DIR) / program).string());
    args.insert(args.begin(), prefix.begin(), prefix.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Background() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  bool started() const { return pid_ > 0; }
  void Signal(int signal) const { ::kill(pid_, signal); }
  // The exit code (128 + the signal that ended it); SIGKILL after `limit`.
  int Wait(std::chrono::seconds limit = std::chrono::seconds(30)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > end) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  std::string out() const { return ReadFile(out_); }
  std::string err() const { return ReadFile(err_); }

 private:
  fs::path out_, err_;
  pid_t pid_ = -1;
};

// Waits until `ready` holds, at most a few seconds.
bool Eventually(const std::function<bool()>& ready) {
  for (int i = 0; i < 1000; ++i) {
    if (ready()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return ready();
}

// A character device to write into: /dev/null or /dev/full. As root, a
// device node of our own in `dir`, so that a fault that replaces the
// destination cannot take the machine's; where none can be made there (a
// file system mounted nodev), the case is left out.
fs::path Device(const fs::path& dir, const std::string& name) {
  if (::geteuid() != 0) return fs::path("/dev") / name;
  const fs::path dev = dir / name;
  if (::mknod(dev.c_str(), S_IFCHR | 0666, makedev(1, name == "null" ? 3 : 7)) == 0) {
    const int fd = ::open(dev.c_str(), O_WRONLY);
    if (fd >= 0) {
      ::close(fd);
      return dev;
    }
  }
  return {};
}

// ---- Where --record writes. ----

struct RecordCase {
  const char* what;
  // Makes the destination in `dir`.
  std::function<fs::path(const fs::path& dir)> make;
  int exit_code;
  const char* message;  // in the one line on stderr; empty: nothing on stderr
  std::function<void(const fs::path& destination)> check;
};

const RecordCase kRecordCases[] = {
    {"character device stays a device", [](const fs::path& dir) { return Device(dir, "null"); }, 0,
     "",
     [](const fs::path& p) {
       struct stat st;
       ASSERT_EQ(::lstat(p.c_str(), &st), 0);
       EXPECT_TRUE(S_ISCHR(st.st_mode));
     }},
    {"a folder is refused",
     [](const fs::path& dir) {
       fs::create_directory(dir / "gifs");
       return dir / "gifs";
     },
     73, "/gifs' is a folder", [](const fs::path& p) { EXPECT_TRUE(fs::is_empty(p)); }},
    {"a name of 250 characters",
     [](const fs::path& dir) { return dir / (std::string(246, 'r') + ".gif"); }, 0, "",
     [](const fs::path& p) { EXPECT_TRUE(IsWholeGif(p)); }},
    {"a full device fails to write", [](const fs::path& dir) { return Device(dir, "full"); }, 74,
     "full': No space left on device", [](const fs::path&) {}},
    {"a missing folder cannot be created", [](const fs::path& dir) { return dir / "no" / "x.gif"; },
     73, "/no/x.gif': No such file or directory", [](const fs::path&) {}},
};

TEST(Record, EachKindOfDestination) {
  for (const RecordCase& c : kRecordCases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const fs::path destination = c.make(dir.path());
    if (destination.empty()) {
      std::fprintf(stderr, "left out: no device node of our own can be made here\n");
      continue;
    }
    const RunResult run = RunProgram("stretch1", Short({"--record", destination.string()}), {});
    EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
    if (*c.message) {
      EXPECT_EQ(Lines(run.err), 1u) << run.err;
      EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    } else {
      EXPECT_EQ(run.err, "");
    }
    c.check(destination);
    EXPECT_EQ(Hidden(dir.path()), std::vector<std::string>{}) << "a temporary left";
  }
}

TEST(Record, AFifoIsWrittenIntoAndStaysAFifo) {
  TempDir dir;
  const fs::path fifo = dir / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The reader holds the FIFO open from the start, so that opening it for
  // writing never waits, and reads until the writer closes it.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  std::atomic<bool> done{false};
  std::string bytes;
  std::thread drain([&] {
    char buffer[65536];
    for (;;) {
      pollfd p{reader, POLLIN, 0};
      ::poll(&p, 1, 20);
      const ssize_t n = ::read(reader, buffer, sizeof buffer);
      if (n > 0) {
        bytes.append(buffer, static_cast<size_t>(n));
      } else if (done && (n == 0 || errno != EAGAIN)) {
        break;
      }
    }
  });
  const RunResult run = RunProgram("stretch1", Short({"--record", fifo.string()}), {});
  done = true;
  drain.join();
  ::close(reader);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_TRUE(IsWholeGifBytes(bytes)) << bytes.size() << " bytes";
  EXPECT_EQ(dir.List(), std::vector<std::string>{"pipe"});
}

// `--record /dev/stdout | ...`: the pipe gets the GIF alone, the console's
// lines go to standard error.
TEST(Record, IntoStandardOutputOnAPipe) {
  TempDir dir;
  int pipe_fds[2];
  ASSERT_EQ(::pipe2(pipe_fds, O_CLOEXEC), 0);
  // /dev/fd/1 as /dev/stdout, but inside /proc: a fault that renames over
  // the destination cannot replace the machine's /dev/stdout.
  std::vector<std::string> args = Short({"--record", "/dev/fd/1"});
  args.insert(args.begin(), (fs::path(SCALER_BIN_DIR) / "stretch1").string());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const fs::path err = dir / "err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  std::string bytes;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (char buffer[65536];;) {
    pollfd p{pipe_fds[0], POLLIN, 0};
    if (::poll(&p, 1, 100) == 0) {
      if (std::chrono::steady_clock::now() > end) break;
      continue;
    }
    const ssize_t n = ::read(pipe_fds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  ::close(pipe_fds[0]);
  // The GIF ends before the program does.
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > end) ::kill(pid, SIGKILL);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadFile(err);
  EXPECT_TRUE(IsWholeGifBytes(bytes)) << bytes.substr(0, 40);
  EXPECT_NE(ReadFile(err).find("Start To The Bitmap Scaler"), std::string::npos) << ReadFile(err);
}

// ---- The capture folder. ----

// A link planted in the capture folder, leading to a file outside it.
struct PlantedCase {
  const char* name;  // in the capture folder
  bool dangling;     // leads to a file not there yet
  int exit_code;
};

const PlantedCase kPlanted[] = {
    {"00002.png.part", false, 0}, {"00002.png.part", true, 0}, {"frames.tsv", false, 73},
    {"frames.tsv", true, 73},     {"00002.png", false, 73},    {"00001.txt", true, 73},
};

TEST(Capture, APlantedLinkIsNeverWrittenThrough) {
  for (const PlantedCase& c : kPlanted) {
    SCOPED_TRACE(std::string(c.name) + (c.dangling ? " (dangling)" : ""));
    TempDir dir;
    fs::create_directory(dir / "outside");
    fs::create_directory(dir / "cc");
    const fs::path victim = dir / "outside" / (c.dangling ? "made" : "victim");
    if (!c.dangling) Spit(victim, "precious");
    fs::create_symlink(victim, dir / "cc" / c.name);
    const RunResult run = RunProgram("stretch1", Short({}), dir / "cc");
    EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
    if (c.dangling) {
      EXPECT_FALSE(fs::exists(victim));
    } else {
      EXPECT_EQ(ReadFile(victim), "precious");
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "outside"), fs::directory_iterator()),
              c.dangling ? 0 : 1);
    EXPECT_TRUE(fs::is_symlink(dir / "cc" / c.name)) << "the link is the user's";
    if (c.exit_code != 0) {
      EXPECT_EQ(Lines(run.err), 1u) << run.err;
      EXPECT_NE(run.err.find("cc/" + std::string(c.name) + "'"), std::string::npos) << run.err;
    }
  }
}

// A text frame's colours file, 00001.attr beside 00001.txt.
std::string ColoursOf(const std::string& text_frame) {
  return fs::path(text_frame).replace_extension(".attr").string();
}

size_t TextFrames(const std::vector<FrameRow>& frames) {
  return static_cast<size_t>(std::count_if(frames.begin(), frames.end(),
                                           [](const FrameRow& row) { return row.mode == "3"; }));
}

TEST(Capture, RemovesOnlyTheFilesOfAnEarlierCapture) {
  TempDir dir;
  const fs::path cc = dir / "cc";
  const RunResult first = RunProgram(
      "stretch2", {"--video", "headless", "--drive", kDrive, "--keys", "enter +20 space"}, cc);
  ASSERT_EQ(first.exit_code, 0) << first.err;
  ASSERT_GT(first.frames.size(), 5u);
  // The user's files, and frame files of a capture past frame 99,999.
  const std::vector<std::string> users = {"notes.txt",      "1234.png",  "000001.png",
                                          "00001.png.bak",  "photo.png", "00001.PNG",
                                          "frames.tsv.old", "0000a.png"};
  for (const std::string& name : users) Spit(cc / name, "the user's " + name);
  fs::create_directory(cc / "keep");
  Spit(cc / "100000.png", "frame 100,000");
  Spit(cc / "1234567.txt", "frame 1,234,567");

  const RunResult second = RunProgram("stretch1", Short({}), cc);
  ASSERT_EQ(second.exit_code, 0) << second.err;
  // Frames, the colours of the text frames, frames.tsv, the two large ones.
  const size_t removed = first.frames.size() + TextFrames(first.frames) + 1 + 2;
  EXPECT_NE(second.err.find("removed " + std::to_string(removed) + " files of an earlier capture"),
            std::string::npos)
      << second.err;
  std::vector<std::string> expected = users;
  expected.push_back("keep");
  expected.push_back("frames.tsv");
  for (const FrameRow& row : second.frames) {
    expected.push_back(row.file);
    if (row.mode == "3") expected.push_back(ColoursOf(row.file));
  }
  std::sort(expected.begin(), expected.end());
  std::vector<std::string> got;
  for (const auto& entry : fs::directory_iterator(cc))
    got.push_back(entry.path().filename().string());
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, expected);
  for (const std::string& name : users) EXPECT_EQ(ReadFile(cc / name), "the user's " + name);
}

// A run that captures new frames until it is stopped.
std::vector<std::string> Endless(const fs::path& cc) {
  return {"--video",   "headless", "--drive", kDrive, "--keys", "enter +200000 space",
          "--capture", cc.string()};
}

// Every line of frames.tsv names a frame file that is there and not empty,
// and every frame file is listed: a whole capture, however short.
void ExpectConsistent(const fs::path& cc) {
  const std::string index = ReadFile(cc / "frames.tsv");
  EXPECT_TRUE(index.empty() || index.back() == '\n') << "a broken last line";
  std::vector<std::string> listed;
  size_t rows = 0;
  for (const FrameRow& row : ReadFrames(cc)) {
    ++rows;
    listed.push_back(row.file);
    // A text frame's colours are listed with it.
    if (row.mode == "3") listed.push_back(ColoursOf(row.file));
  }
  for (const std::string& file : listed) {
    std::error_code ec;
    EXPECT_GT(fs::file_size(cc / file, ec), 0u) << file << " is listed";
  }
  EXPECT_EQ(Lines(index), rows);
  for (const auto& entry : fs::directory_iterator(cc)) {
    const std::string name = entry.path().filename().string();
    if (name == "frames.tsv") continue;
    EXPECT_NE(std::find(listed.begin(), listed.end(), name), listed.end()) << name;
    EXPECT_GT(entry.file_size(), 0u) << name;
  }
}

TEST(Capture, ASecondRunOnTheFolderIsRefusedAndTheFirstGoesOn) {
  TempDir dir;
  const fs::path cc = dir / "cc";
  Background first("stretch2", Endless(cc), dir.path());
  ASSERT_TRUE(first.started());
  // frames.tsv grows as frames land.
  ASSERT_TRUE(Eventually([&] { return ReadFrames(cc).size() >= 3; }));
  for (const char* program : {"stretch1", "stretch3"}) {
    const RunResult second = RunProgram(program, Short({}), cc);
    EXPECT_EQ(second.exit_code, 73) << second.err;
    EXPECT_NE(second.err.find("'" + cc.string() + "': another run is capturing into it"),
              std::string::npos)
        << second.err;
  }
  const size_t before = ReadFrames(cc).size();
  EXPECT_TRUE(Eventually([&] { return ReadFrames(cc).size() > before + 3; }))
      << "the first goes on";
  first.Signal(SIGTERM);
  EXPECT_EQ(first.Wait(), 255) << first.err();
  ExpectConsistent(cc);
  EXPECT_GT(ReadFrames(cc).size(), before + 3);
}

// Runs `argv` in a mount namespace of its own, with a tmpfs of `size`
// mounted on `mount`, then copies mount/cc to `copy`. As root the namespace
// is the machine's user's; otherwise a user namespace, where one may.
// Returns the program's exit code, or -1 where no tmpfs can be mounted.
int RunOnSmallFileSystem(const std::vector<std::string>& argv, const fs::path& mount,
                         const std::string& size, const fs::path& copy, std::string& err) {
  const std::string unshare = "/usr/bin/unshare", flags = ::geteuid() == 0 ? "-m" : "-rm";
  if (::access(unshare.c_str(), X_OK) != 0 || RunCommand({unshare, flags, "/bin/true"}).exit_code)
    return -1;
  // sh -c SCRIPT MOUNT SIZE COPY PROGRAM ARGS...: $0 is MOUNT.
  std::vector<std::string> command = {
      unshare,
      flags,
      "/bin/sh",
      "-c",
      "mount -t tmpfs -o size=\"$1\" scaler-test \"$0\" || exit 99; copy=$2; shift 2; "
      "\"$@\"; rc=$?; cp -a \"$0/cc\" \"$copy\"; exit $rc",
      mount.string(),
      size,
      copy.string()};
  command.insert(command.end(), argv.begin(), argv.end());
  const RunResult run = RunCommand(command);
  err = run.err;
  return run.exit_code == 99 ? -1 : run.exit_code;
}

// The disk fills while frames are written: on a small tmpfs where one can
// be mounted, else under a limit on the size of a file (SIGXFSZ ignored, so
// that the write fails instead), which a frame larger than it hits.
TEST(Capture, AFullFileSystemLeavesAShorterCapture) {
  TempDir dir;
  fs::create_directory(dir / "mnt");
  std::vector<std::string> argv = Endless(dir / "mnt" / "cc");
  argv.insert(argv.begin(), (fs::path(SCALER_BIN_DIR) / "stretch2").string());
  std::string err;
  fs::path capture = dir / "copy";
  const char* reason = "No space left on device";
  int code = RunOnSmallFileSystem(argv, dir / "mnt", "192k", capture, err);
  if (code == -1) {
    capture = dir / "mnt" / "cc";
    reason = "File too large";
    argv.insert(argv.begin(),
                {"/bin/sh", "-c", "trap '' XFSZ; exec prlimit --fsize=16000 \"$@\"", "sh"});
    const RunResult run = RunCommand(argv);
    code = run.exit_code;
    err = run.err;
  }
  EXPECT_EQ(code, 74) << err;
  EXPECT_NE(err.find(reason), std::string::npos) << err;
  EXPECT_EQ(Lines(err), 1u) << err;
  // What landed before the disk filled; which frame meets the full disk
  // depends on how the workers run.
  EXPECT_GE(ReadFrames(capture).size(), 1u);
  ExpectConsistent(capture);
}

TEST(Capture, AFolderTurnedReadOnlyLeavesAShorterCapture) {
  TempDir dir;
  const fs::path cc = dir / "cc";
  fs::create_directory(cc);
  // Root writes anywhere: the program runs as nobody in a folder of nobody's.
  std::vector<std::string> as_user;
  if (::geteuid() == 0) {
    fs::permissions(dir.path(),
                    fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    ASSERT_EQ(::chown(cc.c_str(), 65534, 65534), 0);
    as_user = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  }
  Background run("stretch2", Endless(cc), dir.path(), as_user);
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(Eventually([&] { return ReadFrames(cc).size() >= 3; })) << run.err();
  fs::permissions(cc, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                          fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  EXPECT_EQ(run.Wait(), 74) << run.err();
  EXPECT_NE(run.err().find("Permission denied"), std::string::npos) << run.err();
  ExpectConsistent(cc);
  EXPECT_GE(ReadFrames(cc).size(), 3u);
  fs::permissions(cc, fs::perms::owner_all);
}

// ---- Every output is checked before any is touched. ----

struct FailingCase {
  const char* what;
  // The outputs, given the folder `dir` that holds the earlier capture `cc`.
  std::function<std::vector<std::string>(const fs::path& dir)> outputs;
  int exit_code;
  const char* message;
  bool capture_untouched;
};

const FailingCase kFailing[] = {
    {"a recording that cannot be created",
     [](const fs::path& d) {
       return std::vector<std::string>{"--capture", (d / "cc").string(), "--record",
                                       "/nonexistent/x.gif"};
     },
     73, "cannot write '/nonexistent/x.gif': No such file or directory", true},
    {"a recording into a folder",
     [](const fs::path& d) {
       return std::vector<std::string>{"--capture", (d / "cc").string(), "--record", d.string()};
     },
     73, "' is a folder", true},
    {"a capture folder under a file",
     [](const fs::path& d) {
       return std::vector<std::string>{"--capture", (d / "file" / "cc").string(), "--record",
                                       (d / "run.gif").string()};
     },
     73, "/file/cc': Not a directory", true},
    {"a recording on a full device",
     [](const fs::path& d) {
       return std::vector<std::string>{"--capture", (d / "cc").string(), "--record",
                                       Device(d, "full").string()};
     },
     74, "full': No space left on device", false},
};

TEST(Outputs, NothingIsDestroyedBeforeTheRunCanStart) {
  for (const FailingCase& c : kFailing) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    Spit(dir / "file", "a file");
    const RunResult earlier = RunProgram("stretch1", Short({}), dir / "cc");
    ASSERT_EQ(earlier.exit_code, 0);
    Spit(dir / "cc" / "notes.txt", "mine");
    std::vector<std::string> before;
    for (const auto& entry : fs::directory_iterator(dir / "cc"))
      before.push_back(entry.path().filename().string() + ":" + ReadFile(entry.path()));
    std::sort(before.begin(), before.end());

    const std::vector<std::string> outputs = c.outputs(dir.path());
    if (std::find(outputs.begin(), outputs.end(), "") != outputs.end()) {
      std::fprintf(stderr, "left out: no device node of our own can be made here\n");
      continue;
    }
    const RunResult run = RunProgram("stretch1", Short(outputs), {});
    EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
    // One line; a run that started has said what it removed first.
    EXPECT_EQ(Lines(run.err), c.capture_untouched ? 1u : 2u) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    std::vector<std::string> after;
    for (const auto& entry : fs::directory_iterator(dir / "cc"))
      after.push_back(entry.path().filename().string() + ":" + ReadFile(entry.path()));
    std::sort(after.begin(), after.end());
    if (c.capture_untouched) {
      EXPECT_EQ(after, before);
    }
    EXPECT_EQ(ReadFile(dir / "cc" / "notes.txt"), "mine");
    EXPECT_EQ(Hidden(dir.path()), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(dir / "run.gif"));
  }
}

// ---- Interrupted and killed recordings. ----

// A run long enough to be interrupted: a new frame at every keyboard test.
std::vector<std::string> Long(const fs::path& gif) {
  return {"--video",  "headless",  "--drive", kDrive, "--keys", "enter +200000 space",
          "--record", gif.string()};
}

TEST(Record, AnInterruptedRecordingIsWhole) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    TempDir dir;
    const fs::path gif = dir / "run.gif";
    Background run("stretch2", Long(gif), dir.path());
    ASSERT_TRUE(run.started());
    // Interrupted once the recording has begun.
    ASSERT_TRUE(Eventually([&] { return Hidden(dir.path()).size() == 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    run.Signal(signal);
    EXPECT_EQ(run.Wait(), 255) << run.err();
    EXPECT_NE(run.out().find("^C"), std::string::npos);
    EXPECT_TRUE(IsWholeGif(gif));
    EXPECT_EQ(Hidden(dir.path()), std::vector<std::string>{});
  }
}

TEST(Record, TheNextRunRemovesWhatAKilledOneLeft) {
  TempDir dir;
  const fs::path gif = dir / "run.gif";
  {
    Background run("stretch2", Long(gif), dir.path());
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(Eventually([&] { return Hidden(dir.path()).size() == 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    run.Signal(SIGKILL);
    EXPECT_EQ(run.Wait(), 128 + SIGKILL);
  }
  ASSERT_EQ(Hidden(dir.path()).size(), 1u) << "a killed run leaves its temporary";
  // A temporary of another output is not this one's to remove.
  Spit(dir / ".other.gif-AbC123", "another output's");
  const RunResult next = RunProgram("stretch1", Short({"--record", gif.string()}), {});
  EXPECT_EQ(next.exit_code, 0) << next.err;
  EXPECT_NE(next.err.find("removed 1 temporary file of an interrupted recording of '" +
                          gif.string() + "'"),
            std::string::npos)
      << next.err;
  EXPECT_EQ(Hidden(dir.path()), std::vector<std::string>{".other.gif-AbC123"});
  EXPECT_TRUE(IsWholeGif(gif));
}

// ---- The recordings are the ones the sequential encoders made. ----

uint64_t Fnv1a(const std::vector<uint8_t>& bytes, uint64_t hash = 14695981039346656037ull) {
  for (uint8_t b : bytes) hash = (hash ^ b) * 1099511628211ull;
  return hash;
}

struct SameCase {
  const char* program;
  std::vector<std::string> args;
  uint64_t gif;     // the GIF's bytes
  uint64_t frames;  // frames.tsv, and each frame's pixels and palette or text
};

// Made with the encoders that ran on the program's thread (giflib for the
// GIF, libpng at its default level for the frames). A deliberate change to
// what a recording holds (the timing of frames, say) changes them: the
// failure prints the new values. stretch3's were made again when its zoom
// frames came to stand their 30 ms wait rather than the wait and a refresh.
const SameCase kSame[] = {
    {"stretch1",
     {"--keys", "enter enter enter enter enter"},
     0x714f3195520cc7bb,
     0x2f92f795893e5cba},
    {"stretch2", {"--keys", "enter +20 space"}, 0x341f78d0a8cf9668, 0x8382984634c71c93},
    {"stretch2",
     {"--fps", "0", "--keys", "enter +20 space"},
     0xcc77cbc276271573,
     0xac2345ce2d80f160},
    {"stretch3", {"--keys", "enter +70 space +80 space"}, 0xecb46db94f114d24, 0x347e61b341178df0},
};

TEST(Record, RecordingsAreTheSameAsBefore) {
  for (const SameCase& c : kSame) {
    std::string what = c.program;
    for (const std::string& a : c.args) what += " " + a;
    SCOPED_TRACE(what);
    TempDir dir;
    std::vector<std::string> args{"--video", "headless", "--drive",
                                  kDrive,    "--record", (dir / "run.gif").string()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult run = RunProgram(c.program, args, dir / "cc");
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const uint64_t gif = Fnv1a(ReadBytes(dir / "run.gif"));
    uint64_t frames = Fnv1a(ReadBytes(dir / "cc" / "frames.tsv"));
    for (const FrameRow& row : run.frames) {
      if (row.mode == "13h") {
        const IndexedPng png = ReadIndexedPng(dir / "cc" / row.file);
        frames = Fnv1a(png.pixels, frames);
        frames = Fnv1a({png.palette.begin(), png.palette.end()}, frames);
      } else {
        frames = Fnv1a(ReadBytes(dir / "cc" / row.file), frames);
      }
    }
    EXPECT_EQ(gif, c.gif) << std::hex << "0x" << gif;
    EXPECT_EQ(frames, c.frames) << std::hex << "0x" << frames;
  }
}

}  // namespace
