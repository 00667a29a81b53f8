// The cores a process may use: its affinity mask, and the CPU quota of its cgroup
// and of every cgroup above it, read from a cgroup tree of the test's own.
#include "base/usable_cores.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "cpu_affinity_scope.h"
#include "temp_folder.h"

namespace zentrik::test {
namespace {

namespace fs = std::filesystem;

TEST(UsableCores, FollowTheAffinityMask) {
  const int all = AffinityCores();
  ASSERT_GE(all, 1);
  for (int count = 1; count <= 2; ++count) {
    SCOPED_TRACE(count);
    CpuAffinityScope scope(count);
    // Skipping returns from the test at once: if a count of 2 cannot be applied, the count of 1
    // has already been checked, but the final check after the loop is not reached.
    if (!scope.Applied()) GTEST_SKIP() << "this machine lets the test run on fewer CPUs";
    EXPECT_EQ(AffinityCores(), count);
    // At most, not equal: a CPU quota on the cgroup the test runs in may lower the figure below
    // the mask.
    EXPECT_LE(UsableCores(), count);
  }
  // Each scope ended with its pass of the loop, so the full mask must be back.
  EXPECT_EQ(AffinityCores(), all);
}

struct CgroupCase {
  const char* name;
  const char* list;                               // the /proc/self/cgroup text
  // An empty folder name puts cpu.max in the root itself.
  std::map<std::string, std::string> cpu_max;  // folder below the root -> cpu.max
  // Empty when no limit is expected, which is distinct from any number of cores.
  std::optional<int> cores;
};

TEST(UsableCores, CgroupQuotaIsReadUpTheTree) {
  // The limit is quota over period, rounded up: 150000 / 100000 is 1.5 and gives 2, 5000 / 100000
  // gives 1, and 250000 with no period is taken over 100000, so 2.5 gives 3. Among a folder and
  // its parents the lowest limit wins: 8 above 3 gives 3.
  const CgroupCase cases[] = {
      {"no limit anywhere", "0::/pod/box\n", {{"pod", "max 100000\n"}, {"pod/box", "max 100000\n"}},
       std::nullopt},
      {"two cores", "0::/pod/box\n", {{"pod/box", "200000 100000\n"}}, 2},
      {"a part of a core rounds up", "0::/pod/box\n", {{"pod/box", "150000 100000\n"}}, 2},
      {"less than a core is one", "0::/box\n", {{"box", "5000 100000\n"}}, 1},
      {"other period", "0::/box\n", {{"box", "300000 50000\n"}}, 6},
      {"a parent's limit holds", "0::/pod/box\n", {{"pod", "100000 100000"}, {"pod/box", "max 100000"}},
       1},
      {"the lowest on the way", "0::/pod/box\n", {{"pod", "800000 100000"}, {"pod/box", "300000 100000"}},
       3},
      {"inside a namespace the root is the box", "0::/\n", {{"", "400000 100000\n"}}, 4},
      {"v1 controllers only", "4:cpu,cpuacct:/box\n2:memory:/box\n", {{"box", "100000 100000"}},
       std::nullopt},
      {"v2 line after v1 lines", "4:cpu,cpuacct:/x\n0::/box\n", {{"box", "100000 100000"}}, 1},
      {"no cpu.max files", "0::/pod/box\n", {}, std::nullopt},
      {"unreadable quota ignored", "0::/box\n", {{"box", "lots 100000\n"}}, std::nullopt},
      {"zero period ignored", "0::/box\n", {{"box", "100000 0\n"}}, std::nullopt},
      {"no period: the default", "0::/box\n", {{"box", "250000\n"}}, 3},
      {"a path climbing out reads the root", "0::/../../box\n",
       {{"", "200000 100000"}, {"box", "100000 100000"}}, 2},
      {"empty list", "", {{"", "100000 100000"}}, std::nullopt},
  };
  for (const CgroupCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh tree for each case, so no quota of an earlier case is found.
    TempFolder temp;
    const fs::path root = temp.path / "cgroup";
    // Both branches exist in every case, since opening a file for writing makes no folders; a
    // folder the case does not list simply has no cpu.max.
    fs::create_directories(root / "pod" / "box");
    fs::create_directories(root / "box");
    // The unnamed stream closes at the end of the statement, so the text is on disk before the
    // limit is read.
    for (const auto& [folder, text] : c.cpu_max) std::ofstream(root / folder / "cpu.max") << text;
    const fs::path list = temp.path / "self-cgroup";
    std::ofstream(list) << c.list;
    EXPECT_EQ(CgroupCpuLimit(list.string(), root.string()), c.cores);
  }
}

// Here the list itself is missing as well as the tree, unlike the case above that lacks only the
// cpu.max files.
TEST(UsableCores, MissingFilesMeanNoLimit) {
  TempFolder temp;
  EXPECT_EQ(CgroupCpuLimit(temp.File("none"), temp.File("none-either")), std::nullopt);
}

}  // namespace
}  // namespace zentrik::test
