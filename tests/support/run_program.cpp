/*
 * Starts a command with its output sent to files in a scratch folder, waits for it to end, then
 * reads the files back into a RunResult. RunProgram builds on RunCommand, adding the build folder,
 * the capture option and the rows of the frame index. A command that cannot be started throws,
 * while one that fails or dies by a signal is reported through exit_code.
 */
#include "tests/support/run_program.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace testing_support {

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "scaler-test-XXXXXX").string();
  // mkdtemp writes the chosen name over the X's, so pattern holds the real path afterwards.
  if (::mkdtemp(pattern.data()) == nullptr)
    throw std::runtime_error("cannot make a temporary folder: " + std::string(strerror(errno)));
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload reports a failed removal without throwing, which a destructor must not
  // do.
  fs::remove_all(path_, ec);
}

std::vector<std::string> TempDir::List() const {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(path_)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<uint8_t> ReadBytes(const fs::path& path) {
  const std::string text = ReadFile(path);
  return {text.begin(), text.end()};
}

RunResult RunCommand(const std::vector<std::string>& argv_text) {
  if (argv_text.empty()) throw std::runtime_error("no command to run");
  std::vector<char*> argv;
  for (const std::string& a : argv_text) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  // Files take any amount of output, whereas a full pipe would block the child while waitpid waits
  // for it. The folder goes on return, so both files are read before that.
  TempDir io;
  const fs::path out = io / "out", err = io / "err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns the error number itself, so the message uses spawned and not errno.
  if (spawned != 0)
    throw std::runtime_error("cannot run " + argv_text[0] + ": " + std::strerror(spawned));
  int status = 0;
  // A signal handled in this process can interrupt the wait, which is then simply repeated.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  RunResult result;
  // A child ended by SIGKILL, signal 9, gives 137.
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = ReadFile(out);
  result.err = ReadFile(err);
  return result;
}

RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const fs::path& capture) {
  std::vector<std::string> argv{(fs::path(SCALER_BIN_DIR) / program).string()};
  argv.insert(argv.end(), args.begin(), args.end());
  if (!capture.empty()) {
    argv.push_back("--capture");
    argv.push_back(capture.string());
  }
  RunResult result = RunCommand(argv);
  result.capture = capture;
  result.frames = ReadFrames(capture);
  return result;
}

std::vector<FrameRow> ReadFrames(const fs::path& capture) {
  std::vector<FrameRow> frames;
  std::ifstream index(capture / "frames.tsv");
  // One row is reused for each line; fields are split at white space, and the first incomplete or
  // non-numeric row ends the list.
  FrameRow row;
  while (index >> row.number >> row.clock_ms >> row.mode >> row.file) frames.push_back(row);
  return frames;
}

fs::path FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const fs::path candidate = fs::path(dir) / name;
    // Empty PATH entries are skipped, not taken as the current folder, and the first match in PATH
    // order wins.
    if (!dir.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

}  // namespace testing_support
