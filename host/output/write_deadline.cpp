#include "host/output/write_deadline.h"

#include <poll.h>
#include <time.h>

#include <atomic>
#include <cerrno>
#include <cstdint>

namespace host {
namespace {

// Nanoseconds of CLOCK_MONOTONIC; 0: no deadline. A plain integer, so that a
// signal handler may set it.
std::atomic<int64_t> g_deadline_ns{0};
static_assert(std::atomic<int64_t>::is_always_lock_free);

constexpr int kSliceMs = 100;

int64_t NowNs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

}  // namespace

void BeginWriteDeadline() {
  int64_t none = 0;
  const int64_t deadline =
      NowNs() + std::chrono::duration_cast<std::chrono::nanoseconds>(kWriteGrace).count();
  g_deadline_ns.compare_exchange_strong(none, deadline);
}

bool WriteDeadlineBegun() {
  return g_deadline_ns.load() != 0;
}

bool WriteDeadlinePassed() {
  const int64_t deadline = g_deadline_ns.load();
  return deadline != 0 && NowNs() >= deadline;
}

void ClearWriteDeadline() {
  g_deadline_ns.store(0);
}

bool WaitWritable(int fd) {
  for (;;) {
    if (WriteDeadlinePassed()) return false;
    pollfd one{fd, POLLOUT, 0};
    const int ready = ::poll(&one, 1, kSliceMs);
    // Writable, or an error the next write reports (a reader gone: EPIPE).
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return true;
  }
}

}  // namespace host
