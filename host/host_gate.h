// Which thread may use the host's side of a run (backend, recorder, clock,
// script) at a time: the program's thread while it is inside a call to the
// host, or the watchdog (watchdog.h) while the program computes without
// calling. Nothing here blocks the watchdog: it only takes the host when the
// program is outside it, and the program's thread, coming back, waits until
// the watchdog lets go (or ends the process). Once the run is ending (an
// exception on its way out of a call, or the program's end) the watchdog
// keeps off for good.
#pragma once

#include <atomic>
#include <cstdint>

namespace host {

class HostGate {
 public:
  // The program's thread. Calls nest (a host call that writes a console
  // line makes another); only the outermost counts.
  void Enter();
  void Leave();
  // The run is ending: the program's thread keeps the host from here on,
  // entered (End) or already inside (MarkEnding).
  void End();
  void MarkEnding();

  // How often the program's thread has entered.
  uint64_t entries() const { return entries_.load(std::memory_order_relaxed); }

  // The watchdog: takes the host if the program is outside it; true if taken.
  bool TryTake();
  void Release();

 private:
  enum State : int { kOutside, kInside, kEnding, kWatchdog };
  std::atomic<int> state_{kOutside};
  std::atomic<uint64_t> entries_{0};
  int depth_ = 0;  // the program's thread's only
};

// A host call of the program's thread: entered for its length, and the run
// ending when an exception leaves it.
class HostCall {
 public:
  explicit HostCall(HostGate& gate);
  ~HostCall();
  HostCall(const HostCall&) = delete;
  HostCall& operator=(const HostCall&) = delete;

 private:
  HostGate& gate_;
  int exceptions_;
};

}  // namespace host
