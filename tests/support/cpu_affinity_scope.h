// Runs the calling thread on a few of the CPUs it may use until the scope ends,
// as `taskset -c` runs a process.
#pragma once

#include <sched.h>

#include <vector>

namespace zentrik::test {

class CpuAffinityScope {
 public:
  // Keeps the first count CPUs of the thread's mask; Applied() is false when
  // the mask has fewer or cannot be changed.
  explicit CpuAffinityScope(int count) {
    CPU_ZERO(&saved_);
    if (::sched_getaffinity(0, sizeof saved_, &saved_) != 0) return;
    cpu_set_t narrow;
    CPU_ZERO(&narrow);
    int kept = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE && kept < count; ++cpu) {
      if (CPU_ISSET(cpu, &saved_)) {
        CPU_SET(cpu, &narrow);
        ++kept;
      }
    }
    applied_ = kept == count && ::sched_setaffinity(0, sizeof narrow, &narrow) == 0;
  }
  ~CpuAffinityScope() {
    if (applied_) ::sched_setaffinity(0, sizeof saved_, &saved_);
  }
  CpuAffinityScope(const CpuAffinityScope&) = delete;
  CpuAffinityScope& operator=(const CpuAffinityScope&) = delete;

  bool Applied() const { return applied_; }

 private:
  cpu_set_t saved_;
  bool applied_ = false;
};

}  // namespace zentrik::test
