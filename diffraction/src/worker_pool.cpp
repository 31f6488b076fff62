#include "worker_pool.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace diffraction {

WorkerPool& WorkerPool::Shared() {
  // Never destroyed: the end of the process ends its idle threads at once,
  // where waking and joining each of them costs a short run dearly.
  static WorkerPool* const pool = new WorkerPool;
  return *pool;
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

unsigned WorkerPool::Grow(unsigned count) {
  try {
    while (threads_.size() < count) threads_.emplace_back([this] { Serve(); });
  } catch (const std::system_error&) {
    // Fewer threads, then; the job makes do with those.
  }
  return std::min(count, static_cast<unsigned>(threads_.size()));
}

void WorkerPool::Serve() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || calls_to_start_ > 0; });
    if (stopping_) return;
    --calls_to_start_;
    ++calls_running_;
    const std::function<void()>& work = work_;
    lock.unlock();
    work();
    lock.lock();
    if (--calls_running_ == 0 && calls_to_start_ == 0) finished_.notify_all();
  }
}

WorkerPool::Job::Job(WorkerPool& pool, unsigned count, std::function<void()> work)
    : pool_(pool), hold_(pool.job_mutex_) {
  threads_ = pool_.Grow(count);
  {
    std::lock_guard lock(pool_.mutex_);
    pool_.work_ = std::move(work);
    pool_.calls_to_start_ = threads_;
  }
  pool_.wake_.notify_all();
}

WorkerPool::Job::~Job() {
  std::unique_lock lock(pool_.mutex_);
  pool_.finished_.wait(lock,
                       [this] { return pool_.calls_to_start_ == 0 && pool_.calls_running_ == 0; });
  pool_.work_ = nullptr;
}

}  // namespace diffraction
