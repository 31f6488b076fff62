// Threads kept for the whole process, so that a wave sum does not pay for
// starting and ending them each time (on some machines that costs as much as
// the sum itself).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace diffraction {

class WorkerPool {
 public:
  // The pool of the process; its threads start on first use.
  static WorkerPool& Shared();

  WorkerPool() = default;
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;
  ~WorkerPool();

  // One job: `work` runs on `count` threads at once until each call returns.
  // A job holds the pool; a second job waits for the first to end.
  class Job {
   public:
    Job(WorkerPool& pool, unsigned count, std::function<void()> work);
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;
    // Waits until every call of the work has returned.
    ~Job();
    // How many threads run the work: fewer than asked when the system could
    // not start more, 0 when it could start none.
    unsigned threads() const { return threads_; }

   private:
    WorkerPool& pool_;
    std::unique_lock<std::mutex> hold_;
    unsigned threads_ = 0;
  };

 private:
  void Serve();
  // Threads up to `count`, as many as can be started.
  unsigned Grow(unsigned count);

  std::mutex job_mutex_;  // held by the running Job
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable finished_;
  std::function<void()> work_;
  unsigned calls_to_start_ = 0;
  unsigned calls_running_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace diffraction
