#include "host/watchdog.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "host/exit_codes.h"
#include "host/interrupt.h"
#include "host/output/write_deadline.h"

namespace host {

Watchdog::Watchdog(const char* name, Session& session, Backend& backend, FrameRecorder& recorder)
    : name_(name),
      session_(session),
      gate_(session.gate()),
      backend_(backend),
      recorder_(recorder) {
#if !defined(__EMSCRIPTEN__) || defined(__EMSCRIPTEN_PTHREADS__)
  // The thread takes no signals: each must reach the program's thread,
  // whose waits (a poll on the terminal, SIGWINCH's redraw) it wakes. It is
  // made with all of them blocked, which it inherits.
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &before);
  thread_ = std::thread([this] { Run(); });
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
#endif
}

Watchdog::~Watchdog() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  stop_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void Watchdog::Run() {
  using Clock = std::chrono::steady_clock;
  uint64_t entries = gate_.entries();
  Clock::time_point quiet_since = Clock::now();
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stop_.wait_for(lock, kTick, [this] { return stopping_; })) {
    const Clock::time_point now = Clock::now();
    if (const uint64_t seen = gate_.entries(); seen != entries) {
      entries = seen;
      quiet_since = now;
      continue;
    }
    if (now - quiet_since < kGrace) continue;
    if (!gate_.TryTake()) {
      // Inside a call (a key read, a wait): the grace counts from its end.
      quiet_since = now;
      continue;
    }
    try {
      backend_.WatchWhileBusy();
    } catch (const scaler::Error& e) {
      EndRun(&e);
    }
    if (InterruptRequested() || session_.break_typed()) EndRun(nullptr);
    gate_.Release();
  }
}

// As the launcher ends a run: "^C" and 255 (an output given up on while
// ending included, with its line), or a host failure's line and its code.
// The process ends here, so that nothing unwinds under the program's thread.
void Watchdog::EndRun(const scaler::Error* failure) {
  std::string message = failure ? failure->message() : "";
  try {
    if (!failure) backend_.ConsoleLine("^C");
    recorder_.Finish();
  } catch (const scaler::Error& e) {
    if (message.empty()) message = e.what();
  }
  std::fflush(stdout);
  if (!message.empty()) std::fprintf(stderr, "%s: %s\n", name_, message.c_str());
  std::fflush(stderr);
  _exit(ToInt(failure && !WriteDeadlineBegun() ? failure->exit_code() : ExitCode::kBreak));
}

}  // namespace host
