// Saving: the file holds exactly OutputJpeg or its progressive form, and a failed
// save loses nothing.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/save_output.h"
#include "engine_test_support.h"
#include "temp_folder.h"

namespace zentrik::test {
namespace {

namespace fs = std::filesystem;


// A path that cannot be opened gives an empty vector, because the iterator over a failed stream
// equals the end iterator at once. A missing file therefore shows up as a failed comparison in the
// caller, not as an exception.
std::vector<std::uint8_t> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stream is a temporary, so it is flushed and closed at the end of the statement; the text is
// on disk before the next call looks at it. An existing file is truncated first.
void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

TEST(SaveOutput, BaselineAndProgressiveFiles) {
  struct Case {
    ColorModeValue mode;
    // scans is the number of SOS markers expected in the progressive file: the library's standard
    // progression uses 10 scans for three components and 6 for one.
    int width, height, scans;
  };
  // 37x23 and 17x17 are multiples of neither 8 nor 16, so the right and bottom blocks are only
  // partly filled by the picture; 1x1 is the smallest picture there is.
  const Case cases[] = {{ColorModeValue::Standard, 37, 23, 10},
                        {ColorModeValue::ExtraColor, 17, 17, 10},
                        {ColorModeValue::Grayscale, 37, 23, 6},
                        {ColorModeValue::Standard, 1, 1, 10},
                        {ColorModeValue::Grayscale, 1, 1, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(int(c.mode)) + " " + std::to_string(c.width));
    TempFolder folder;
    EngineFixture f;
    f.Open(c.width, c.height, c.mode);
    f.state.Quality = 40;
    // The reference engine at the end of the loop sets the same grid entry. Change both together,
    // or the two final outputs come from different settings.
    f.state.Levels.BlockLevelGrid[0] = 2;
    Recompress(f.state, f.state.Quality);
    // This has to be a copy: Output returns a reference to the bytes of the state's current
    // stream, which cannot serve as a record of how they were before a save.
    const std::vector<std::uint8_t> baseline = f.Output();
    const std::string caption = f.shell.Compressed()->caption;

    const fs::path plain = folder.path / "plain.jpg";
    SaveOutput(f.state, plain, false);
    EXPECT_EQ(ReadFile(plain), baseline);
    // The caption states the baseline size. The leading space stops a match on the tail of a
    // longer number: " 734 Bytes" is not found in " 1734 Bytes".
    EXPECT_NE(caption.find(" " + std::to_string(baseline.size()) + " Bytes"), std::string::npos);

    const fs::path progressive = folder.path / "progressive.jpg";
    SaveOutput(f.state, progressive, true);
    const std::vector<std::uint8_t> coded = ReadFile(progressive);
    const std::vector<int> markers = Markers(coded);
    // 0xC2 is the progressive frame header and 0xC0 the baseline one, so exactly one frame of the
    // right kind must be present. 0xDA starts a scan.
    EXPECT_EQ(CountMarkers(markers, 0xC2), 1);
    EXPECT_EQ(CountMarkers(markers, 0xC0), 0);
    EXPECT_EQ(CountMarkers(markers, 0xDA), c.scans);
    EXPECT_EQ(Segments(coded, 0xDB), Segments(baseline, 0xDB)) << "same quantization tables";
    EXPECT_EQ(Segments(coded, 0xE0), Segments(baseline, 0xE0));
    // Progressive coding only reorders and splits the quantized coefficients, so with equal tables
    // both files must decode to the same pixels, not merely similar ones.
    EXPECT_EQ(DecodePixels(coded), DecodePixels(baseline));
    // The flag and both streams must be back at rest after the save, since the state lives on and
    // later passes use it.
    EXPECT_FALSE(f.state.NoRequantize);
    EXPECT_FALSE(f.state.InputStream || f.state.SaveStream);
    EXPECT_EQ(f.Output(), baseline) << "OutputJpeg stays in place";
    EXPECT_EQ(f.shell.Compressed()->caption, caption);

    // A second progressive save is identical; a plain save right after writes
    // the baseline file again.
    SaveOutput(f.state, folder.path / "again.jpg", true);
    EXPECT_EQ(ReadFile(folder.path / "again.jpg"), coded);
    SaveOutput(f.state, plain, false);
    EXPECT_EQ(ReadFile(plain), baseline);

    // The pass after a progressive save requantizes as usual.
    f.state.Quality = 80;
    Recompress(f.state, f.state.Quality);
    // The reference is an engine that never saved. It is set up step by step instead of through
    // Open, so that quality 80 already holds in its first pass; the grid entry follows NewPicture,
    // as it does for the engine under test.
    EngineFixture fresh;
    fresh.Load(c.width, c.height);
    fresh.SetMode(c.mode);
    fresh.state.Quality = 80;
    NewPicture(fresh.state, fresh.Settings());
    fresh.state.Levels.BlockLevelGrid[0] = 2;
    Recompress(fresh.state, fresh.state.Quality);
    EXPECT_EQ(f.Output(), fresh.Output());
    EXPECT_EQ(folder.Entries(),
              (std::vector<std::string>{"again.jpg", "plain.jpg", "progressive.jpg"}));
  }
}

TEST(SaveOutput, FailedSaveKeepsTheExistingFileAndLeavesNothingBehind) {
  EngineFixture f;
  f.Load(64, 64);
  f.state.Quality = 100;
  NewPicture(f.state, f.Settings());
  // The output must be well above the 1024-byte limit set below, or the save would fit and nothing
  // would fail. Twice the limit also leaves room for a progressive form that is somewhat smaller.
  ASSERT_GT(f.Output().size(), 2048u);

  struct Case {
    const char* name;
    bool progressive;
  };
  for (const Case& c : {Case{"baseline", false}, Case{"progressive", true}}) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const fs::path target = folder.path / "out.jpg";
    WriteText(target, "previous contents");
    // The file size limit makes the write fail part way, as a full disk would.
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    // By default SIGXFSZ kills a process that writes past the limit. Ignored, the write returns an
    // error instead, which the save can report as a StreamError.
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered. The hard limit stays as it was, so an ordinary user may
    // raise the soft one again afterwards.
    small.rlim_cur = 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    EXPECT_THROW(SaveOutput(f.state, target, c.progressive), StreamError);
    // The limit is lifted before the checks, because it applies to every file the process writes,
    // the test program's own reports included.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_EQ(ReadFile(target),
              std::vector<std::uint8_t>({'p', 'r', 'e', 'v', 'i', 'o', 'u', 's', ' ', 'c', 'o', 'n',
                                         't', 'e', 'n', 't', 's'}));
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"out.jpg"});
    EXPECT_FALSE(f.state.NoRequantize);
    EXPECT_FALSE(f.state.SaveStream || f.state.InputStream);
  }

  TempFolder folder;
  // The parent folder does not exist, so there is nowhere to create a file.
  EXPECT_THROW(SaveOutput(f.state, folder.path / "missing" / "out.jpg", false), StreamError);
  fs::create_directory(folder.path / "taken");
  WriteText(folder.path / "taken" / "inside", "x");
  EXPECT_THROW(SaveOutput(f.state, folder.path / "taken", false), StreamError);
  EXPECT_TRUE(fs::is_directory(folder.path / "taken"));
  EXPECT_EQ(folder.Entries(), std::vector<std::string>{"taken"});

  // A successful save replaces an existing file whole.
  WriteText(folder.path / "out.jpg", std::string(100000, 'x'));
  SaveOutput(f.state, folder.path / "out.jpg", false);
  EXPECT_EQ(ReadFile(folder.path / "out.jpg"), f.Output());
}

// A save through a link writes the file the link names and leaves the link a
// link, as writing through it would.
TEST(SaveOutput, LinksAreFollowed) {
  EngineFixture f;
  f.Load(17, 17);
  NewPicture(f.state, f.Settings());
  struct Case {
    const char* name;
    // Links are created in this order. A relative target is resolved from the folder that holds
    // the link, here links/, and not from the working directory: "../real/photo.jpg" leads to
    // real/photo.jpg.
    std::vector<std::pair<const char*, const char*>> links;  // name, what it names
    const char* file;                                        // in real/
    bool file_exists;
  };
  const Case cases[] = {
      {"to a file in another folder", {{"out.jpg", "../real/photo.jpg"}}, "photo.jpg", true},
      {"to a file not yet there", {{"out.jpg", "../real/new.jpg"}}, "new.jpg", false},
      {"to a link", {{"hop.jpg", "../real/photo.jpg"}, {"out.jpg", "hop.jpg"}}, "photo.jpg", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    fs::create_directory(folder.path / "real");
    fs::create_directory(folder.path / "links");
    // Without the file the link dangles, and the save has to create real/new.jpg through it.
    if (c.file_exists) WriteText(folder.path / "real" / c.file, "previous");
    for (const auto& [name, to] : c.links) fs::create_symlink(to, folder.path / "links" / name);
    const fs::path link = folder.path / "links" / "out.jpg";
    SaveOutput(f.state, link, false);
    // is_symlink looks at the link itself. A rename onto the link's own name would have put a
    // regular file there and fail this check.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadFile(folder.path / "real" / c.file), f.Output());
    EXPECT_EQ(ReadFile(link), f.Output());
    // Listing real/ shows that the save left no second file beside the one it wrote.
    std::vector<std::string> real;
    for (const auto& e : fs::directory_iterator(folder.path / "real"))
      real.push_back(e.path().filename());
    EXPECT_EQ(real, std::vector<std::string>{c.file});
  }
}

// Replacing a file needs only the folder's permission; a file its user may not
// write is refused all the same and kept.
TEST(SaveOutput, WriteProtectedFileIsRefusedAndKept) {
  EngineFixture f;
  f.Load(17, 17);
  NewPicture(f.state, f.Settings());
  const MemoryStream output(f.Output());
  TempFolder folder;
  // Everyone may write in the folder, so after the switch to another user the file's own mode is
  // the one thing that can cause the refusal.
  fs::permissions(folder.path, fs::perms::all);
  const fs::path target = folder.path / "out.jpg";
  WriteText(target, "kept");
  fs::permissions(target, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  // The super-user may write any file, so the save runs as an ordinary user.
  EXPECT_EXIT(
      {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) std::_Exit(2);
        try {
          // The exit code carries the result out of the child process: 3 for the expected refusal,
          // 0 if the file was written, 2 if the privileges could not be dropped. The group is
          // given up before the user, since without the super-user's rights setgid would no longer
          // be allowed.
          WriteFileAtomically(target.string(), output);
        } catch (const StreamError&) {
          std::_Exit(3);
        }
        std::_Exit(0);
      },
      testing::ExitedWithCode(3), "");
  EXPECT_EQ(ReadFile(target), std::vector<std::uint8_t>({'k', 'e', 'p', 't'}));
  EXPECT_EQ(folder.Entries(), std::vector<std::string>{"out.jpg"});
}

// After a failed pass a save writes the output of the last pass that succeeded;
// with none it refuses and writes nothing.
TEST(SaveOutput, AfterAFailedPassTheLastGoodOutputIsSaved) {
  for (const PassFaultCase& c : kPassFaultCases) {
    // Losing the second thread does not make a pass fail, so that case has no failed pass to
    // recover from.
    if (!c.fails) continue;
    SCOPED_TRACE(c.name);
    TempFolder folder;
    EngineFixture f;
    f.Open(48, 32, ColorModeValue::Standard);
    SaveOutput(f.state, folder.path / "good.jpg", false);
    SaveOutput(f.state, folder.path / "good-progressive.jpg", true);
    f.state.Quality = 20;
    {
      // The faults end with this block, so the saves that follow run without them and can only be
      // affected by what the failed pass left in the state.
      ScopedPassFaults faults(c.faults);
      EXPECT_ANY_THROW(Recompress(f.state, f.state.Quality));
    }
    SaveOutput(f.state, folder.path / "after.jpg", false);
    SaveOutput(f.state, folder.path / "after-progressive.jpg", true);
    EXPECT_EQ(ReadFile(folder.path / "after.jpg"), ReadFile(folder.path / "good.jpg"));
    EXPECT_EQ(ReadFile(folder.path / "after-progressive.jpg"),
              ReadFile(folder.path / "good-progressive.jpg"));
  }

  TempFolder folder;
  EngineFixture f;
  f.Load(48, 32);
  {
    // This is the table's "library error in the output half", met by the very first pass, so no
    // earlier output exists to fall back on.
    ScopedPassFaults faults({false, -1, 1});
    EXPECT_THROW(NewPicture(f.state, f.Settings()), PassFailed);
  }
  for (bool progressive : {false, true}) {
    try {
      SaveOutput(f.state, folder.path / "out.jpg", progressive);
      ADD_FAILURE() << "saved without an output";
    } catch (const StreamError& e) {
      EXPECT_STREQ(e.what(), "No compressed picture to save");
    }
  }
  EXPECT_TRUE(folder.Entries().empty());
}

// A name that holds a device, a pipe, a socket or a folder is never replaced,
// nor is one a link leads to.
TEST(SaveOutput, OnlyRegularFilesAreReplaced) {
  EngineFixture f;
  f.Load(17, 17);
  NewPicture(f.state, f.Settings());
  struct Case {
    const char* name;
    // When make returns false, errno must still hold the reason, as the loop reads it right after
    // the call.
    std::function<bool(const fs::path&)> make;  // false: cannot be made here
    fs::file_type type;
    const char* message;
  };
  const Case cases[] = {
      {"named pipe", [](const fs::path& p) { return ::mkfifo(p.c_str(), 0644) == 0; },
       fs::file_type::fifo, "It is not a regular file but a named pipe"},
      {"socket",
       [](const fs::path& p) {
         const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         // The structure is zeroed and one byte less than the array is copied, so the path stays
         // terminated even if it had to be cut.
         std::strncpy(address.sun_path, p.c_str(), sizeof address.sun_path - 1);
         // Binding creates the socket's entry in the folder, and closing the descriptor does not
         // remove it, so the node is still there when the save meets it.
         const bool bound = ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
         ::close(s);
         return bound;
       },
       fs::file_type::socket, "It is not a regular file but a socket"},
      {"character device",
       [](const fs::path& p) { return ::mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0; },
       fs::file_type::character, "It is not a regular file but a character device"},
      {"folder", [](const fs::path& p) { return fs::create_directory(p); },
       fs::file_type::directory, "It is not a regular file but a folder"},
  };
  for (const Case& c : cases) {
    for (const bool through_link : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (through_link ? " through a link" : ""));
      TempFolder folder;
      const fs::path node = folder.path / "node";
      if (!c.make(node)) {
        // An ordinary user gets EPERM for the character device and the case is skipped; another
        // error ends the test.
        ASSERT_EQ(errno, EPERM) << "only making a device may need a privilege";
        continue;
      }
      fs::path target = node;
      if (through_link) {
        target = folder.path / "link.jpg";
        fs::create_symlink("node", target);
      }
      std::vector<std::string> before = folder.Entries();
      try {
        SaveOutput(f.state, target, false);
        ADD_FAILURE() << "saved";
      } catch (const StreamError& e) {
        // The message names the path the caller passed, so for a link it shows link.jpg and not
        // the node behind it.
        EXPECT_EQ(std::string(e.what()),
                  "Cannot create file \"" + target.string() + "\". " + std::string(c.message));
      }
      // symlink_status does not follow links, so this proves that the node itself kept its type.
      EXPECT_EQ(fs::symlink_status(node).type(), c.type);
      EXPECT_EQ(folder.Entries(), before);
    }
  }
}

// A save ended by SIGINT, SIGTERM or SIGHUP removes its temporary file and the
// program still ends by that signal. The signal is sent as soon as the temporary
// file appears; whether it lands while the bytes go out or after the rename, no
// temporary file stays and the target is either as it was or whole.
TEST(SaveOutput, SignalDuringSaveLeavesNoTemporaryFile) {
  // 48 << 20 is 50331648 bytes, enough for the write to take a while and give the signal a chance
  // to land in the middle of it.
  std::vector<std::uint8_t> big(48 << 20);
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i * 7);
  const MemoryStream output(big);
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal_number);
    TempFolder folder;
    const fs::path target = folder.path / "out.jpg";
    WriteText(target, "previous");
    // The child resets the signal to its default first, as an ignored signal would be inherited
    // and could not end it. The watch exists before the save starts, so the creation of the
    // temporary file cannot be missed. If the save finishes first, the child waits in pause until
    // the signal arrives.
    EXPECT_EXIT(
        {
          std::signal(signal_number, SIG_DFL);
          RemoveSaveTempFileOnSignals();
          const int watch = ::inotify_init1(IN_CLOEXEC);
          if (watch < 0 || ::inotify_add_watch(watch, folder.path.c_str(), IN_CREATE) < 0)
            std::_Exit(2);
          std::thread sender([watch, signal_number] {
            // The buffer is read through inotify_event pointers, so it needs that type's
            // alignment.
            alignas(inotify_event) char events[4096];
            while (true) {
              const ssize_t n = ::read(watch, events, sizeof events);
              if (n <= 0) std::_Exit(3);
              for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(events + at);
                // The temporary file is recognised by its leading dot, which out.jpg does not
                // have.
                if (event->len > 0 && event->name[0] == '.') {
                  ::kill(::getpid(), signal_number);
                  return;
                }
                // One read may return several events, each a fixed header followed by len bytes of
                // padded name. With a 16-byte header and len 16 the next event starts 32 bytes on.
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
              }
            }
          });
          sender.detach();
          WriteFileAtomically(target.string(), output);
          while (true) ::pause();
        },
        testing::KilledBySignal(signal_number), "");
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"out.jpg"});
    const std::size_t size = fs::file_size(target);
    // 8 is the length of "previous", the untouched file. The only other size allowed is the full
    // 50331648 bytes; a size in between would be a partly written target.
    EXPECT_TRUE(size == 8 || size == big.size()) << size;
  }
}

}  // namespace
}  // namespace zentrik::test
