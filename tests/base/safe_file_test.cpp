// The one writer: what an earlier run left behind is removed and nothing else,
// long names fit, the signal handlers leave no temporary even while other threads
// keep writing, and a closed pipe no longer ends the program.
#include "base/safe_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>
#include <vector>

#include "temp_folder.h"

namespace zentrik::test {
namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::span<const std::uint8_t> BytesOf(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Sets the modification time of path (not of what a link names) an hour back:
// before the test program started.
void MakeOld(const fs::path& path) {
  timespec times[2];
  ::clock_gettime(CLOCK_REALTIME, &times[0]);
  times[0].tv_sec -= 3600;
  times[1] = times[0];
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

std::set<std::string> EntriesOf(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

// Only a temporary of the target's own pattern, a regular file of the user's,
// older than the run, in the target's folder, is taken for one an earlier run
// left behind and removed; anything that merely looks like one stays.
TEST(SafeFile, StaleTemporaryOfAnEarlierRunIsRemovedAndNothingElse) {
  TempFolder folder;
  const fs::path& dir = folder.path;
  fs::create_directory(dir / "sub");
  WriteText(dir / "precious", "precious");
  struct Plant {
    const char* name;
    enum Kind { kOldFile, kNewFile, kLink, kFolder, kOtherUsers } kind;
    bool removed;
  };
  const Plant plants[] = {
      {".out.jpg.Ab3xYz", Plant::kOldFile, true},
      {".out.jpg.q09AZa", Plant::kOldFile, true},
      {".out.jpg.Zz9Qq1", Plant::kNewFile, false},  // made after the run started
      {".out.jpg.Ab3xY", Plant::kOldFile, false},   // five letters
      {".out.jpg.Ab3xYzz", Plant::kOldFile, false},
      {".out.jpg.Ab3x-z", Plant::kOldFile, false},
      {".out.jpgXAb3xYz", Plant::kOldFile, false},
      {"out.jpg.Ab3xYz", Plant::kOldFile, false},  // not hidden
      {".other.jpg.Ab3xYz", Plant::kOldFile, false},
      {".ut.jpg.Ab3xYz", Plant::kOldFile, false},
      {".out.jpg.Lnk123", Plant::kLink, false},
      {".out.jpg.Dir123", Plant::kFolder, false},
      {".out.jpg.Usr123", Plant::kOtherUsers, false},
      {"sub/.out.jpg.Ab3xYz", Plant::kOldFile, false},  // another folder
  };
  std::set<std::string> kept = {"out.jpg", "precious", "sub"};
  for (const Plant& p : plants) {
    const fs::path path = dir / p.name;
    switch (p.kind) {
      case Plant::kLink:
        fs::create_symlink("precious", path);
        break;
      case Plant::kFolder:
        fs::create_directory(path);
        break;
      case Plant::kOtherUsers:
        // Only the super-user can give a file away.
        if (::geteuid() != 0) continue;
        WriteText(path, "theirs");
        ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
        break;
      default:
        WriteText(path, "left behind");
    }
    if (p.kind != Plant::kNewFile) MakeOld(path);
    if (!p.removed && !std::string(p.name).starts_with("sub/")) kept.insert(p.name);
  }
  WriteFileAtomically((dir / "out.jpg").string(), BytesOf("new"));
  EXPECT_EQ(EntriesOf(dir), kept);
  EXPECT_EQ(ReadText(dir / "out.jpg"), "new");
  EXPECT_EQ(ReadText(dir / "precious"), "precious");
  EXPECT_TRUE(fs::exists(dir / "sub" / ".out.jpg.Ab3xYz"));

  // Written through a link, the temporaries are those of the file the link names.
  WriteText(dir / "sub" / "real.jpg", "old");
  WriteText(dir / "sub" / ".real.jpg.Ab3xYz", "left behind");
  MakeOld(dir / "sub" / ".real.jpg.Ab3xYz");
  fs::create_symlink("sub/real.jpg", dir / "link.jpg");
  WriteFileAtomically((dir / "link.jpg").string(), BytesOf("through"));
  EXPECT_EQ(EntriesOf(dir / "sub"), (std::set<std::string>{".out.jpg.Ab3xYz", "real.jpg"}));
  EXPECT_EQ(ReadText(dir / "sub" / "real.jpg"), "through");
}

// A name of up to 255 bytes is written: the temporary's name is cut short so that
// it fits, never inside a character, and it stays recognisable, so a stale one of
// a long name is found as well. A longer name is refused before anything is made.
TEST(SafeFile, LongNamesAreWritten) {
  const std::string e_acute = "\xc3\xa9";
  std::string accented = "aa";
  for (int i = 0; i < 126; ++i) accented += e_acute;
  accented += "x";
  struct Case {
    std::string name;
    std::size_t kept;  // bytes of the name in its temporary
  };
  const Case cases[] = {
      {std::string(247, 'n'), 247},
      {std::string(248, 'n'), 247},
      {std::string(251, 'n') + ".jpg", 247},
      // Byte 247 is the second of an é: the cut comes before that é.
      {accented, 246},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.size());
    TempFolder folder;
    const std::string stale = "." + c.name.substr(0, c.kept) + ".Ab3xYz";
    WriteText(folder.path / stale, "left behind");
    MakeOld(folder.path / stale);
    WriteFileAtomically((folder.path / c.name).string(), BytesOf("long"));
    EXPECT_EQ(ReadText(folder.path / c.name), "long");
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{c.name});
  }
  TempFolder folder;
  const std::string too_long = (folder.path / std::string(256, 'n')).string();
  try {
    WriteFileAtomically(too_long, BytesOf("long"));
    ADD_FAILURE() << "written";
  } catch (const StreamError& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot create file \"" + too_long + "\". File name too long");
  }
  EXPECT_TRUE(folder.Entries().empty());
}

// Threads keep writing files while a signal ends the program: no temporary may be
// created after the handler has removed the ones it knows of. Each round writes
// small files as fast as it can on eight threads and is ended by a signal.
TEST(SafeFile, SignalLeavesNoTemporaryWhileOtherThreadsWrite) {
  for (int round = 0; round < 12; ++round) {
    const int signal_number = round % 3 == 0 ? SIGINT : round % 3 == 1 ? SIGTERM : SIGHUP;
    SCOPED_TRACE(round);
    TempFolder folder;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      std::signal(signal_number, SIG_DFL);
      RemoveSaveTempFileOnSignals();
      std::atomic<int> written{0}, stopped{0};
      for (int t = 0; t < 8; ++t) {
        std::thread([&, t] {
          const std::string target = folder.File("out" + std::to_string(t));
          for (int i = 0;; ++i) {
            try {
              WriteFileAtomically(target + "-" + std::to_string(i % 4), BytesOf("x"));
            } catch (const StreamError&) {
              // Once the handler has run, a write in flight finds its temporary gone.
              stopped.fetch_add(1);
              return;
            }
            written.fetch_add(1);
          }
        }).detach();
      }
      while (written.load() < 64 && stopped.load() < 8) std::this_thread::yield();
      ::kill(::getpid(), signal_number);
      while (true) ::pause();
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << status;
    for (const std::string& name : folder.Entries()) EXPECT_NE(name[0], '.') << name;
  }
}

// A write to a pipe nobody reads fails with EPIPE instead of ending the program;
// a SIGPIPE handler of someone else's stays.
TEST(SafeFile, ClosedPipeIsAnErrorNotTheEnd) {
  EXPECT_EXIT(
      {
        std::signal(SIGPIPE, SIG_DFL);
        RemoveSaveTempFileOnSignals();
        int ends[2];
        if (::pipe(ends) != 0) std::_Exit(2);
        ::close(ends[0]);
        const bool epipe = ::write(ends[1], "x", 1) < 0 && errno == EPIPE;
        std::_Exit(epipe ? 7 : 4);
      },
      testing::ExitedWithCode(7), "");
  EXPECT_EXIT(
      {
        static void (*const handler)(int) = [](int) { std::_Exit(8); };
        std::signal(SIGPIPE, handler);
        RemoveSaveTempFileOnSignals();
        std::raise(SIGPIPE);
        std::_Exit(4);
      },
      testing::ExitedWithCode(8), "");
}

}  // namespace
}  // namespace zentrik::test
