// How many cores the process may keep busy: the CPUs its affinity mask lets it run
// on (taskset, a container's cpuset), lowered by the CPU time its cgroup allows
// (a container's CPU limit). Every count of threads or jobs starts from here.
#pragma once

#include <optional>
#include <string>

namespace zentrik {

// The CPUs the calling thread may run on (sched_getaffinity); the machine's
// count when the mask cannot be read. At least 1.
int AffinityCores();

// The cores the cgroup v2 CPU quota allows: the process's cgroup is read from
// cgroup_list (a /proc/<pid>/cgroup file, its "0::/path" line), and the cpu.max
// of that cgroup and of each one above it under cgroup_root is "QUOTA PERIOD"
// (QUOTA / PERIOD cores, rounded up) or "max" (no limit). The lowest limit
// found; none when no cgroup on the way has one or the files cannot be read.
std::optional<int> CgroupCpuLimit(const std::string& cgroup_list = "/proc/self/cgroup",
                                  const std::string& cgroup_root = "/sys/fs/cgroup");

// The lower of the two: the cores the process can really use. At least 1.
int UsableCores();

}  // namespace zentrik
