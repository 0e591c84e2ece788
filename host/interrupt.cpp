#include "host/interrupt.h"

#include <signal.h>

#include <atomic>

#include "platform/machine.h"
#include "platform/runtime.h"

namespace host {
namespace {

std::atomic<bool> g_interrupt{false};

extern "C" void OnSignal(int) {
  g_interrupt.store(true);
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
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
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
}
void ClearInterrupt() {
  g_interrupt.store(false);
}

void HonourInterrupt() {
  if (!g_interrupt.exchange(false)) return;
  platform::TheMachine().console.WriteLine("^C");
  platform::Halt(255);
}

}  // namespace host
