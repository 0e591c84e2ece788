// Running programs in windows on a virtual X display, for the window's
// tests: Xvfb on a display number of its own (it ends with the test, and
// with the test process), programs started with DISPLAY set, keys typed as
// real key events with xdotool, and the window's contents read back with
// xwd.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/run_program.h"

namespace window_testing {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::seconds;
using testing_support::ReadFile;
using testing_support::TempDir;

// Variables set (or, when empty, removed) for a child.
using EnvChanges = std::map<std::string, std::string>;

// Starts `argv` in `cwd` with its output into files; it dies with the test.
inline pid_t Spawn(const std::vector<std::string>& argv, const EnvChanges& env, const fs::path& cwd,
                   const fs::path& out, const fs::path& err) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  for (const auto& [name, value] : env)
    value.empty() ? unsetenv(name.c_str()) : setenv(name.c_str(), value.c_str(), 1);
  const int in = open("/dev/null", O_RDONLY);
  const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (in < 0 || o < 0 || e < 0 || (!cwd.empty() && chdir(cwd.c_str()) != 0)) _exit(126);
  dup2(in, 0);
  dup2(o, 1);
  dup2(e, 2);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  execvp(args[0], args.data());
  _exit(127);
}

// The exit code, or nothing if it has not ended within `limit`.
inline std::optional<int> WaitExit(pid_t pid, Clock::duration limit) {
  const Clock::time_point end = Clock::now() + limit;
  for (;;) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid)
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (Clock::now() > end) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// Runs a helper (xdotool, xwd) to its end, at most 30 s; its standard output.
inline std::string Output(const std::vector<std::string>& argv, const std::string& display) {
  TempDir io;
  std::vector<std::string> limited{"timeout", "30"};
  limited.insert(limited.end(), argv.begin(), argv.end());
  const pid_t pid = Spawn(limited, {{"DISPLAY", display}}, {}, io.path() / "out", "/dev/null");
  WaitExit(pid, seconds(40));
  return ReadFile(io.path() / "out");
}

inline bool Installed(const std::string& tool) {
  return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

class VirtualDisplay {
 public:
  // Xvfb picks a free display number and writes it to the pipe when ready.
  // `screen`: its size and depth.
  explicit VirtualDisplay(const char* screen = "1280x1024x24") {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      close(fds[0]);
      const int null = open("/dev/null", O_RDWR);
      dup2(null, 0), dup2(null, 1), dup2(null, 2);
      const std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen, "-nolisten", "tcp",
             nullptr);
      _exit(127);
    }
    close(fds[1]);
    std::string number;
    pollfd ready{fds[0], POLLIN, 0};
    char c;
    while (poll(&ready, 1, 20000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (!number.empty()) name_ = ":" + number;
  }
  ~VirtualDisplay() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    if (!WaitExit(pid_, seconds(10))) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& name() const { return name_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

// A window's contents.
struct Shot {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> rgb;  // 0xRRGGBB
  uint32_t at(int x, int y) const { return rgb[static_cast<size_t>(y) * width + x]; }
};

inline uint32_t Be32(const std::string& data, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v = v << 8 | static_cast<uint8_t>(data[at + i]);
  return v;
}

// An XWD dump of a true-colour window, 24 or 32 bits per pixel.
inline std::optional<Shot> ParseXwd(const std::string& data) {
  if (data.size() < 100) return std::nullopt;
  const auto field = [&](int n) { return Be32(data, 4 * n); };
  const uint32_t header = field(0), format = field(2), width = field(4), height = field(5);
  const uint32_t lsb_first = field(7) == 0, bpp = field(11), line = field(12);
  const uint32_t masks[3] = {field(14), field(15), field(16)};
  const size_t pixels = header + 12 * static_cast<size_t>(field(19));
  if (format != 2 || (bpp != 32 && bpp != 24) || !masks[0] || !masks[1] || !masks[2] ||
      data.size() < pixels + static_cast<size_t>(line) * height)
    return std::nullopt;
  Shot shot{static_cast<int>(width), static_cast<int>(height), {}};
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const size_t at = pixels + y * line + x * (bpp / 8);
      uint32_t v = 0;
      for (uint32_t b = 0; b < bpp / 8; ++b) {
        const uint32_t byte = static_cast<uint8_t>(data[at + b]);
        v |= lsb_first ? byte << (8 * b) : byte << (8 * (bpp / 8 - 1 - b));
      }
      uint32_t rgb = 0;
      for (uint32_t mask : masks) rgb = rgb << 8 | (v & mask) / (mask & -mask);
      shot.rgb.push_back(rgb);
    }
  }
  return shot;
}

inline bool Near(uint32_t a, uint32_t b) {
  for (int shift = 0; shift <= 16; shift += 8) {
    const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    if (d > 12 || d < -12) return false;
  }
  return true;
}

// A program in a window of its own; killed if still running at the end.
class WindowProgram {
 public:
  WindowProgram(const std::string& display, const std::string& program,
                const std::vector<std::string>& args, const fs::path& cwd, EnvChanges env)
      : display_(display) {
    std::vector<std::string> argv{(fs::path(SCALER_BIN_DIR) / program).string()};
    argv.insert(argv.end(), args.begin(), args.end());
    env["DISPLAY"] = display;
    pid_ = Spawn(argv, env, cwd, io_.path() / "out", io_.path() / "err");
    std::string found =
        Output({"xdotool", "search", "--sync", "--name", "^" + program + " - "}, display);
    window_ = found.substr(0, found.find('\n'));
  }
  ~WindowProgram() {
    if (pid_ > 0 && !exit_code_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  pid_t pid() const { return pid_; }
  bool has_window() const { return !window_.empty(); }
  const std::string& window() const { return window_; }
  std::string out() const { return ReadFile(io_.path() / "out"); }
  std::string err() const { return ReadFile(io_.path() / "err"); }

  void Keys(const std::string& keys) {
    Output({"xdotool", "windowfocus", "--sync", window_, "key", "--delay", "40", keys}, display_);
  }

  std::optional<Shot> Screenshot() const {
    return ParseXwd(Output({"xwd", "-silent", "-id", window_}, display_));
  }

  // Screenshots until one passes `check` (within 20 s); that one, or the last.
  Shot ShotWhere(const std::function<bool(const Shot&)>& check) const {
    Shot last;
    const Clock::time_point end = Clock::now() + seconds(20);
    while (Clock::now() < end) {
      if (auto shot = Screenshot()) {
        if (check(*shot)) return *shot;
        last = std::move(*shot);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return last;
  }

  std::optional<int> Exit() {
    exit_code_ = WaitExit(pid_, seconds(20));
    return exit_code_;
  }

 private:
  std::string display_;
  TempDir io_;
  pid_t pid_ = -1;
  std::string window_;
  std::optional<int> exit_code_;
};

}  // namespace window_testing
