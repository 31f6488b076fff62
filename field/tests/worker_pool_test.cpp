// The pool's threads start in a tree from the first job, each call of a job
// on a thread of its own, and later jobs reuse them.
#include "worker_pool.h"

#include <gtest/gtest.h>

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
#include <sstream>
#include <string>
#include <thread>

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

// Whether the page below the mapping that holds `address` is mapped with no
// access, from the system's list of the process's mappings.
bool GuardedBelow(const void* address) {
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  std::ifstream maps("/proc/self/maps");
  std::string line;
  std::uintptr_t previous_end = 0;
  std::string previous_access;
  while (std::getline(maps, line)) {
    std::istringstream fields(line);
    std::string range;
    std::string access;
    fields >> range >> access;
    const std::size_t dash = range.find('-');
    const std::uintptr_t begin = std::stoull(range.substr(0, dash), nullptr, 16);
    const std::uintptr_t end = std::stoull(range.substr(dash + 1), nullptr, 16);
    if (at >= begin && at < end) return previous_end == begin && previous_access == "---p";
    previous_end = end;
    previous_access = access;
  }
  return false;
}

TEST(WorkerPool, EachThreadsStackHasAGuardPageBelowIt) {
  WorkerPool pool;
  constexpr unsigned kCalls = 4;
  Gathering gathering(kCalls + 1);
  std::atomic<unsigned> guarded{0};
  {
    const WorkerPool::Job job(pool, kCalls, [&] {
      gathering.Arrive();  // every call on a thread of its own
      if (GuardedBelow(__builtin_frame_address(0))) ++guarded;
    });
    gathering.Arrive();  // the caller's
  }
  ASSERT_EQ(gathering.arrived(), kCalls + 1);
  EXPECT_EQ(guarded.load(), kCalls);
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
