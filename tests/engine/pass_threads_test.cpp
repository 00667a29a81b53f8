// The pass threads follow the CPUs the process may run on (as under taskset), and
// ZENTRIK_THREADS still overrides them.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <optional>
#include <string>

#include "base/usable_cores.h"
#include "cpu_affinity_scope.h"
#include "engine/worker_pool.h"

namespace zentrik::test {
namespace {

// Sets or clears ZENTRIK_THREADS until the scope ends.
class ThreadsVariable {
 public:
  explicit ThreadsVariable(const char* value) {
    if (const char* old = ::getenv("ZENTRIK_THREADS")) saved_ = old;
    if (value) {
      ::setenv("ZENTRIK_THREADS", value, 1);
    } else {
      ::unsetenv("ZENTRIK_THREADS");
    }
  }
  ~ThreadsVariable() {
    if (saved_) {
      ::setenv("ZENTRIK_THREADS", saved_->c_str(), 1);
    } else {
      ::unsetenv("ZENTRIK_THREADS");
    }
  }

 private:
  std::optional<std::string> saved_;
};

TEST(PassThreads, FollowTheAffinityMask) {
  const ThreadsVariable unset(nullptr);
  {
    CpuAffinityScope one(1);
    ASSERT_TRUE(one.Applied());
    EXPECT_EQ(PassThreadsFromEnvironment(), 1);
  }
  CpuAffinityScope two(2);
  if (!two.Applied()) GTEST_SKIP() << "one CPU only";
  EXPECT_EQ(PassThreadsFromEnvironment(), std::min(2, CgroupCpuLimit().value_or(2)));
}

TEST(PassThreads, TheVariableOverridesTheMask) {
  CpuAffinityScope one(1);
  ASSERT_TRUE(one.Applied());
  const ThreadsVariable three("3");
  EXPECT_EQ(PassThreadsFromEnvironment(), 3);
}

}  // namespace
}  // namespace zentrik::test
