#include "host/interrupt.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "host/exit_codes.h"
#include "host/output/write_deadline.h"
#include "platform/machine.h"
#include "platform/runtime.h"

namespace host {
namespace {

std::atomic<bool> g_interrupt{false};
// The wake pipe's ends, non-blocking: a handler never waits on a full one,
// and a full one already wakes the wait.
int g_wake[2] = {-1, -1};

void OpenWakePipe() {
#ifndef __EMSCRIPTEN__  // no signals there
  if (g_wake[0] >= 0) return;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
  g_wake[1] = fds[1];
  g_wake[0] = fds[0];
#endif
}

extern "C" void OnSignal(int) {
  g_interrupt.store(true);
  BeginWriteDeadline();
  WakeWaits();
}

}  // namespace

int WakeFd() {
  return g_wake[0];
}

void WakeWaits() {
  if (g_wake[1] < 0) return;
  const int saved = errno;
  const char byte = 0;
  [[maybe_unused]] const ssize_t n = write(g_wake[1], &byte, 1);
  errno = saved;
}

void DrainWakes() {
  if (g_wake[0] < 0) return;
  char bytes[64];
  while (read(g_wake[0], bytes, sizeof bytes) > 0) {
  }
}

void InstallInterruptHandlers() {
  // Before the handlers, which write to it.
  OpenWakePipe();
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a system call that would wait for good (opening a FIFO
  // that no one reads) gives up with EINTR. The host's own waits are
  // bounded and look at the flag, and its writes go on after EINTR.
  action.sa_flags = 0;
  // A signal ignored at start stays ignored: `nohup` ignores SIGHUP, a
  // shell's background job SIGINT, and that is the user's choice.
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction before {};
    if (sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    sigaction(signal, &action, nullptr);
  }
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
}

bool InterruptRequested() {
  return g_interrupt.load();
}
void RequestInterrupt() {
  g_interrupt.store(true);
  BeginWriteDeadline();
  WakeWaits();
}
void ClearInterrupt() {
  g_interrupt.store(false);
  ClearWriteDeadline();
}

void HonourInterrupt() {
  if (!g_interrupt.exchange(false)) return;
  platform::TheMachine().console.WriteLine("^C");
  platform::Halt(ToInt(ExitCode::kBreak));
}

}  // namespace host
