/*
 * One mutex guards the queue, the busy count, the stop flag and the stored failure. Submit queues
 * a task and wakes a worker; Run takes it, runs it with the lock released, then lowers the count
 * and wakes those waiting on finished_. An exception thrown by a task stays stored until
 * RethrowFailure takes it.
 */
#include "host/record/workers.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <csignal>
#include <utility>

namespace host {

int RecorderThreads() {
  cpu_set_t set;
  CPU_ZERO(&set);
  int cpus = 1;
  if (sched_getaffinity(0, sizeof set, &set) == 0) cpus = CPU_COUNT(&set);
  // 8 processors give 4 threads, 2 give 1; if the affinity call fails, cpus stays 1 and the result
  // is 0.
  return cpus <= 1 ? 0 : std::min(cpus - 1, 4);
}

Workers::Workers(int threads, int queue_per_worker)
    : limit_(std::max(threads, 1) * std::max(queue_per_worker, 1)) {
  if (threads <= 0) return;
  // Threads inherit the signal mask of the thread that makes them.
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  for (int i = 0; i < threads; ++i) threads_.emplace_back([this, i] { Run(i); });
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

Workers::~Workers() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  work_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void Workers::RunOne(const Task& task, int worker) {
  try {
    task(worker);
  } catch (...) {
    std::lock_guard lock(mutex_);
    // A later failure is dropped while an earlier one is still stored.
    if (!failure_) failure_ = std::current_exception();
  }
}

void Workers::Submit(Task task) {
  if (threads_.empty()) {
    RunOne(task, 0);
    return;
  }
  {
    std::unique_lock lock(mutex_);
    // Running tasks count too: 4 threads with 2 per worker block here at 8.
    finished_.wait(lock, [&] { return busy_ < limit_; });
    queue_.push_back(std::move(task));
    ++busy_;
  }
  work_.notify_one();
}

void Workers::Run(int worker) {
  for (;;) {
    Task task;
    {
      std::unique_lock lock(mutex_);
      work_.wait(lock, [&] { return stop_ || !queue_.empty(); });
      // Stop alone ends no worker; the queue must also be empty, so queued tasks still run.
      if (queue_.empty()) return;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    RunOne(task, worker);
    {
      std::lock_guard lock(mutex_);
      // Lowered only after the task returned, so a waiter that sees 0 also sees its results.
      --busy_;
    }
    finished_.notify_all();
  }
}

void Workers::WaitUntil(const std::function<bool()>& ready) {
  std::unique_lock lock(mutex_);
  finished_.wait(lock, ready);
}

void Workers::WaitAll() {
  std::unique_lock lock(mutex_);
  finished_.wait(lock, [&] { return busy_ == 0; });
}

void Workers::RethrowFailure() {
  std::exception_ptr failure;
  {
    std::lock_guard lock(mutex_);
    failure = std::exchange(failure_, nullptr);
  }
  if (failure) std::rethrow_exception(failure);
}

}  // namespace host
