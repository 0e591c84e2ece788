/*
 * Forks a program onto the slave side of a pseudo-terminal and plays the terminal on the master
 * side. Output read from the master collects in out_, and Answer scans it from answered_ onwards
 * and types replies back. Status replies wait in due_ and leave only during a read, so a test that
 * expects them must keep reading. The child is reaped once, by Exited or the destructor, and code_
 * records that Exited has done it.
 */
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
  // On failure pid_ stays -1, so started() is false and the destructor has no child to kill.
  if (openpty(&master_, &slave, nullptr, nullptr, &size) != 0) return;
  // The settings before the program can change them.
  tcgetattr(master_, &before_);
  pid_ = fork();
  if (pid_ == 0) {
    close(master_);
    // Starts a new session with the slave as controlling terminal and as descriptors 0, 1 and 2,
    // so /dev/tty opens and a typed Ctrl-C can raise SIGINT.
    if (login_tty(slave) != 0) _exit(127);
    setenv("TERM", "xterm-256color", 1);
    setenv("COLORTERM", "truecolor", 1);
    for (const auto& [name, value] : setup.env) {
      if (value.empty())
        unsetenv(name.c_str());
      else
        setenv(name.c_str(), value.c_str(), 1);
    }
    std::vector<std::string> argv{
        program.starts_with('/') ? program : (fs::path(SCALER_BIN_DIR) / program).string()};
    argv.insert(argv.end(), args.begin(), args.end());
    // The word after the script becomes $0 and the rest "$@", so paths and arguments need no
    // quoting. exec replaces the shell, so pid_ and the exit code are the program's own.
    if (!setup.shell_suffix.empty())
      argv.insert(argv.begin(), {"/bin/sh", "-c", "exec \"$0\" \"$@\" " + setup.shell_suffix});
    // The pointers are taken after the last insertion into argv, which could have moved the
    // strings.
    std::vector<char*> c;
    for (std::string& a : argv) c.push_back(a.data());
    c.push_back(nullptr);
    execv(c[0], c.data());
    _exit(127);
  }
  // While the parent holds the slave, reading the master never reports that the program's side has
  // closed; Exited polls first for that reason.
  if (setup.hold_terminal)
    held_ = slave;
  else
    close(slave);
}

PtyProgram::~PtyProgram() {
  // Once code_ is set the child has been reaped and its pid may belong to another process, so it
  // must not be signalled.
  if (pid_ > 0 && !code_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) close(master_);
  if (held_ >= 0) close(held_);
}

void PtyProgram::SendDue() {
  while (!due_.empty() && due_.front() <= PtyClock::now()) {
    SendAnswer("\x1b[0n");
    ++answers_;
    due_.erase(due_.begin());
  }
}

bool PtyProgram::ReadOnce(int ms) {
  if (master_ < 0) return false;
  SendDue();
  if (!due_.empty()) {
    // Rounded up, so that 0.4 ms left waits 1 ms instead of spinning on zero waits. The caller's
    // ms stays the upper limit, and the next call sends the answer.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(due_.front() - PtyClock::now());
    ms = std::min(ms, std::max(0, static_cast<int>(left.count())));
  }
  pollfd p{master_, POLLIN, 0};
  if (poll(&p, 1, ms) != 1) return false;
  char buffer[65536];
  const ssize_t n = read(master_, buffer, sizeof buffer);
  if (n <= 0) {
    // With the slave closed, poll returns at once and read fails each time; the pause keeps
    // ReadUntil from spinning until the exit is seen.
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
    // kitty's graphics commands, whole: ESC _ G keys ; payload ESC \.
    size_t kitty = kitty_ ? out_.find("\x1b_G", answered_) : std::string::npos;
    const size_t kitty_end =
        kitty == std::string::npos ? std::string::npos : out_.find("\x1b\\", kitty);
    if (kitty_end == std::string::npos) kitty = std::string::npos;
    // The earliest request is taken first. npos is the largest size_t, so a request that is absent
    // never wins.
    const size_t at = std::min({status, attributes, kitty});
    if (at == std::string::npos) {
      // What may be the start of a request is looked at again.
      size_t keep = out_.size() > 3 ? out_.size() - 3 : 0;
      if (kitty_) keep = std::min(keep, out_.find("\x1b_G", answered_));
      // A cut status request leaves at most three of its four bytes: with 10 bytes read, the next
      // scan starts at 7. An unfinished kitty command can be longer, so the scan goes back to its
      // ESC, but never before answered_.
      answered_ = std::max(answered_, keep);
      return;
    }
    if (at == status) {
      ++requests_;
      due_.push_back(PtyClock::now() + delay_);
      // With no delay the answer leaves here, ahead of replies to later requests in the same read.
      SendDue();
      answered_ = at + 3;
    } else if (at == attributes) {
      SendAnswer(*attributes_);
      answered_ = at + 3;
    } else {
      // A query (a=q) is answered OK with its id.
      const std::string keys =
          out_.substr(at + 3, std::min(out_.find(';', at), kitty_end) - at - 3);
      // For the keys "i=31,a=q" the loop cuts at 4, then at the end, 8, and stops with from at 9;
      // the reply carries "i=31".
      std::string id;
      bool query = false;
      for (size_t from = 0; from <= keys.size();) {
        const size_t comma = std::min(keys.find(',', from), keys.size());
        const std::string key = keys.substr(from, comma - from);
        if (key == "a=q") query = true;
        if (key.starts_with("i=")) id = key;
        from = comma + 1;
      }
      if (query) SendAnswer("\x1b_G" + id + ";OK\x1b\\");
      answered_ = kitty_end + 2;
    }
  }
}

void PtyProgram::SendAnswer(const std::string& bytes) {
  if (gap_ == PtyClock::duration::zero()) return Type(bytes);
  for (const char c : bytes) {
    Type(std::string(1, c));
    std::this_thread::sleep_for(gap_);
  }
}

std::string PtyProgram::LeftForShell() {
  std::string left;
  if (held_ < 0) return left;
  // Line by line no more, so that a line not ended can be read too.
  termios modes{};
  tcgetattr(held_, &modes);
  modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  // TCSANOW keeps the input still unread, which TCSAFLUSH would discard.
  tcsetattr(held_, TCSANOW, &modes);
  for (;;) {
    pollfd p{held_, POLLIN, 0};
    char buffer[4096];
    if (poll(&p, 1, 0) != 1) return left;
    const ssize_t n = read(held_, buffer, sizeof buffer);
    if (n <= 0) return left;
    left.append(buffer, static_cast<size_t>(n));
  }
}

void PtyProgram::Type(const std::string& bytes) {
  (void)!write(master_, bytes.data(), bytes.size());
}

// Output is drained between writes because a program blocked on a full output side would stop
// taking input. A short write only advances done by what was accepted.
void PtyProgram::TypeWhileReading(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    pollfd out{master_, POLLOUT, 0};
    if (poll(&out, 1, 10) == 1) {
      const ssize_t n =
          write(master_, bytes.data() + done, std::min<size_t>(4096, bytes.size() - done));
      if (n > 0) done += static_cast<size_t>(n);
    }
    ReadAvailable();
  }
}

void PtyProgram::Resize(unsigned short cols, unsigned short rows) {
  // Cells stay 6 by 13 pixels, as in PtySetup's defaults: 100 columns give 600, 40 rows give 520.
  winsize size{rows, cols, static_cast<unsigned short>(cols * 6),
               static_cast<unsigned short>(rows * 13)};
  ioctl(master_, TIOCSWINSZ, &size);
}

void PtyProgram::HangUp() {
  close(master_);
  // The -1 makes ReadOnce and Exited leave the closed descriptor alone and keeps the destructor
  // from closing it again.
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
    // The pause follows from the bytes just read: 2048 at a rate of 4096 sleep half a second.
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
  // A second wait4 for a reaped child would fail, so the stored code answers later calls.
  if (code_) return true;
  int status = 0;
  rusage usage{};
  if (wait4(pid_, &status, WNOHANG, &usage) != pid_) return false;
  code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  max_rss_kb_ = usage.ru_maxrss;
  if (master_ < 0) return true;
  // What it wrote last (while the terminal is held open, what is there).
  char buffer[65536];
  ssize_t n;
  pollfd p{master_, POLLIN, 0};
  // With the slave held open a read of an empty master would block, so poll checks first;
  // otherwise the failing read ends the loop.
  while ((held_ < 0 || poll(&p, 1, 0) == 1) && (n = read(master_, buffer, sizeof buffer)) > 0)
    out_.append(buffer, static_cast<size_t>(n));
  return true;
}

}  // namespace testing_support
