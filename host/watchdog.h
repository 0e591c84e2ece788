// The host's watchdog: a thread that ends a run the program's thread cannot
// end itself. A signal, a closed window or Ctrl-C in the terminal is
// honoured where the program calls the host (a sample point); a program
// that computes without calling (a `for (;;)`, a loop of PutPixel) would
// never see it. Once the program has made no host call for a short grace
// time, the watchdog takes the host's gate (host_gate.h) and asks the
// backend to look for the user's request to end (Backend::WatchWhileBusy);
// if an interrupt is then requested, or the user's Ctrl-Break has reached
// the machine but no key read to honour it, it ends the run itself: "^C", every
// output finished whole up to its last frame, the terminal given back, exit
// code 255, without touching the emulated machine, which the program's
// thread goes on using until the process ends. It never waits for the
// program's thread, and that thread only waits for it at its next host
// call, so neither can hold the other up.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "host/backend.h"
#include "host/frames.h"
#include "host/host_gate.h"
#include "host/session.h"
#include "tools/convert/error.h"

namespace host {

class Watchdog {
 public:
  // How long the program goes without a host call before the watchdog
  // looks, and how often it looks again.
  static constexpr std::chrono::milliseconds kGrace{250};
  static constexpr std::chrono::milliseconds kTick{50};

  Watchdog(const char* name, Session& session, Backend& backend, FrameRecorder& recorder);
  ~Watchdog();
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

 private:
  void Run();
  // With `failure`, a host failure ends it.
  [[noreturn]] void EndRun(const scaler::Error* failure);

  const char* name_;
  Session& session_;
  HostGate& gate_;
  Backend& backend_;
  FrameRecorder& recorder_;
  std::mutex mutex_;
  std::condition_variable stop_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace host
