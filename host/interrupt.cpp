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
  // Interrupted system calls go on: every wait of the host is bounded and
  // looks at the flag, and nothing else is left half done.
  action.sa_flags = SA_RESTART;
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
