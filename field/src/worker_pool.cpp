#include "worker_pool.h"

#include <signal.h>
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
// after another on the caller. Measured whole-process on 15 CPUs: two
// each 1.27 ms, three 1.20, four 1.19, six 1.18, all 1.19.
constexpr unsigned kThreadsStartedByEach = 4;
// The same for waking the threads that wait for a job (each wake-up costs
// the waker about 10 µs here): two 0.25 ms a field in one process, three
// 0.24, four 0.245.
constexpr unsigned kThreadsWokenByEach = 3;

// The work needs a few kilobytes of stack; a stack is only address space
// until it is used.
constexpr std::size_t kStackSize = std::size_t{256} << 10;

// madvise's guard region advice (Linux 6.13), in case the headers predate it.
#if defined(MADV_GUARD_INSTALL)
constexpr int kGuardInstall = MADV_GUARD_INSTALL;
#else
constexpr int kGuardInstall = 102;
#endif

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
    stopping_.store(true, std::memory_order_release);
    // A thread being started is joined below only once it is in the list.
    finished_.wait(lock, [this] { return threads_starting_ == 0; });
  }
  jobs_posted_.fetch_add(1, std::memory_order_release);
  jobs_posted_.notify_all();
  for (const pthread_t thread : threads_) pthread_join(thread, nullptr);
}

unsigned WorkerPool::ThreadCount() {
  std::lock_guard lock(mutex_);
  return static_cast<unsigned>(threads_.size());
}

void WorkerPool::MakeStacks(unsigned count) {
  if (stacks_.size() >= count) return;
  // All in one mapping, each stack above a page of its own that becomes its
  // guard: each thread protects its guard page itself as it starts, so
  // the thread that starts the pool makes one mapping and no more.
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const std::size_t each = kStackSize + page;
  const std::size_t missing = count - stacks_.size();
  void* const block = mmap(nullptr, each * missing, PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
  if (block == MAP_FAILED) return;  // the threads then get the system's stacks
  stacks_.reserve(count);
  for (std::size_t k = 0; k < missing; ++k) {
    stacks_.push_back(static_cast<std::byte*>(block) + k * each + page);
  }
}

std::optional<WorkerPool::Stack> WorkerPool::OwnStack() {
  const auto* here = static_cast<const std::byte*>(__builtin_frame_address(0));
  const std::lock_guard lock(mutex_);
  for (unsigned k = 0; k < stacks_.size(); ++k) {
    auto* const bottom = static_cast<std::byte*>(stacks_[k]);
    if (here >= bottom && here < bottom + kStackSize) return Stack{k, bottom};
  }
  return std::nullopt;
}

void WorkerPool::ProtectGuardBelow(std::byte* stack_bottom) {
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  std::byte* const guard = stack_bottom - page;
  // A guard region marks the page in the page table and leaves the mapping
  // whole; a protected page splits it in three under the address space's
  // write lock, which the threads starting alongside (and their first
  // faults) then queue for. Kernels without guard regions refuse the advice.
  // The page was never touched: no other CPU has it in its translations.
  if (madvise(guard, page, kGuardInstall) != 0) mprotect(guard, page, PROT_NONE);
}

bool WorkerPool::CreateThread(pthread_t& thread, unsigned index) {
  // Nothing here allocates on a worker. The new threads inherit a signal
  // mask that blocks every signal sent to the process, so the thread that
  // started the pool, whose handlers know the run, takes them all (the
  // faults stay with the thread that makes them).
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  if (index < stacks_.size()) pthread_attr_setstack(&attributes, stacks_[index], kStackSize);
  // The system may queue a new thread on the CPU of the thread that made
  // it, where it waits until that thread sleeps or its turn ends. The first
  // thread's maker goes on with the run: the first thread begins on the
  // process's other CPUs and takes them all back as it starts (the threads
  // it starts then go where the system sends them). Its maker is the
  // pool's starter, whose allocations (the CPU set's copy) are its own.
  if (index == 0 && index < stacks_.size() && process_cpus_known_) {
    cpu_set_t others = process_cpus_;
    if (const int own = sched_getcpu(); own >= 0) CPU_CLR(static_cast<std::size_t>(own), &others);
    if (CPU_COUNT(&others) > 0) pthread_attr_setaffinity_np(&attributes, sizeof others, &others);
  }
  sigset_t blocked;
  sigset_t previous;
  sigfillset(&blocked);
  for (const int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS})
    sigdelset(&blocked, fault);
  pthread_sigmask(SIG_BLOCK, &blocked, &previous);
  const bool created = pthread_create(&thread, &attributes, &WorkerPool::ThreadMain, this) == 0;
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  pthread_attr_destroy(&attributes);
  return created;
}

void WorkerPool::StartThreads(unsigned limit) {
  std::unique_lock lock(mutex_);
  for (unsigned started = 0; started < limit && !stopping_.load(std::memory_order_relaxed) &&
                             threads_started_ < threads_wanted_;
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

bool WorkerPool::TakeCall() {
  std::uint64_t calls = calls_.load(std::memory_order_acquire);
  while ((calls >> kToBeginShift) != 0) {
    if (calls_.compare_exchange_weak(calls, calls - kOneToBegin + 1, std::memory_order_acq_rel)) {
      return true;
    }
  }
  return false;
}

void WorkerPool::EndCall() {
  const std::uint64_t before = calls_.fetch_sub(1, std::memory_order_acq_rel);
  if ((before & kRunningMask) == 1) calls_.notify_all();
}

void WorkerPool::Serve() {
  if (const std::optional<Stack> stack = OwnStack()) {
    ProtectGuardBelow(stack->bottom);
    // The first thread began away from its starter's CPU (CreateThread).
    if (stack->index == 0 && process_cpus_known_) {
      sched_setaffinity(0, sizeof process_cpus_, &process_cpus_);
    }
  }
  StartThreads(kThreadsStartedByEach);
  // Every thread waits on the count of jobs posted and takes its calls by
  // itself, so the threads a job wakes go to work side by side, none
  // waiting for a lock another woken thread holds.
  std::uint32_t seen = jobs_posted_.load(std::memory_order_acquire);
  for (;;) {
    while (TakeCall()) {
      work_();
      EndCall();
    }
    if (stopping_.load(std::memory_order_acquire) ||
        last_job_posted_.load(std::memory_order_acquire)) {
      return;
    }
    jobs_posted_.wait(seen, std::memory_order_acquire);
    seen = jobs_posted_.load(std::memory_order_acquire);
    WakeWaitingThreads();
  }
}

void WorkerPool::WakeWaitingThreads() {
  // Each wake-up costs the waker several microseconds (more with an idle
  // CPU to wake): every woken thread wakes a few more, so that the wake-ups
  // of a job spread in a tree, the caller's part of them short.
  for (unsigned k = 0; k < kThreadsWokenByEach; ++k) jobs_posted_.notify_one();
}

void WorkerPool::StartAhead(unsigned count) {
  {
    std::lock_guard lock(mutex_);
    Want(count);
  }
  StartThreads(1);
}

void WorkerPool::EndWithNextJob() {
  const std::lock_guard hold(job_mutex_);
  end_with_next_job_ = true;
}

void WorkerPool::Want(unsigned count) {
  if (threads_wanted_ >= count) return;
  if (threads_wanted_ == 0) {
#if defined(__GLIBC__)
    // One allocator arena for the process: a thread that starts others
    // allocates (the new thread's TLS), and an arena of its own would cost a
    // 128 MB mapping and its set-up under the address space's lock.
    mallopt(M_ARENA_MAX, 1);
#endif
    process_cpus_known_ = sched_getaffinity(0, sizeof process_cpus_, &process_cpus_) == 0;
  }
  threads_wanted_ = count;
  threads_.reserve(count);
  MakeStacks(count);
}

WorkerPool::Job::Job(WorkerPool& pool, unsigned count, std::function<void()> work)
    : pool_(pool), hold_(pool.job_mutex_) {
  Post(count, std::move(work));
}

WorkerPool::Job::Job(WorkerPool& pool, unsigned count, std::function<void()> work,
                     std::try_to_lock_t)
    : pool_(pool), hold_(pool.job_mutex_, std::try_to_lock) {
  if (Posted()) Post(count, std::move(work));
}

void WorkerPool::Job::Post(unsigned count, std::function<void()> work) {
  {
    std::lock_guard lock(pool_.mutex_);
    pool_.Want(count);
  }
  // No thread reads the work before it takes a call, and the last job's
  // calls have all returned.
  pool_.work_ = std::move(work);
  last_ = std::exchange(pool_.end_with_next_job_, false);
  // Seen by every thread that takes no call of this job (and by those that
  // do, after their calls), as they see the job.
  if (last_) pool_.last_job_posted_.store(true, std::memory_order_relaxed);
  pool_.calls_.store(std::uint64_t{count} << kToBeginShift, std::memory_order_release);
  pool_.jobs_posted_.fetch_add(1, std::memory_order_release);
  pool_.WakeWaitingThreads();
  // One thread from here; the new threads start the others.
  pool_.StartThreads(1);
}

WorkerPool::Job::~Job() {
  if (!Posted()) return;
  // The calls not begun are dropped; those running are waited for.
  std::uint64_t calls = pool_.calls_.fetch_and(kRunningMask, std::memory_order_acq_rel);
  for (calls &= kRunningMask; calls != 0; calls = pool_.calls_.load(std::memory_order_acquire)) {
    pool_.calls_.wait(calls, std::memory_order_acquire);
  }
  pool_.work_ = nullptr;
  // No thread is started after the last job.
  if (last_) pool_.stopping_.store(true, std::memory_order_release);
}

}  // namespace field
