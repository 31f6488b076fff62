// The pool's threads take no signal sent to the process: a handler that
// cleans up after the run (its temporary files, the terminal) then always
// runs on the thread that started the pool, which holds its signals off
// while it makes such a file and notes it.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#include "worker_pool.h"

namespace field {
namespace {

TEST(WorkerPool, ThreadsBlockTheProcessSignalsButNotTheirOwnFaults) {
  // The caller's own mask is what a worker would otherwise inherit.
  sigset_t none;
  sigset_t caller_before;
  sigemptyset(&none);
  pthread_sigmask(SIG_SETMASK, &none, &caller_before);

  WorkerPool pool;
  constexpr std::size_t kCalls = 4;
  std::mutex mutex;
  std::condition_variable arrived;
  std::vector<sigset_t> masks;
  {
    const WorkerPool::Job job(pool, kCalls, [&] {
      sigset_t mask;
      pthread_sigmask(SIG_BLOCK, nullptr, &mask);
      const std::lock_guard lock(mutex);
      masks.push_back(mask);
      arrived.notify_all();
    });
    // Until the calls have begun: a job drops the calls not begun when it ends.
    std::unique_lock lock(mutex);
    arrived.wait_for(lock, std::chrono::seconds(10), [&] { return masks.size() == kCalls; });
  }
  ASSERT_EQ(masks.size(), kCalls);
  for (const sigset_t& mask : masks) {
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,
                                    SIGWINCH, SIGTSTP, SIGCONT, SIGXFSZ, SIGPIPE}) {
      EXPECT_EQ(sigismember(&mask, signal_number), 1) << strsignal(signal_number);
    }
    for (const int signal_number : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) {
      EXPECT_EQ(sigismember(&mask, signal_number), 0) << strsignal(signal_number);
    }
  }
  sigset_t caller_after;
  pthread_sigmask(SIG_SETMASK, &caller_before, &caller_after);
  EXPECT_EQ(sigismember(&caller_after, SIGINT), 0) << "the caller keeps its own mask";
}

}  // namespace
}  // namespace field
