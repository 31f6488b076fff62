// The wave sum's workers follow the CPUs the process may use, as taskset or a
// container's CPU set leave them, not the machine's count.
#include <gtest/gtest.h>
#include <sched.h>

#include <cstddef>
#include <vector>

#include "field/compute_field.h"

namespace field {
namespace {

// Runs the calling thread on the given CPUs for the length of the scope.
class CpuMask {
 public:
  explicit CpuMask(const std::vector<std::size_t>& cpus) {
    saved_ok_ = sched_getaffinity(0, sizeof saved_, &saved_) == 0;
    cpu_set_t wanted;
    CPU_ZERO(&wanted);
    for (const std::size_t cpu : cpus) CPU_SET(cpu, &wanted);
    set_ok_ = sched_setaffinity(0, sizeof wanted, &wanted) == 0;
  }
  ~CpuMask() {
    if (saved_ok_) sched_setaffinity(0, sizeof saved_, &saved_);
  }
  CpuMask(const CpuMask&) = delete;
  CpuMask& operator=(const CpuMask&) = delete;
  bool set() const { return set_ok_; }

 private:
  cpu_set_t saved_{};
  bool saved_ok_ = false;
  bool set_ok_ = false;
};

// The CPUs the test itself may use, lowest first.
std::vector<std::size_t> AllowedCpus() {
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  std::vector<std::size_t> allowed;
  if (sched_getaffinity(0, sizeof cpus, &cpus) != 0) return allowed;
  for (std::size_t cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &cpus)) allowed.push_back(cpu);
  }
  return allowed;
}

TEST(WorkerCount, FollowsTheAffinityMask) {
  const std::vector<std::size_t> allowed = AllowedCpus();
  ASSERT_FALSE(allowed.empty());
  EXPECT_EQ(UsableCpuCount(), allowed.size());
  {
    CpuMask one({allowed[0]});
    ASSERT_TRUE(one.set());
    EXPECT_EQ(UsableCpuCount(), 1u);
  }
  if (allowed.size() < 2) GTEST_SKIP() << "only one CPU to run on";
  CpuMask two({allowed[0], allowed[1]});
  ASSERT_TRUE(two.set());
  EXPECT_EQ(UsableCpuCount(), 2u);
}

}  // namespace
}  // namespace field
