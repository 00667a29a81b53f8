// zentrik-cli on inputs that would take all the memory there is: endless or huge
// standard input, a header declaring a giant picture, an oversized or endless
// levels file, and a batch of large pictures across jobs. Each is refused with
// its message (or waits for the pixel budget) and the program's peak memory, as
// the kernel counts it for the child, stays far below what reading it whole takes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "byte_builder.h"
#include "temp_folder.h"

extern char** environ;

namespace zentrik::test {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr std::int64_t kMegabyte = 1 << 20;
// What a hostile input is fed up to when nothing stops it: far more than any
// bounded run reads, and a run that reads it whole is plainly seen.
constexpr std::int64_t kFeedCap = std::int64_t{1} << 30;

void Put(const fs::path& path, const Bytes& bytes, std::uintmax_t sparse_size = 0) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  if (sparse_size) fs::resize_file(path, sparse_size);
}

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Writes head and then zeros to a descriptor until the reader goes away or
// kFeedCap bytes are written.
void Feed(int fd, const Bytes& head) {
  const std::vector<std::uint8_t> zeros(1 << 16, 0);
  std::int64_t written = 0;
  std::size_t at = 0;
  while (written < kFeedCap) {
    const bool in_head = at < head.size();
    const ssize_t w = ::write(fd, in_head ? head.data() + at : zeros.data(),
                              in_head ? head.size() - at : zeros.size());
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) break;
    at += static_cast<std::size_t>(w);
    written += w;
  }
  ::close(fd);
}

struct BoundedRun {
  int status = -1;
  std::string err;
  long max_rss_kb = 0;
};

struct IgnoreBrokenPipes {
  IgnoreBrokenPipes() { previous = std::signal(SIGPIPE, SIG_IGN); }
  ~IgnoreBrokenPipes() { std::signal(SIGPIPE, previous); }
  void (*previous)(int);
};

class InputBoundsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(folder_.path.empty());
    Put(folder_.path / "a.bmp", MakeBmp24(37, 23, [](int x, int y) { return x * 5 + y * 300; }));
  }

  // Runs the program in the test folder with extra environment variables; its
  // standard input is a pipe fed with stdin_head and zeros when feed_stdin, else
  // /dev/null. fifo names a named pipe in the folder to feed the same way.
  BoundedRun Run(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
                 const Bytes* stdin_head = nullptr, const std::string& fifo = {},
                 const Bytes& fifo_head = {}) {
    const IgnoreBrokenPipes ignore;
    std::vector<std::string> environment(env);
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      if (!entry.starts_with("ZENTRIK_")) environment.push_back(entry);
    }
    std::vector<char*> envp, argv;
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = ZENTRIK_CLI_PATH;
    std::vector<std::string> arguments(args);
    argv.push_back(program.data());
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string folder = folder_.path.string();
    const std::string err_path = folder_.File("stderr.txt");
    if (!fifo.empty()) EXPECT_EQ(::mkfifo(folder_.File(fifo).c_str(), 0600), 0);

    int ends[2] = {-1, -1};
    if (stdin_head) EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    const pid_t child = ::fork();
    if (child == 0) {
      const int in = stdin_head ? ends[0] : ::open("/dev/null", O_RDONLY);
      const int out = ::open("/dev/null", O_WRONLY);
      const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (in < 0 || out < 0 || err < 0 || ::chdir(folder.c_str()) != 0) ::_exit(125);
      ::dup2(in, 0);
      ::dup2(out, 1);
      ::dup2(err, 2);
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(126);
    }
    std::thread stdin_feeder, fifo_feeder;
    if (stdin_head) {
      ::close(ends[0]);
      stdin_feeder = std::thread(Feed, ends[1], *stdin_head);
    }
    std::atomic<bool> ended{false};
    if (!fifo.empty()) {
      // Opened once the program opens it for reading; not at all if it never does.
      fifo_feeder = std::thread([&, path = folder_.File(fifo)] {
        while (!ended) {
          const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
          if (fd >= 0) {
            ::fcntl(fd, F_SETFL, 0);
            Feed(fd, fifo_head);
            return;
          }
          ::usleep(2000);
        }
      });
    }
    BoundedRun run;
    int status = 0;
    rusage usage{};
    EXPECT_EQ(::wait4(child, &status, 0, &usage), child);
    ended = true;
    if (stdin_feeder.joinable()) stdin_feeder.join();
    if (fifo_feeder.joinable()) fifo_feeder.join();
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.max_rss_kb = usage.ru_maxrss;
    run.err = Slurp(err_path);
    return run;
  }

  TempFolder folder_;
};

Bytes PngHeader(std::uint32_t width, std::uint32_t height) {
  // libpng checks the header chunk's CRC only once it reads it; the refusal comes first.
  return ByteBuilder()
      .Text("\x89PNG\r\n\x1a\n")
      .Be32(13)
      .Text("IHDR")
      .Be32(width)
      .Be32(height)
      .Raw({8, 2, 0, 0, 0})
      .Be32(0)
      .Bytes();
}

// Far below reading any of the inputs whole (a gigabyte each).
constexpr long kSmallRssKb = 200 * 1024;

TEST_F(InputBoundsTest, HostileInputsAreRefusedEarlyWithTheirMessage) {
  const Bytes nothing;
  const Bytes giant_png = PngHeader(20000, 20000);
  // A PBM file of a gigabyte (a sparse one) whose header claims 100000 x 100000.
  Put(folder_.path / "giant.pbm", ByteBuilder().Text("P4\n100000 100000\n").Bytes(),
      std::uintmax_t{1} << 30);
  Put(folder_.path / "big.bmp", MakeBmp24(8, 8, [](int, int) { return 0; }), 20 * kMegabyte);
  // A levels file with the header of the 5 x 3 grid a.bmp needs, and 10 MB after it.
  Put(folder_.path / "big.pgm", ByteBuilder().Text("P5\n5 3\n3\n").Fill(10 * kMegabyte).Bytes());
  const std::string levels_too_large =
      " is larger than a grid of 5 x 3 cells can be (more than 65656 bytes)";

  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> env;
    const Bytes* stdin_head;
    std::string fifo;
    int status;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"endless standard input",
       {"--max-file-size", "8", "-"},
       {},
       &nothing,
       {},
       1,
       "Error Opening File - stdin: File too large: more than 8388608 bytes (limit 8 megabytes)\n"},
      {"endless standard input, limit from the environment",
       {"-"},
       {"ZENTRIK_MAX_FILE_SIZE=4"},
       &nothing,
       {},
       1,
       "Error Opening File - stdin: File too large: more than 4194304 bytes (limit 4 megabytes)\n"},
      {"standard input declaring 20000 x 20000",
       {"-d", ".", "-"},
       {},
       &giant_png,
       {},
       1,
       "Error Opening File - stdin: Picture too large: 20000 x 20000 pixels (limit 256 "
       "megapixels)\n"},
      {"a file declaring 100000 x 100000",
       {"giant.pbm"},
       {},
       nullptr,
       {},
       1,
       "Error Opening File - " + folder_.File("giant.pbm") +
           ": Maximum supported image dimension is 65500 pixels\n"},
      {"a file over --max-file-size",
       {"--max-file-size", "10", "big.bmp"},
       {},
       nullptr,
       {},
       1,
       "Error Opening File - " + folder_.File("big.bmp") +
           ": File too large: 20971520 bytes (limit 10 megabytes)\n"},
      {"a file over ZENTRIK_MAX_FILE_SIZE",
       {"big.bmp"},
       {"ZENTRIK_MAX_FILE_SIZE=10"},
       nullptr,
       {},
       1,
       "Error Opening File - " + folder_.File("big.bmp") +
           ": File too large: 20971520 bytes (limit 10 megabytes)\n"},
      {"a levels file too large",
       {"--levels", "big.pgm", "-o", "a.jpg", "a.bmp"},
       {},
       nullptr,
       {},
       1,
       "Error Reading File - big.pgm: Level grid: big.pgm" + levels_too_large + "\n"},
      {"an endless levels file",
       {"--levels", "endless.pgm", "-o", "a.jpg", "a.bmp"},
       {},
       nullptr,
       "endless.pgm",
       1,
       "Error Reading File - endless.pgm: Level grid: endless.pgm" + levels_too_large + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const BoundedRun run = Run(c.args, c.env, c.stdin_head, c.fifo, ByteBuilder().Text("P5\n5 3\n3\n").Bytes());
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, "zentrik-cli: " + c.message);
    EXPECT_LT(run.max_rss_kb, kSmallRssKb);
    if (!c.fifo.empty()) fs::remove(folder_.path / c.fifo);
  }
}

TEST_F(InputBoundsTest, BadFileSizeLimitsAreUsageErrors) {
  for (const std::string& value : {"0", "abc", "14MB", "-3", "1000001"}) {
    SCOPED_TRACE(value);
    const BoundedRun option = Run({"--max-file-size", value, "a.bmp"});
    EXPECT_EQ(option.status, 2);
    EXPECT_TRUE(option.err.starts_with("zentrik-cli: bad --max-file-size value (megabytes, "
                                       "1..1000000): " +
                                       value + "\n"))
        << option.err;
    const BoundedRun environment = Run({"a.bmp"}, {"ZENTRIK_MAX_FILE_SIZE=" + value});
    EXPECT_EQ(environment.status, 2);
    EXPECT_TRUE(environment.err.starts_with("zentrik-cli: bad ZENTRIK_MAX_FILE_SIZE value "
                                            "(megabytes, 1..1000000): " +
                                            value + "\n"))
        << environment.err;
  }
  // The option wins over the environment, and a file at the limit is read.
  const BoundedRun run = Run({"--max-file-size", "1", "a.bmp"}, {"ZENTRIK_MAX_FILE_SIZE=abc"});
  EXPECT_EQ(run.status, 0) << run.err;
}

// Four large pictures (cheap to store: bitmaps of zeros) with a budget of one:
// with -j 4 each waits for the budget before its import decodes it, so the run
// needs about the memory of one picture, as with -j 1, not of four.
TEST_F(InputBoundsTest, JobsWaitForTheBudgetBeforeTheImport) {
  constexpr int kSide = 4000;  // 16 megapixels: 48 MB of working bitmap each
  std::vector<std::string> files;
  for (const char* name : {"p1.pbm", "p2.pbm", "p3.pbm", "p4.pbm"}) {
    Bytes pbm = ByteBuilder().Text("P4\n4000 4000\n").Bytes();
    pbm.resize(pbm.size() + std::size_t{kSide / 8} * kSide, 0);
    Put(folder_.path / name, pbm);
    files.push_back(name);
  }
  const std::vector<std::string> budget = {"ZENTRIK_MEMORY_BUDGET=16"};
  auto run_with = [&](const std::string& jobs) {
    std::vector<std::string> args = {"-j", jobs};
    args.insert(args.end(), files.begin(), files.end());
    const BoundedRun run = Run(args, budget);
    EXPECT_EQ(run.status, 0) << run.err;
    return run.max_rss_kb;
  };
  const long one = run_with("1");
  const long four = run_with("4");
  // A second picture at once would add its bitmap (48 MB) and the reader's copy.
  EXPECT_LT(four, one + 40 * 1024) << "-j 1: " << one << " KB, -j 4: " << four << " KB";
}

}  // namespace
}  // namespace zentrik::test
