// Runs programs the way a user does and reads what they left: a scratch
// folder, any command with its exit code, standard output and error, and a
// built program with host options and the captured frames (frames.tsv and
// the frame files).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

struct FrameRow {
  int number;
  uint64_t clock_ms;
  std::string mode;  // "13h" or "3"
  std::string file;
};

struct RunResult {
  int exit_code = -1;  // 128 + the signal when a signal ended it
  std::string out;
  std::string err;
  std::filesystem::path capture;
  std::vector<FrameRow> frames;
};

// A fresh private folder under the system's temporary folder, removed with
// everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
  // Names of the entries in the folder, sorted.
  std::vector<std::string> List() const;

 private:
  std::filesystem::path path_;
};

// Runs argv[0] (a path, not looked up in PATH) with the remaining arguments,
// standard input /dev/null; throws when it cannot be started.
RunResult RunCommand(const std::vector<std::string>& argv);

// Runs SCALER_BIN_DIR/program with `args` and --capture into `capture`
// (none when empty), and reads the capture's frames.tsv.
RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::filesystem::path& capture);

// The rows of `capture`/frames.tsv; none when it is missing.
std::vector<FrameRow> ReadFrames(const std::filesystem::path& capture);

// The path of a program in PATH, or empty.
std::filesystem::path FindProgram(const std::string& name);

std::string ReadFile(const std::filesystem::path& path);
std::vector<uint8_t> ReadBytes(const std::filesystem::path& path);

}  // namespace testing_support
