/*
 * Passes the host between two threads through one atomic state, taken with acquire and given back
 * with release so that each thread sees what the other wrote. The program's thread waits while the
 * watchdog holds it; the watchdog's TryTake gives up at once.
 */
#include "host/host_gate.h"

#include <exception>

namespace host {

void HostGate::Enter() {
  if (depth_++ > 0) return;
  entries_.fetch_add(1, std::memory_order_relaxed);
  int seen = kOutside;
  while (!state_.compare_exchange_weak(seen, kInside, std::memory_order_acquire)) {
    // An ending run stays kEnding, so that TryTake goes on failing.
    if (seen == kEnding) return;
    if (seen == kWatchdog) state_.wait(kWatchdog, std::memory_order_acquire);
    seen = kOutside;
  }
}

void HostGate::Leave() {
  if (--depth_ > 0) return;
  int inside = kInside;
  // Changes nothing when the state is kEnding, which must outlast the call.
  state_.compare_exchange_strong(inside, kOutside, std::memory_order_release);
}

void HostGate::MarkEnding() {
  state_.store(kEnding, std::memory_order_release);
}

void HostGate::End() {
  Enter();
  MarkEnding();
}

bool HostGate::TryTake() {
  int outside = kOutside;
  return state_.compare_exchange_strong(outside, kWatchdog, std::memory_order_acquire);
}

void HostGate::Release() {
  state_.store(kOutside, std::memory_order_release);
  state_.notify_all();
}

HostCall::HostCall(HostGate& gate) : gate_(gate), exceptions_(std::uncaught_exceptions()) {
  gate_.Enter();
}

HostCall::~HostCall() {
  // More exceptions in flight than at construction means that one is leaving this call; one
  // already under way does not count.
  if (std::uncaught_exceptions() > exceptions_) gate_.MarkEnding();
  gate_.Leave();
}

}  // namespace host
