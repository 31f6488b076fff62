// Threads kept for the whole process, so that a wave sum does not pay for
// starting and ending them each time (on some machines that costs as much as
// the sum itself). They are started on first use, by the pool's own threads
// as far as possible: the caller of a job goes on with its share at once.
#pragma once

#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace field {

class WorkerPool {
 public:
  // The pool of the process; its threads start on first use.
  static WorkerPool& Shared();

  WorkerPool() = default;
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;
  ~WorkerPool();

  // One job: `work` is called on up to `count` of the pool's threads at once,
  // each call as soon as a thread is free for it (a thread the pool still
  // has to start comes later). Calls not begun when the job ends are
  // dropped, so the work must be shared out by the calls themselves and the
  // caller must be able to do all of it alone, as when no thread can start.
  // A job holds the pool; a second job waits for the first to end.
  class Job {
   public:
    Job(WorkerPool& pool, unsigned count, std::function<void()> work);
    // The same while no other job holds the pool; none is posted otherwise,
    // and the caller does all of the work.
    Job(WorkerPool& pool, unsigned count, std::function<void()> work, std::try_to_lock_t);
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;
    // Drops the calls not begun and waits until those begun have returned.
    ~Job();

    bool Posted() const { return hold_.owns_lock(); }

   private:
    void Post(unsigned count, std::function<void()> work);

    WorkerPool& pool_;
    std::unique_lock<std::mutex> hold_;
    bool last_ = false;
  };

  // Starts threads up to `count` ahead of a job, without waiting for them:
  // they are then up (or nearly) when the job comes.
  void StartAhead(unsigned count);

  // The next job is the last: each thread ends as soon as it has no call of
  // it left to begin, instead of waiting for another job. A process that
  // ends soon after then has no waiting thread to wake and stop (waking an
  // idle CPU can cost a few hundred microseconds). Later jobs find no
  // threads, and their callers do all of the work.
  void EndWithNextJob();

  // The threads started so far, for tests.
  unsigned ThreadCount();

 private:
  static void* ThreadMain(void* pool) noexcept;
  // Raises the threads wanted to `count`, with their room and stacks.
  void Want(unsigned count);
  // Stacks for the first `count` threads.
  void MakeStacks(unsigned count);
  // One of the pool's stacks: its thread's index, and its lowest byte.
  struct Stack {
    unsigned index;
    std::byte* bottom;
  };
  // The stack the calling thread runs on, when it is one of the pool's.
  std::optional<Stack> OwnStack();
  // Makes the page below a stack its guard: a fault instead of another
  // thread's stack.
  static void ProtectGuardBelow(std::byte* stack_bottom);
  bool CreateThread(pthread_t& thread, unsigned index);
  void Serve();
  // Begins one of the running job's calls; false when none is left to begin.
  bool TakeCall();
  void EndCall();
  // Wakes a few of the threads that wait for the next job, a job's caller
  // and then each woken thread.
  void WakeWaitingThreads();
  // Starts threads while fewer are started than wanted, at most `limit`.
  // Nothing here allocates on the thread that calls it: a thread that
  // allocates gets an allocator arena of its own, whose set-up holds the
  // address space locked while every other thread is starting or faulting
  // in its first pages.
  void StartThreads(unsigned limit);

  std::mutex job_mutex_;  // held by the running Job
  // The running job's calls: those still to begin in the high half of
  // calls_, those running in the low half.
  static constexpr int kToBeginShift = 32;
  static constexpr std::uint64_t kOneToBegin = std::uint64_t{1} << kToBeginShift;
  static constexpr std::uint64_t kRunningMask = kOneToBegin - 1;
  std::atomic<std::uint64_t> calls_{0};
  std::atomic<std::uint32_t> jobs_posted_{0};  // the threads wait on it; also bumped at the end
  std::function<void()> work_;
  std::atomic<bool> stopping_{false};
  bool end_with_next_job_ = false;  // set and read by the jobs' callers
  std::atomic<bool> last_job_posted_{false};
  // The threads' start, under mutex_.
  std::mutex mutex_;
  std::condition_variable finished_;  // the last thread being started is in the list
  unsigned threads_wanted_ = 0;
  unsigned threads_started_ = 0;  // started or being started
  unsigned threads_starting_ = 0;
  std::vector<pthread_t> threads_;  // its room is made by the job's caller
  std::vector<void*> stacks_;       // thread k's stack, when there is one
  // The CPUs the process may run on, as the pool first wanted threads.
  cpu_set_t process_cpus_{};
  bool process_cpus_known_ = false;
};

}  // namespace field
