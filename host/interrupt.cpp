#include "host/interrupt.h"

#include <atomic>
#include <csignal>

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
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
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
