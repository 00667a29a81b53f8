#include "base/usable_cores.h"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace zentrik {
namespace {

// The first bytes of a small text file (a cgroup's file is a line or a few); empty
// when it cannot be read.
std::string ReadSmallFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  if (!in) return {};
  std::string text(4096, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  return text;
}

// A positive whole number, or 0.
std::int64_t PositiveNumber(const std::string& word) {
  if (word.empty() || word.size() > 18) return 0;
  std::int64_t value = 0;
  for (const char c : word) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + (c - '0');
  }
  return value;
}

// The cores a cpu.max text allows: "QUOTA PERIOD", or "max PERIOD" for none.
std::optional<int> CoresOfCpuMax(const std::string& text) {
  std::istringstream words(text);
  std::string quota_word, period_word;
  if (!(words >> quota_word) || quota_word == "max") return std::nullopt;
  const std::int64_t quota = PositiveNumber(quota_word);
  const std::int64_t period = (words >> period_word) ? PositiveNumber(period_word) : 100000;
  if (quota <= 0 || period <= 0) return std::nullopt;
  const std::int64_t cores = (quota + period - 1) / period;
  return static_cast<int>(std::clamp<std::int64_t>(cores, 1, 1 << 20));
}

// The process's cgroup v2 path in the list, relative ("" for the root); none
// when the list has no v2 line. A path that climbs out of the root stands for
// the root (the limit the namespace's own cgroup has).
std::optional<std::filesystem::path> UnifiedCgroup(const std::string& list) {
  std::istringstream lines(list);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.starts_with("0::")) continue;
    // Outside the cgroup namespace's root the path starts with "..": the
    // process's cgroup is not below the mounted root then.
    const std::filesystem::path path(line.substr(3));
    for (const auto& part : path) {
      if (part == "..") return std::filesystem::path();
    }
    return path.lexically_normal().relative_path();
  }
  return std::nullopt;
}

}  // namespace

int AffinityCores() {
  // The mask is grown until it holds every CPU the system numbers.
  for (int cpus = 1024; cpus <= (1 << 20); cpus *= 2) {
    cpu_set_t* set = CPU_ALLOC(cpus);
    if (set == nullptr) break;
    const std::size_t size = CPU_ALLOC_SIZE(cpus);
    CPU_ZERO_S(size, set);
    const int result = ::sched_getaffinity(0, size, set);
    const int count = result == 0 ? CPU_COUNT_S(size, set) : 0;
    const bool too_small = result != 0 && errno == EINVAL;
    CPU_FREE(set);
    if (count > 0) return count;
    if (!too_small) break;
  }
  return static_cast<int>(std::max(std::thread::hardware_concurrency(), 1u));
}

std::optional<int> CgroupCpuLimit(const std::string& cgroup_list, const std::string& cgroup_root) {
  const std::optional<std::filesystem::path> cgroup = UnifiedCgroup(ReadSmallFile(cgroup_list));
  if (!cgroup) return std::nullopt;
  std::optional<int> lowest;
  // From the process's own cgroup up to the root: a parent's limit holds its children too.
  std::filesystem::path below = *cgroup;
  while (true) {
    const std::filesystem::path folder =
        below.empty() ? std::filesystem::path(cgroup_root) : cgroup_root / below;
    if (const std::optional<int> cores = CoresOfCpuMax(ReadSmallFile(folder / "cpu.max")))
      lowest = lowest ? std::min(*lowest, *cores) : *cores;
    if (below.empty()) break;
    below = below.parent_path();
  }
  return lowest;
}

int UsableCores() {
  const int cores = AffinityCores();
  const std::optional<int> limit = CgroupCpuLimit();
  return std::max(1, limit ? std::min(cores, *limit) : cores);
}

}  // namespace zentrik
