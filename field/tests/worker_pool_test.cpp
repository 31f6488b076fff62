// The pool's threads start in a tree from the first job, each call of a job
// on a thread of its own, and later jobs reuse them.
#include "worker_pool.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/uio.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace field {
namespace {

// Holds every call of a job until all `expected` have begun, for at most
// ten seconds: the calls then ran on that many threads at once.
class Gathering {
 public:
  explicit Gathering(unsigned expected) : expected_(expected) {}

  void Arrive() {
    std::unique_lock lock(mutex_);
    ++arrived_;
    all_.notify_all();
    all_.wait_for(lock, std::chrono::seconds(10), [this] { return arrived_ >= expected_; });
  }

  unsigned arrived() {
    std::lock_guard lock(mutex_);
    return arrived_;
  }

 private:
  const unsigned expected_;
  unsigned arrived_ = 0;
  std::mutex mutex_;
  std::condition_variable all_;
};

TEST(WorkerPool, EveryCallOfAJobRunsOnAThreadOfItsOwn) {
  WorkerPool pool;
  for (const unsigned count : {7U, 3U, 7U}) {
    Gathering gathering(count + 1);
    {
      const WorkerPool::Job job(pool, count, [&] { gathering.Arrive(); });
      gathering.Arrive();  // the caller's share
    }
    EXPECT_EQ(gathering.arrived(), count + 1) << count << " calls";
    // No more threads than the largest job asked for.
    EXPECT_EQ(pool.ThreadCount(), 7U);
  }
}

TEST(WorkerPool, ThreadsStartedAheadServeTheNextJob) {
  WorkerPool pool;
  pool.StartAhead(5);
  Gathering gathering(5 + 1);
  {
    const WorkerPool::Job job(pool, 5, [&] { gathering.Arrive(); });
    gathering.Arrive();
  }
  EXPECT_EQ(gathering.arrived(), 5U + 1);
  EXPECT_EQ(pool.ThreadCount(), 5U);
}

// The threads of this process, from the system's list.
std::size_t ProcessThreads() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
    ++count;
  return count;
}

// Waits up to ten seconds for the process to have `count` threads.
bool ThreadsBecome(std::size_t count) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (ProcessThreads() != count) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

TEST(WorkerPool, AfterTheLastJobItsThreadsEndAndLaterJobsRunOnTheCaller) {
  const std::size_t before = ProcessThreads();
  WorkerPool pool;
  pool.StartAhead(4);
  ASSERT_TRUE(ThreadsBecome(before + 4));
  pool.EndWithNextJob();
  Gathering gathering(4 + 1);
  {
    const WorkerPool::Job job(pool, 4, [&] { gathering.Arrive(); });
    gathering.Arrive();
  }
  EXPECT_EQ(gathering.arrived(), 4U + 1) << "the last job ran on every thread";
  EXPECT_TRUE(ThreadsBecome(before)) << ProcessThreads() - before << " threads still wait";
  std::atomic<unsigned> calls{0};
  {
    const WorkerPool::Job job(pool, 4, [&] { ++calls; });
  }
  EXPECT_EQ(calls.load(), 0U) << "no thread is left to begin a call";
}

// Whether one byte at `address` can be read, asked of the system as another
// process would read it: a fault in the reader becomes an error instead.
bool Readable(const void* address) {
  char byte = 0;
  iovec local{&byte, 1};
  iovec remote{const_cast<void*>(address), 1};
  return process_vm_readv(getpid(), &local, 1, &remote, 1, 0) == 1;
}

// The calling thread's stack: its lowest byte, and the byte below it.
struct StackBottom {
  bool readable;
  bool below_readable;
};

StackBottom CallingThreadsStackBottom() {
  pthread_attr_t attributes;
  if (pthread_getattr_np(pthread_self(), &attributes) != 0) return {false, true};
  void* bottom = nullptr;
  std::size_t size = 0;
  pthread_attr_getstack(&attributes, &bottom, &size);
  pthread_attr_destroy(&attributes);
  const auto* lowest = static_cast<const char*>(bottom);
  return {Readable(lowest), Readable(lowest - 1)};
}

// The range of the mapping that holds `address`, from the system's list of
// the process's mappings; empty when none does.
std::pair<std::uintptr_t, std::uintptr_t> MappingOf(const void* address) {
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    const std::size_t dash = line.find('-');
    const std::uintptr_t begin = std::stoull(line.substr(0, dash), nullptr, 16);
    const std::uintptr_t end = std::stoull(line.substr(dash + 1), nullptr, 16);
    if (at >= begin && at < end) return {begin, end};
  }
  return {0, 0};
}

TEST(WorkerPool, EachThreadsStackHasAGuardPageBelowIt) {
  WorkerPool pool;
  constexpr unsigned kCalls = 4;
  Gathering gathering(kCalls + 1);
  std::atomic<unsigned> guarded{0};
  {
    const WorkerPool::Job job(pool, kCalls, [&] {
      gathering.Arrive();  // every call on a thread of its own
      const StackBottom stack = CallingThreadsStackBottom();
      if (stack.readable && !stack.below_readable) ++guarded;
    });
    gathering.Arrive();  // the caller's
  }
  ASSERT_EQ(gathering.arrived(), kCalls + 1);
  EXPECT_EQ(guarded.load(), kCalls);
}

// Whether this kernel marks guard pages without splitting their mapping.
bool KernelHasGuardRegions() {
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  void* const probe =
      mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (probe == MAP_FAILED) return false;
  constexpr int kGuardInstall = 102;  // MADV_GUARD_INSTALL
  const bool has = madvise(probe, page, kGuardInstall) == 0;
  munmap(probe, page);
  return has;
}

TEST(WorkerPool, ItsThreadsGuardsLeaveTheirStacksOneMapping) {
  // Each protected page would cut the stacks' one mapping in three, every
  // cut under the lock that the threads starting alongside wait for.
  if (!KernelHasGuardRegions()) GTEST_SKIP() << "this kernel has no guard regions";
  WorkerPool pool;
  constexpr unsigned kCalls = 4;
  Gathering gathering(kCalls + 1);
  std::mutex mutex;
  std::vector<std::pair<std::uintptr_t, std::uintptr_t>> mappings;
  {
    const WorkerPool::Job job(pool, kCalls, [&] {
      gathering.Arrive();
      const auto mapping = MappingOf(__builtin_frame_address(0));
      const std::lock_guard hold(mutex);
      mappings.push_back(mapping);
    });
    gathering.Arrive();
  }
  ASSERT_EQ(mappings.size(), kCalls);
  for (const auto& mapping : mappings) EXPECT_EQ(mapping, mappings.front());
}

TEST(WorkerPool, ItsFirstThreadRunsBesideItsStarterNotAfterIt) {
  // The starter goes on with its own work while the threads start: on two
  // CPUs, the first thread runs on the other one at once, rather than
  // waiting on the starter's for its turn.
  cpu_set_t own;
  CPU_ZERO(&own);
  ASSERT_EQ(sched_getaffinity(0, sizeof own, &own), 0);
  const int current = sched_getcpu();
  if (current < 0) GTEST_SKIP() << "the system does not say which CPU runs a thread";
  const auto here = static_cast<std::size_t>(current);
  std::size_t other = CPU_SETSIZE;
  for (std::size_t cpu = 0; cpu < CPU_SETSIZE && other == CPU_SETSIZE; ++cpu) {
    if (cpu != here && CPU_ISSET(cpu, &own)) other = cpu;
  }
  if (other == CPU_SETSIZE) GTEST_SKIP() << "one CPU only";
  cpu_set_t two;
  CPU_ZERO(&two);
  CPU_SET(here, &two);
  CPU_SET(other, &two);
  // On a thread of its own, so that the test's thread keeps its CPUs; a
  // new pool each time, the system's placement being a matter of chance.
  constexpr int kPools = 10;
  int beside = 0;
  std::thread starter([&] {
    ASSERT_EQ(sched_setaffinity(0, sizeof two, &two), 0);
    for (int k = 0; k < kPools; ++k) {
      int starter_cpu = -1;
      std::atomic<int> first_thread_cpu{-1};
      WorkerPool pool;
      const WorkerPool::Job job(pool, 1, [&] { first_thread_cpu = sched_getcpu(); });
      // Busy, as a run is while its threads start (never asleep, which
      // would hand its CPU over), for at most ten seconds.
      const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (first_thread_cpu.load() < 0 && std::chrono::steady_clock::now() < give_up) {
        starter_cpu = sched_getcpu();
      }
      ASSERT_GE(first_thread_cpu.load(), 0) << "the first thread never ran";
      if (first_thread_cpu.load() != starter_cpu) ++beside;
    }
  });
  starter.join();
  EXPECT_EQ(beside, kPools);
}

#if defined(__GLIBC__)
// The allocator's arenas, from its own report.
int AllocatorArenas() {
  char* report = nullptr;
  std::size_t size = 0;
  std::FILE* stream = open_memstream(&report, &size);
  if (stream == nullptr) return -1;
  malloc_info(0, stream);
  std::fclose(stream);
  int arenas = 0;
  for (const char* at = std::strstr(report, "<heap nr="); at != nullptr;
       at = std::strstr(at + 1, "<heap nr=")) {
    ++arenas;
  }
  std::free(report);
  return arenas;
}

TEST(WorkerPool, ItsThreadsShareOneAllocatorArena) {
  // Threads that start others allocate, and so may the work (a stop's
  // exception): none of it makes an arena of its own.
  WorkerPool pool;
  Gathering gathering(9 + 1);
  {
    const WorkerPool::Job job(pool, 9, [&] {
      const auto kept = std::make_unique<std::array<char, 64>>();
      gathering.Arrive();
    });
    gathering.Arrive();
  }
  EXPECT_EQ(gathering.arrived(), 9U + 1U);
  EXPECT_EQ(AllocatorArenas(), 1);
}
#endif

TEST(WorkerPool, AJobEndsWithoutTheCallsNotBegun) {
  WorkerPool pool;
  std::atomic<int> calls{0};
  {
    const WorkerPool::Job job(pool, 0, [&] { ++calls; });
  }
  EXPECT_EQ(calls.load(), 0);
  EXPECT_EQ(pool.ThreadCount(), 0U);
}

}  // namespace
}  // namespace field
