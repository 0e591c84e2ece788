#include "host/interrupt.h"

#include <signal.h>

#include <atomic>

#include "host/exit_codes.h"
#include "host/output/write_deadline.h"
#include "platform/machine.h"
#include "platform/runtime.h"

namespace host {
namespace {

std::atomic<bool> g_interrupt{false};

extern "C" void OnSignal(int) {
  g_interrupt.store(true);
  BeginWriteDeadline();
}

}  // namespace

void InstallInterruptHandlers() {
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
