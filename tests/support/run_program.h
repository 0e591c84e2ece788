// Runs a built program the way a user does, with host options, and reads
// what it left: exit code, standard output and error, and the captured
// frames (frames.tsv and the frame files).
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
  int exit_code = -1;
  std::string out;
  std::string err;
  std::filesystem::path capture;
  std::vector<FrameRow> frames;
};

// A fresh temporary folder, removed when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Runs SCALER_BIN_DIR/program with `args` and --capture into `capture`.
RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::filesystem::path& capture);

std::string ReadFile(const std::filesystem::path& path);

}  // namespace testing_support
