#include "worker_pool.h"

#include <sys/mman.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <unistd.h>

#include <cstddef>
#include <utility>

namespace field {

namespace {

// How many threads a new thread starts before it serves: the threads of a
// first job then start in a tree, each after a few others, instead of one
// after another on the caller.
constexpr unsigned kThreadsStartedByEach = 2;

// The work needs a few kilobytes of stack; a stack is only address space
// until it is used.
constexpr std::size_t kStackSize = std::size_t{256} << 10;

}  // namespace

WorkerPool& WorkerPool::Shared() {
  // Never destroyed: the end of the process ends its idle threads at once,
  // where waking and joining each of them costs a short run dearly.
  static WorkerPool* const pool = new WorkerPool;
  return *pool;
}

WorkerPool::~WorkerPool() {
  {
    std::unique_lock lock(mutex_);
    stopping_ = true;
    // A thread being started is joined below only once it is in the list.
    finished_.wait(lock, [this] { return threads_starting_ == 0; });
  }
  wake_.notify_all();
  for (const pthread_t thread : threads_) pthread_join(thread, nullptr);
}

unsigned WorkerPool::ThreadCount() {
  std::lock_guard lock(mutex_);
  return static_cast<unsigned>(threads_.size());
}

void WorkerPool::MakeStacks(unsigned count) {
  if (stacks_.size() >= count) return;
  // All at once, below a guard page each, while the caller may still be
  // the only thread: a change of the address space while threads run on
  // other CPUs makes each of them flush its address translations.
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const std::size_t each = kStackSize + page;
  const std::size_t missing = count - stacks_.size();
  void* const block = mmap(nullptr, each * missing, PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
  if (block == MAP_FAILED) return;  // the threads then get the system's stacks
  stacks_.reserve(count);
  for (std::size_t k = 0; k < missing; ++k) {
    std::byte* const guard = static_cast<std::byte*>(block) + k * each;
    mprotect(guard, page, PROT_NONE);
    stacks_.push_back(guard + page);
  }
}

bool WorkerPool::CreateThread(pthread_t& thread, unsigned index) {
  // Nothing here allocates: the new threads inherit this thread's signal
  // mask and run where the system places them.
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  if (index < stacks_.size()) pthread_attr_setstack(&attributes, stacks_[index], kStackSize);
  const bool created = pthread_create(&thread, &attributes, &WorkerPool::ThreadMain, this) == 0;
  pthread_attr_destroy(&attributes);
  return created;
}

void WorkerPool::StartThreads(unsigned limit) {
  std::unique_lock lock(mutex_);
  for (unsigned started = 0; started < limit && !stopping_ && threads_started_ < threads_wanted_;
       ++started) {
    const unsigned index = threads_started_++;
    ++threads_starting_;
    lock.unlock();
    // A system that can start no thread (or no more) leaves the work to the
    // threads there are, the caller's at least.
    pthread_t thread{};
    const bool created = CreateThread(thread, index);
    lock.lock();
    --threads_starting_;
    if (created) {
      threads_.push_back(thread);
    } else {
      --threads_started_;
      threads_wanted_ = threads_started_;
    }
    if (threads_starting_ == 0) finished_.notify_all();
    if (!created) return;
  }
}

void* WorkerPool::ThreadMain(void* pool) noexcept {
  static_cast<WorkerPool*>(pool)->Serve();
  return nullptr;
}

void WorkerPool::Serve() {
  StartThreads(kThreadsStartedByEach);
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

void WorkerPool::StartAhead(unsigned count) {
  {
    std::lock_guard lock(mutex_);
    Want(count);
  }
  StartThreads(1);
}

void WorkerPool::Want(unsigned count) {
  if (threads_wanted_ >= count) return;
#if defined(__GLIBC__)
  // One allocator arena for the process: a thread that starts others
  // allocates (the new thread's TLS), and an arena of its own would cost a
  // 128 MB mapping and its set-up under the address space's lock.
  if (threads_wanted_ == 0) mallopt(M_ARENA_MAX, 1);
#endif
  threads_wanted_ = count;
  threads_.reserve(count);
  MakeStacks(count);
}

WorkerPool::Job::Job(WorkerPool& pool, unsigned count, std::function<void()> work)
    : pool_(pool), hold_(pool.job_mutex_) {
  {
    std::lock_guard lock(pool_.mutex_);
    pool_.work_ = std::move(work);
    pool_.calls_to_start_ = count;
    pool_.Want(count);
  }
  pool_.wake_.notify_all();
  // One thread from here; the new threads start the others.
  pool_.StartThreads(1);
}

WorkerPool::Job::~Job() {
  std::unique_lock lock(pool_.mutex_);
  pool_.calls_to_start_ = 0;
  pool_.finished_.wait(lock, [this] { return pool_.calls_running_ == 0; });
  pool_.work_ = nullptr;
}

}  // namespace field
