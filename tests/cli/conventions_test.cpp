// zentrik-cli as a command-line tool among others: the spellings of options and
// their values, one-line usage errors, -n, -p, -v, why a file cannot be opened,
// JSON for any file name, and the progress bar on a terminal of a given width.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>

#include "byte_builder.h"
#include "cli_files.h"
#include "engine_test_support.h"

namespace zentrik::test {
namespace {

namespace fs = std::filesystem;

std::string Joined(const std::vector<std::string>& args) {
  std::string joined;
  for (const std::string& a : args) joined += a + " ";
  return joined;
}

class ConventionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "zentrik-conv-XXXXXX").string();
    dir_ = ::mkdtemp(pattern.data());
    Put(dir_ / "a.bmp", MakeBmp24(37, 23, PhotoPixel));
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs the program in the test folder, each argument quoted for the shell.
  CliRun Run(const std::vector<std::string>& args) {
    std::string command = "cd '" + dir_.string() + "' && '" ZENTRIK_CLI_PATH "'";
    for (const std::string& a : args) command += " '" + a + "'";
    return RunCommand(command + " </dev/null", dir_);
  }

  fs::path dir_;
};

// Every spelling of an option and its value means the same: the value as the
// next word or joined to the option, a long option by a unique beginning.
TEST_F(ConventionsTest, OptionFormsAreAccepted) {
  struct Group {
    std::vector<std::string> reference;
    std::vector<std::vector<std::string>> forms;
  };
  const Group groups[] = {
      {{"-q", "50"}, {{"-q50"}, {"--quality=50"}, {"--quality", "50"}, {"--qual=50"}}},
      {{"-j", "4", "-q", "30"},
       {{"-j4", "-q30"}, {"--jobs=4", "-q", "30"}, {"--jobs", "4", "-q30"}}},
      {{"--mode", "grayscale"}, {{"--mode=grayscale"}, {"--mo=grayscale"}}},
      {{"--target-size", "3K"}, {{"--target-size=3K"}}},
      {{"--rect", "0,0,20,20=3", "--fill", "1"}, {{"--rect=0,0,20,20=3", "--fill=1"}}},
      {{"--tables", "tuned", "--progressive"}, {{"--tables=tuned", "--prog"}}},
  };
  for (const Group& group : groups) {
    std::vector<std::string> args = group.reference;
    args.insert(args.end(), {"-o", "ref.jpg", "--overwrite", "a.bmp"});
    SCOPED_TRACE(Joined(args));
    const CliRun reference = Run(args);
    ASSERT_EQ(reference.status, 0) << reference.err;
    const std::string expected = Slurp(dir_ / "ref.jpg");
    for (const std::vector<std::string>& form : group.forms) {
      args = form;
      args.insert(args.end(), {"-o", "form.jpg", "--overwrite", "a.bmp"});
      SCOPED_TRACE(Joined(args));
      const CliRun run = Run(args);
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(Slurp(dir_ / "form.jpg"), expected);
      fs::remove(dir_ / "form.jpg");
    }
  }
  // Options may come after the files; after "--" every word is a file.
  fs::copy_file(dir_ / "a.bmp", dir_ / "-q.bmp");
  ASSERT_EQ(Run({"-q", "50", "-o", "q50.jpg", "a.bmp"}).status, 0);
  const CliRun late = Run({"-d", "out", "a.bmp", "-q", "50", "--", "-q.bmp"});
  EXPECT_EQ(late.status, 0) << late.err;
  EXPECT_EQ(Slurp(dir_ / "out" / "a.jpg"), Slurp(dir_ / "q50.jpg"));
  EXPECT_TRUE(fs::exists(dir_ / "out" / "-q.jpg"));
}

// A usage error is its message and a pointer to --help, not the usage; --help
// lists each option of the synopsis once.
TEST_F(ConventionsTest, UsageErrorIsOneLine) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"--bogus", "a.bmp"}, "unknown option: --bogus"},
      {{"--bogus=3", "a.bmp"}, "unknown option: --bogus"},
      {{"-x", "a.bmp"}, "unknown option: -x"},
      {{"--json=1", "a.bmp"}, "option --json takes no value"},
      {{"--keep", "-d", "out", "a.bmp"},
       "ambiguous option: --keep (--keep-metadata, --keep-gps, --keep-tree)"},
      {{"a.bmp", "-q"}, "option -q needs a value"},
      {{"a.bmp", "--quality"}, "option --quality needs a value"},
      {{"--quality=0", "-o", "x.jpg", "a.bmp"}, "bad --quality value (1..100): 0"},
      {{"-q101", "-o", "x.jpg", "a.bmp"}, "bad -q value (1..100): 101"},
      {{"-j0", "-d", "out", "a.bmp"}, "bad -j value (1..256): 0"},
      {{"-q70", "a.bmp"}, "-q needs -o OUT.jpg or -d DIR"},
      {{"--preserve", "a.bmp"}, "--preserve needs -o OUT.jpg or -d DIR"},
      {{}, "no input file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Joined(c.args));
    const CliRun run = Run(c.args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err,
              "zentrik-cli: " + c.message + "\nTry 'zentrik-cli --help' for more information.\n");
    EXPECT_EQ(run.out, "");
  }
  const CliRun help = Run({"--help"});
  ASSERT_EQ(help.status, 0);
  const std::string synopsis = help.out.substr(0, help.out.find("\n\n"));
  for (const char* option : {"[--progressive]", "[--optimize-size]", "[--strip-profile]", "[-p]"}) {
    const std::size_t first = synopsis.find(option);
    EXPECT_NE(first, std::string::npos) << option;
    EXPECT_EQ(synopsis.find(option, first + 1), std::string::npos) << option << " twice";
  }
}

// -n opens and compresses every file and says what it would write, and writes
// nothing: no output, no -d folder, no side file, nothing on standard output.
TEST_F(ConventionsTest, DryRunWritesNothing) {
  struct Case {
    std::vector<std::string> args;
    std::string report;  // what standard output holds (a regular expression)
    // The output a real run writes, whose size the report's first group says.
    std::string written;
  };
  const Case cases[] = {
      {{"-n", "-d", "new/deep", "a.bmp"},
       "a\\.bmp \\d+ Bytes -> \\d+% (\\d+) Bytes \\(-\\d+\\.\\d %\\) new/deep/a\\.jpg "
       "\\(dry run: not written\\)\n",
       "new/deep/a.jpg"},
      {{"--dry-run", "-r", "-d", "new", "."}, ".*new/a\\.jpg \\(dry run: not written\\)\n"},
      {{"-n", "--preview", "v.bmp", "--levels-out", "l.pgm", "-o", "o.jpg", "a.bmp"},
       ".* o\\.jpg \\(dry run: not written\\)\n"},
      {{"-n", "--json", "-d", "new", "a.bmp"},
       "\\{.*\"output_bytes\":(\\d+),.*\"dry_run\":1\\}\n",
       "new/a.jpg"},
      {{"-n", "--bitmap", "b.bmp", "a.bmp"}, "a\\.bmp \\d+ Bytes 37x23\n"},
      {{"-n", "-o", "-", "a.bmp"}, ""},
  };
  const std::set<fs::path> before = {dir_ / "a.bmp"};
  for (const Case& c : cases) {
    SCOPED_TRACE(Joined(c.args));
    const CliRun run = Run(c.args);
    EXPECT_EQ(run.status, 0) << run.err;
    std::smatch m;
    EXPECT_TRUE(std::regex_match(run.out, m, std::regex(c.report))) << run.out;
    std::set<fs::path> now;
    for (const auto& entry : fs::directory_iterator(dir_)) now.insert(entry.path());
    EXPECT_EQ(now, before) << "a dry run wrote something";
    if (!c.written.empty()) {
      // The size said is the size a real run writes.
      const std::vector<std::string> real(c.args.begin() + 1, c.args.end());
      ASSERT_EQ(Run(real).status, 0);
      EXPECT_EQ(std::to_string(fs::file_size(dir_ / c.written)), m[1].str());
      fs::remove_all(dir_ / "new");
    }
  }
}

// -p gives the output the times its input had before the run, the replaced
// input's own with --overwrite; without it the output is new.
TEST_F(ConventionsTest, PreserveKeepsTheModificationTime) {
  const timespec old_times[2] = {{946684800, 0}, {978307200, 500000000}};  // 2000, 2001
  auto set_old = [&](const fs::path& path) {
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), old_times, 0), 0);
  };
  auto mtime = [](const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return std::make_pair(status.st_mtim.tv_sec, status.st_mtim.tv_nsec);
  };
  const auto old_mtime = std::make_pair(old_times[1].tv_sec, old_times[1].tv_nsec);
  set_old(dir_ / "a.bmp");
  struct Case {
    std::vector<std::string> args;
    fs::path output;
    bool kept;
  };
  const Case cases[] = {
      {{"-p", "-d", "out", "a.bmp"}, "out/a.jpg", true},
      {{"--preserve", "-o", "o.jpg", "a.bmp"}, "o.jpg", true},
      {{"-pq40", "-r", "-d", "tree", "in"}, "tree/a.jpg", true},
      {{"-d", "plain", "a.bmp"}, "plain/a.jpg", false},
      {{"-p", "--overwrite", "-d", ".", "same.jpg"}, "same.jpg", true},
  };
  fs::create_directory(dir_ / "in");
  fs::copy_file(dir_ / "a.bmp", dir_ / "in" / "a.bmp");
  set_old(dir_ / "in" / "a.bmp");
  ASSERT_EQ(Run({"-o", "same.jpg", "a.bmp"}).status, 0);
  set_old(dir_ / "same.jpg");
  for (const Case& c : cases) {
    SCOPED_TRACE(Joined(c.args));
    const CliRun run = Run(c.args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(mtime(dir_ / c.output) == old_mtime, c.kept);
  }
}

// The reason a file cannot be opened is said, after the window's text, on a
// line that starts with the program's name.
TEST_F(ConventionsTest, CannotOpenSaysWhy) {
  fs::create_directory(dir_ / "folder");
  ASSERT_EQ(::mkfifo((dir_ / "fifo.bmp").c_str(), 0600), 0);
  Put(dir_ / "locked.bmp", {'B', 'M'});
  fs::permissions(dir_ / "locked.bmp", fs::perms::none);
  struct Case {
    std::string name;
    std::string reason;
  };
  std::vector<Case> cases = {{"missing.bmp", "No such file or directory"},
                             {"folder", "Is a directory"},
                             {"fifo.bmp", "Not a regular file"}};
  // The superuser reads any file.
  if (::geteuid() != 0) cases.push_back({"locked.bmp", "Permission denied"});
  for (const Case& c : cases) {
    for (const bool compress : {false, true}) {
      SCOPED_TRACE(c.name + (compress ? " -d out" : ""));
      const CliRun run = compress ? Run({"-d", "out", c.name}) : Run({c.name});
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.err, "zentrik-cli: Error Opening File - " + (dir_ / c.name).string() +
                             ": Cannot open file \"" + c.name + "\": " + c.reason + "\n");
    }
  }
}

// Each line of --json parses as strict JSON whatever bytes the file names hold;
// a text that is not UTF-8 has its exact bytes beside it in hexadecimal.
TEST_F(ConventionsTest, NonUtf8NameGivesValidJson) {
  const std::string names[] = {"caf\xe9.bmp", "\xff\xfe.bmp", "half\xe2\x82.bmp",
                               "sur\xed\xa0\x80.bmp", "ok \xe2\x82\xac.bmp"};
  for (const std::string& name : names) fs::copy_file(dir_ / "a.bmp", dir_ / name);
  std::vector<std::string> args = {"--json", "-d", "out"};
  args.insert(args.end(), std::begin(names), std::end(names));
  args.push_back("gone\xe9.bmp");  // a failure's line too
  const CliRun run = Run(args);
  EXPECT_EQ(run.status, 1) << run.err;
  Put(dir_ / "lines.jsonl", std::vector<std::uint8_t>(run.out.begin(), run.out.end()));
  // Python's json module refuses what is not JSON; each line's input (or
  // input_hex when there is one) must give back the name's bytes.
  const std::string check =
      "python3 -c 'import json,sys\n"
      "for line in open(sys.argv[1], \"rb\"):\n"
      "  o = json.loads(line.decode(\"utf-8\"))\n"
      "  name = bytes.fromhex(o[\"input_hex\"]) if \"input_hex\" in o else o[\"input\"].encode()\n"
      "  sys.stdout.buffer.write(name.rsplit(b\"/\", 1)[1] + b\"\\n\")\n"
      "' '" +
      (dir_ / "lines.jsonl").string() + "'";
  FILE* pipe = ::popen(check.c_str(), "r");
  std::string decoded;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) decoded.append(buffer, n);
  ASSERT_EQ(::pclose(pipe), 0) << "not valid JSON:\n" << run.out;
  std::multiset<std::string> got, want(std::begin(names), std::end(names));
  want.insert("gone\xe9.bmp");
  std::size_t start = 0;
  for (std::size_t end; (end = decoded.find('\n', start)) != std::string::npos; start = end + 1)
    got.insert(decoded.substr(start, end - start));
  EXPECT_EQ(got, want);
  EXPECT_NE(run.out.find("\"input\":\"" + dir_.string() + "/caf\\ufffd.bmp\""), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("/ok \xe2\x82\xac.bmp\""), std::string::npos) << "UTF-8 stays as it is";
  EXPECT_EQ(run.out.find("ok \xe2\x82\xac.bmp\",\"input_hex\""), std::string::npos);
}

// -v says the run's choices and each file's time on standard error, nothing else.
TEST_F(ConventionsTest, VerboseSaysTheRunsChoices) {
  fs::copy_file(dir_ / "a.bmp", dir_ / "b.bmp");
  const CliRun run = Run({"-v", "-j2", "-d", "out", "a.bmp", "b.bmp"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(std::regex_match(
      run.err,
      std::regex("zentrik-cli: 2 files, 2 jobs of \\d+ pass threads \\(\\d+ cores usable\\), "
                 "pixel budget 256 megapixels\n"
                 "(zentrik-cli: " +
                 dir_.string() + "/[ab]\\.bmp: \\d+\\.\\d{3} s\n){2}")))
      << run.err;
  EXPECT_EQ(Run({"-d", "out2", "a.bmp"}).err, "");
}

// On a terminal the bar keeps within its width, from the window size, and a
// summary line is left where it was.
TEST_F(ConventionsTest, ProgressBarFitsTheTerminal) {
  fs::copy_file(dir_ / "a.bmp", dir_ / "b.bmp");
  for (const unsigned short columns : {100, 40, 12}) {
    SCOPED_TRACE(columns);
    int master = -1;
    winsize size{};
    size.ws_row = 24;
    size.ws_col = columns;
    const pid_t child = ::forkpty(&master, nullptr, nullptr, &size);
    ASSERT_GE(child, 0);
    if (child == 0) {
      const int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 0);
      ::dup2(null, 1);  // the reports; the bar is on standard error, the terminal
      if (::chdir(dir_.c_str()) != 0) ::_exit(127);
      ::execl(ZENTRIK_CLI_PATH, ZENTRIK_CLI_PATH, "-j1", "-d", "out", "a.bmp", "b.bmp",
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    std::string screen;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(master, buffer, sizeof buffer)) > 0) screen.append(buffer, n);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(master);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << screen;
    // What the terminal shows of each line drawn: the text between carriage
    // returns, without the erase-to-end codes.
    std::string text = std::regex_replace(screen, std::regex("\033\\[K"), "");
    std::vector<std::string> drawn;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
      if (i == text.size() || text[i] == '\r' || text[i] == '\n') {
        if (i > start) drawn.push_back(text.substr(start, i - start));
        start = i + 1;
      }
    }
    ASSERT_FALSE(drawn.empty()) << screen;
    // The summary is a line of its own, which may wrap.
    for (std::size_t i = 0; i + 1 < drawn.size(); ++i)
      EXPECT_LT(drawn[i].size(), columns) << drawn[i];
    EXPECT_TRUE(std::regex_match(
        drawn.back(), std::regex("2 files, 0\\.0 MB in, 0\\.0 MB out, -\\d+\\.\\d %, 0:\\d\\d")))
        << screen;
  }
}

}  // namespace
}  // namespace zentrik::test
