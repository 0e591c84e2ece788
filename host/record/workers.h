// A few threads that encode recorded frames beside the program, so that the
// program waits for an encoder only when they fall behind.
//
// Tasks run in any order, each on one worker at a time; a task is given the
// index of the worker that runs it, for the scratch space that worker owns.
// Submit waits while a few tasks per worker are queued or running, so memory
// stays bounded. With no threads (a single processor) Submit runs the task
// itself. Waiting is on condition variables, never by spinning. Workers
// block every signal, so that signals reach the program's own thread.
#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace host {

// Threads for the encoders: the processors this process may run on, less
// one for the program, at most four; 0 on a single processor.
int RecorderThreads();

class Workers {
 public:
  using Task = std::function<void(int worker)>;

  explicit Workers(int threads, int queue_per_worker = 2);
  // Finishes the queued tasks first.
  ~Workers();
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

  // Worker indices run from 0 to slots() - 1.
  int slots() const { return threads_.empty() ? 1 : static_cast<int>(threads_.size()); }
  int limit() const { return limit_; }

  void Submit(Task task);
  // Blocks until `ready()` holds; it is called under the lock, again each
  // time a task ends. A task's result is so seen once the task has ended.
  void WaitUntil(const std::function<bool()>& ready);
  void WaitAll();
  // Rethrows the first exception a task threw, once.
  void RethrowFailure();

 private:
  void Run(int worker);
  void RunOne(const Task& task, int worker);

  std::mutex mutex_;
  std::condition_variable work_;      // a task was queued, or stop
  std::condition_variable finished_;  // a task ended
  std::deque<Task> queue_;
  int busy_ = 0;  // queued or running
  int limit_;
  bool stop_ = false;
  std::exception_ptr failure_;
  std::vector<std::thread> threads_;
};

}  // namespace host
