#include "tests/support/pty_program.h"

#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace testing_support {

namespace fs = std::filesystem;

PtyProgram::PtyProgram(const std::string& program, const std::vector<std::string>& args,
                       const PtySetup& setup) {
  winsize size{setup.rows, setup.cols, setup.width, setup.height};
  int slave = -1;
  if (openpty(&master_, &slave, nullptr, nullptr, &size) != 0) return;
  // The settings before the program can change them.
  tcgetattr(master_, &before_);
  pid_ = fork();
  if (pid_ == 0) {
    close(master_);
    if (login_tty(slave) != 0) _exit(127);
    setenv("TERM", "xterm-256color", 1);
    setenv("COLORTERM", "truecolor", 1);
    std::vector<std::string> argv{
        program.starts_with('/') ? program : (fs::path(SCALER_BIN_DIR) / program).string()};
    argv.insert(argv.end(), args.begin(), args.end());
    if (!setup.shell_suffix.empty())
      argv.insert(argv.begin(), {"/bin/sh", "-c", "exec \"$0\" \"$@\" " + setup.shell_suffix});
    std::vector<char*> c;
    for (std::string& a : argv) c.push_back(a.data());
    c.push_back(nullptr);
    execv(c[0], c.data());
    _exit(127);
  }
  close(slave);
}

PtyProgram::~PtyProgram() {
  if (pid_ > 0 && !code_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) close(master_);
}

void PtyProgram::SendDue() {
  while (!due_.empty() && due_.front() <= PtyClock::now()) {
    Type("\x1b[0n");
    ++answers_;
    due_.erase(due_.begin());
  }
}

bool PtyProgram::ReadOnce(int ms) {
  if (master_ < 0) return false;
  SendDue();
  if (!due_.empty()) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(due_.front() - PtyClock::now());
    ms = std::min(ms, std::max(0, static_cast<int>(left.count())));
  }
  pollfd p{master_, POLLIN, 0};
  if (poll(&p, 1, ms) != 1) return false;
  char buffer[65536];
  const ssize_t n = read(master_, buffer, sizeof buffer);
  if (n <= 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return false;
  }
  out_.append(buffer, static_cast<size_t>(n));
  Answer();
  return true;
}

void PtyProgram::Answer() {
  if (!attributes_) return;
  // Requests may be split over reads: only whole ones are answered.
  for (;;) {
    const size_t status = out_.find("\x1b[5n", answered_);
    const size_t attributes = out_.find("\x1b[c", answered_);
    const size_t at = std::min(status, attributes);
    if (at == std::string::npos) {
      answered_ = out_.size() > 3 ? out_.size() - 3 : answered_;
      return;
    }
    if (at == status) {
      ++requests_;
      due_.push_back(PtyClock::now() + delay_);
      SendDue();
    } else {
      Type(*attributes_);
    }
    answered_ = at + 3;
  }
}

void PtyProgram::Type(const std::string& bytes) {
  (void)!write(master_, bytes.data(), bytes.size());
}

void PtyProgram::Resize(unsigned short cols, unsigned short rows) {
  winsize size{rows, cols, static_cast<unsigned short>(cols * 6),
               static_cast<unsigned short>(rows * 13)};
  ioctl(master_, TIOCSWINSZ, &size);
}

void PtyProgram::HangUp() {
  close(master_);
  master_ = -1;
}

std::optional<int> PtyProgram::ExitWithin(PtyClock::duration limit) {
  const PtyClock::time_point end = PtyClock::now() + limit;
  while (!Exited() && PtyClock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return code_;
}

void PtyProgram::ReadSlowly(double seconds, double rate) {
  const PtyClock::time_point end = PtyClock::now() + std::chrono::duration_cast<PtyClock::duration>(
                                                         std::chrono::duration<double>(seconds));
  while (PtyClock::now() < end) {
    char buffer[2048];
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n <= 0) break;
    out_.append(buffer, static_cast<size_t>(n));
    Answer();
    std::this_thread::sleep_for(std::chrono::duration<double>(static_cast<double>(n) / rate));
  }
}

std::optional<int> PtyProgram::Exit() {
  ReadUntil([&] { return Exited(); });
  return code_;
}

termios PtyProgram::Now() const {
  termios t{};
  tcgetattr(master_, &t);
  return t;
}

bool PtyProgram::Exited() {
  if (code_) return true;
  int status = 0;
  rusage usage{};
  if (wait4(pid_, &status, WNOHANG, &usage) != pid_) return false;
  code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  max_rss_kb_ = usage.ru_maxrss;
  if (master_ < 0) return true;
  // What it wrote last.
  char buffer[65536];
  ssize_t n;
  while ((n = read(master_, buffer, sizeof buffer)) > 0)
    out_.append(buffer, static_cast<size_t>(n));
  return true;
}

}  // namespace testing_support
