#include "host/terminal/tty.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "host/exit_codes.h"
#include "host/interrupt.h"

namespace host {
namespace {

// What a signal handler needs to give the terminal back: kept in plain
// storage, written only while no handler can run it (signals blocked).
struct RestoreState {
  volatile sig_atomic_t active = 0;
  int out_fd = -1;
  termios saved{};
  char sequence[256] = {};
  size_t length = 0;
  // The answers to status requests still on their way, and how long they
  // are waited for when giving the terminal back.
  volatile sig_atomic_t drain_answers = 0;
  volatile sig_atomic_t drain_attributes = 0;  // and the device attributes
  volatile sig_atomic_t drain_ms = 0;
};
RestoreState g_state;
std::atomic<bool> g_open{false};
volatile sig_atomic_t g_resized = 0;
volatile sig_atomic_t g_stop_asked = 0;
volatile sig_atomic_t g_continued = 0;
bool g_handlers = false;
bool g_atexit_registered = false;

constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGQUIT};
struct sigaction g_previous_crash[std::size(kCrashSignals)];
struct sigaction g_previous_winch;
struct sigaction g_previous_hup;
// Job control: SIGTSTP asks for a stop, SIGCONT tells of one (the shell
// may have changed the terminal meanwhile); SIGTTOU and SIGTTIN stop the
// process while it is in the background.
constexpr int kJobSignals[] = {SIGTSTP, SIGCONT, SIGTTOU, SIGTTIN};
struct sigaction g_previous_job[std::size(kJobSignals)];

// Line settings as saved, now, whether or not the process is in the
// foreground (SIGTTOU would stop it). Async-signal-safe.
void SetModes(const termios& modes) {
  sigset_t ttou, old;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  sigprocmask(SIG_BLOCK, &ttou, &old);
  tcsetattr(STDIN_FILENO, TCSANOW, &modes);
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

// Async-signal-safe: tcflush(3), write(2), poll(2), tcsetattr(3). What the
// terminal has not read yet is discarded first, so that the restoring
// sequence fits at once and reaches a terminal that reads again whole;
// a terminal that takes nothing still costs at most 50 ms.
void WriteWhole(const char* p, size_t left) {
  for (int tries = 0; left > 0 && tries < 5; ++tries) {
    const ssize_t n = write(g_state.out_fd, p, left);
    if (n > 0) {
      p += n;
      left -= static_cast<size_t>(n);
    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
      break;
    } else {
      pollfd out{g_state.out_fd, POLLOUT, 0};
      poll(&out, 1, 10);
    }
  }
}

// Reads what the terminal sends (dropped) until `answers` answers to status
// requests ("CSI 0 n") have come, and where `attributes`, the answer to the
// device attributes request ("CSI ? ... c"), or `ms`: so that none reaches
// the shell after us. Nothing is asked here: a request of its own would be
// answered to the shell by a terminal that reads again only after the end.
void DrainAnswers(int answers, bool attributes, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  int state = 0;  // 0 text, 1 ESC, 2 ESC [, 3 ESC [ 0, 4 ESC [ ? and parameters
  while (answers > 0 || attributes) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now())
            .count();
    pollfd in{STDIN_FILENO, POLLIN, 0};
    if (left <= 0 || poll(&in, 1, static_cast<int>(left)) != 1 || !(in.revents & POLLIN)) return;
    char buffer[4096];
    const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0) return;
    for (ssize_t i = 0; i < n; ++i) {
      const char c = buffer[i];
      if (state == 3 && c == 'n') {
        --answers;
        state = 0;
      } else if (state == 4 && c == 'c') {
        attributes = false;
        state = 0;
      } else if (state == 4 && ((c >= '0' && c <= '9') || c == ';')) {
        continue;
      } else if (state == 1 && c == '[') {
        state = 2;
      } else if (state == 2 && (c == '0' || c == '?')) {
        state = c == '0' ? 3 : 4;
      } else {
        state = c == '\x1b' ? 1 : 0;
      }
    }
  }
}

void RestoreNow() {
  const int answers = g_state.drain_answers, drain_ms = g_state.drain_ms;
  const bool attributes = g_state.drain_attributes != 0;
  if (!g_state.active) return;
  g_state.active = 0;
  g_state.drain_answers = 0;
  g_state.drain_attributes = 0;
  tcflush(g_state.out_fd, TCOFLUSH);
  WriteWhole(g_state.sequence, g_state.length);
  if ((answers > 0 || attributes) && drain_ms > 0) DrainAnswers(answers, attributes, drain_ms);
  SetModes(g_state.saved);
}

extern "C" void OnCrash(int signal) {
  RestoreNow();
  // Raised again with the default action, so that the process ends as it
  // would have (core dump, exit status).
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal, &fallback, nullptr);
  raise(signal);
}

extern "C" void OnWinch(int) {
  g_resized = 1;
  WakeWaits();
}

extern "C" void OnJobSignal(int signal) {
  if (signal == SIGTSTP)
    g_stop_asked = 1;
  else
    g_continued = 1;
  WakeWaits();
}

void SetAction(int signal, void (*handler)(int), struct sigaction* previous) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, previous);
}

// Raw mode and the alternate screen, from the modes saved.
void TakeOver() {
  termios raw = g_state.saved;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                        IXON | IXOFF);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  // In the background this stops the process (SIGTTOU) until it is in the
  // foreground again: it never takes the terminal from the shell.
  tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  static constexpr char kEnter[] = "\x1b[?1049h\x1b[?25l\x1b[?7l\x1b[0m\x1b[H\x1b[2J";
  WriteWhole(kEnter, sizeof kEnter - 1);
}

extern "C" void OnHangUp(int) {
  // The terminal is gone (or going): end as an interrupt does.
  std::raise(SIGTERM);
}

void AtExit() {
  RestoreNow();
}

void BuildSequence(std::string_view leave) {
  // CAN and ST end a sequence (an image, a character) cut off; the
  // synchronized update ends; then the colours, autowrap, cursor and the
  // main screen come back.
  std::string s = "\x18\x1b\\";
  s += leave;
  s += "\x1b[?2026l\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l";
  const size_t n = std::min(s.size(), sizeof g_state.sequence);
  std::memcpy(g_state.sequence, s.data(), n);
  g_state.length = n;
}

}  // namespace

std::unique_ptr<Tty> Tty::Open() {
  const auto refuse = [](const std::string& why) { return scaler::Error(ExitCode::kUsage, why); };
  if (!isatty(STDOUT_FILENO)) throw refuse("standard output is not a terminal");
  if (!isatty(STDIN_FILENO)) throw refuse("standard input is not a terminal");
  // Opened for writing only (`<&1`, `0>/dev/tty`): poll() says there is
  // input that read() cannot take.
  const int in_flags = fcntl(STDIN_FILENO, F_GETFL);
  if (in_flags < 0 || (in_flags & O_ACCMODE) == O_WRONLY)
    throw refuse("standard input is not open for reading");
  if (g_open.exchange(true)) throw refuse("the terminal is in use");
  // A description of our own for non-blocking writes, so that the flag
  // never reaches the shell's (shared) one.
  int fd = -1;
  if (const char* name = ttyname(STDOUT_FILENO))
    fd = open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) fd = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  if (fd < 0) {
    g_open = false;
    throw refuse(std::string("cannot write to the terminal: ") + std::strerror(errno));
  }
  return std::unique_ptr<Tty>(new Tty(fd));
}

Tty::~Tty() {
  Restore();
  close(out_fd_);
  g_open = false;
}

bool Tty::entered() const {
  return g_state.active != 0;
}

void Tty::Enter(std::string_view leave) {
  termios saved{};
  if (tcgetattr(STDIN_FILENO, &saved) != 0) return;
  sigset_t all, old;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &old);
  g_state.saved = saved;
  g_state.out_fd = out_fd_;
  BuildSequence(leave);
  g_state.active = 1;
  g_stop_asked = 0;
  g_continued = 0;
  struct sigaction crash {};
  crash.sa_handler = OnCrash;
  sigemptyset(&crash.sa_mask);
  crash.sa_flags = static_cast<int>(SA_RESETHAND | SA_NODEFER);
  for (size_t i = 0; i < std::size(kCrashSignals); ++i)
    sigaction(kCrashSignals[i], &crash, &g_previous_crash[i]);
  SetAction(SIGWINCH, OnWinch, &g_previous_winch);
  sigaction(SIGHUP, nullptr, &g_previous_hup);
  // Left alone where the host already handles it (as an interrupt).
  if (g_previous_hup.sa_handler == SIG_DFL) SetAction(SIGHUP, OnHangUp, nullptr);
  for (size_t i = 0; i < std::size(kJobSignals); ++i) {
    const int signal = kJobSignals[i];
    SetAction(signal, signal == SIGTSTP || signal == SIGCONT ? OnJobSignal : SIG_DFL,
              &g_previous_job[i]);
  }
  g_handlers = true;
  if (!g_atexit_registered) {
    g_atexit_registered = true;
    std::atexit(AtExit);
  }
  sigprocmask(SIG_SETMASK, &old, nullptr);
  TakeOver();
}

void Tty::AwaitAnswers(int answers, bool attributes, int ms) {
  g_state.drain_answers = answers;
  g_state.drain_attributes = attributes;
  g_state.drain_ms = ms;
}

void Tty::Restore() {
  sigset_t all, old;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &old);
  RestoreNow();
  if (g_handlers) {
    g_handlers = false;
    for (size_t i = 0; i < std::size(kCrashSignals); ++i)
      sigaction(kCrashSignals[i], &g_previous_crash[i], nullptr);
    for (size_t i = 0; i < std::size(kJobSignals); ++i)
      sigaction(kJobSignals[i], &g_previous_job[i], nullptr);
    sigaction(SIGWINCH, &g_previous_winch, nullptr);
    sigaction(SIGHUP, &g_previous_hup, nullptr);
  }
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

bool Tty::StopAsked() {
  const bool was = g_stop_asked != 0;
  g_stop_asked = 0;
  return was;
}

bool Tty::Continued() {
  const bool was = g_continued != 0;
  g_continued = 0;
  return was;
}

void Tty::Stop() {
  if (!g_state.active) return;
  sigset_t all, old;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &old);
  RestoreNow();
  SetAction(SIGTSTP, SIG_DFL, nullptr);
  sigprocmask(SIG_SETMASK, &old, nullptr);
  // Stops here until continued (`fg`).
  raise(SIGTSTP);
  sigprocmask(SIG_BLOCK, &all, &old);
  SetAction(SIGTSTP, OnJobSignal, nullptr);
  g_stop_asked = 0;
  g_continued = 0;
  // The modes as the shell left them now are those to give back.
  termios saved{};
  if (tcgetattr(STDIN_FILENO, &saved) == 0) g_state.saved = saved;
  g_state.active = 1;
  sigprocmask(SIG_SETMASK, &old, nullptr);
  TakeOver();
}

bool Tty::IsStopKey(char c) const {
  const termios& modes = g_state.saved;
  return (modes.c_lflag & ISIG) && modes.c_cc[VSUSP] != _POSIX_VDISABLE &&
         static_cast<char>(modes.c_cc[VSUSP]) == c;
}

void Tty::TakeAgain() {
  if (g_state.active) TakeOver();
}

TermSize Tty::Size() const {
  TermSize size;
  winsize ws{};
  if (ioctl(out_fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    size.cols = ws.ws_col;
    size.rows = ws.ws_row;
    if (ws.ws_xpixel > 0 && ws.ws_ypixel > 0) {
      size.cell_width = std::min(ws.ws_xpixel / ws.ws_col, kMaxCellPixels);
      size.cell_height = std::min(ws.ws_ypixel / ws.ws_row, kMaxCellPixels);
    }
  }
  return size;
}

bool Tty::Resized() {
  const bool was = g_resized != 0;
  g_resized = 0;
  return was;
}

size_t Tty::WriteSome(std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(out_fd_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) broken_ = true;
      break;
    }
  }
  return done;
}

bool Tty::WriteAll(std::string_view bytes, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!bytes.empty()) {
    bytes.remove_prefix(WriteSome(bytes));
    if (bytes.empty()) break;
    if (broken_) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          end - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0 || InterruptRequested()) return false;
    pollfd out{out_fd_, POLLOUT, 0};
    poll(&out, 1, static_cast<int>(left));
  }
  return true;
}

Tty::Read Tty::ReadSome(std::string& into) {
  char buffer[4096];
  const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
  if (n > 0) {
    into.append(buffer, static_cast<size_t>(n));
    return Read::kData;
  }
  if (n == 0) return Read::kEnd;
  return errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK ? Read::kNothing : Read::kFailed;
}

}  // namespace host
