// Saving: the file holds exactly OutputJpeg or its progressive form, and a failed
// save loses nothing.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine/save_output.h"
#include "engine_test_support.h"

namespace zentrik::test {
namespace {

namespace fs = std::filesystem;

// Gives a test its own folder, which the destructor removes with everything in it. Don't copy a
// TempFolder: both copies would name one folder, and the first destroyed would delete it under the
// other.
struct TempFolder {
  fs::path path;
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "zentrik-save-XXXXXX").string();
    // mkdtemp replaces the six X characters in the buffer itself, so it needs a writable string.
    // It creates the folder with access for its owner only.
    path = ::mkdtemp(pattern.data());
  }
  ~TempFolder() { fs::remove_all(path); }
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(path)) names.push_back(e.path().filename());
    // Directory order is unspecified, so sorting makes the names comparable with a fixed list. A
    // leftover temporary file would show up as an extra name.
    std::sort(names.begin(), names.end());
    return names;
  }
};

// Stream buffer iterators skip no whitespace, so the bytes come back as stored. A file that can't
// be opened gives an empty vector, not an error.
std::vector<std::uint8_t> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteText(const fs::path& path, const std::string& text) {
  // The temporary stream is closed at the end of this statement, so the file can be read back once
  // the function returns. An existing file is truncated.
  std::ofstream(path, std::ios::binary) << text;
}

TEST(SaveOutput, BaselineAndProgressiveFiles) {
  struct Case {
    ColorModeValue mode;
    int width, height, scans;
  };
  // The last number is how many scans the progressive file must have: 10 for the colour modes, 6
  // for grayscale, even for a picture of one pixel.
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
    f.state.Levels.BlockLevelGrid[0] = 2;
    Recompress(f.state);
    const std::vector<std::uint8_t> baseline = f.Output();
    const std::string caption = f.shell.Compressed()->caption;

    const fs::path plain = folder.path / "plain.jpg";
    SaveOutput(f.state, plain, false);
    EXPECT_EQ(ReadFile(plain), baseline);
    EXPECT_NE(caption.find(" " + std::to_string(baseline.size()) + " Bytes"), std::string::npos);

    const fs::path progressive = folder.path / "progressive.jpg";
    SaveOutput(f.state, progressive, true);
    const std::vector<std::uint8_t> coded = ReadFile(progressive);
    const std::vector<int> markers = Markers(coded);
    // In JPEG, 0xC2 starts a progressive frame, 0xC0 a baseline frame and 0xDA a scan, so these
    // three checks tell the two forms apart.
    EXPECT_EQ(CountMarkers(markers, 0xC2), 1);
    EXPECT_EQ(CountMarkers(markers, 0xC0), 0);
    EXPECT_EQ(CountMarkers(markers, 0xDA), c.scans);
    EXPECT_EQ(Segments(coded, 0xDB), Segments(baseline, 0xDB)) << "same quantization tables";
    EXPECT_EQ(Segments(coded, 0xE0), Segments(baseline, 0xE0));
    // Progressive form only reorders how the same coefficients are coded. Equal pixels together
    // with equal tables show that nothing was quantized a second time.
    EXPECT_EQ(DecodePixels(coded), DecodePixels(baseline));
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
    Recompress(f.state);
    // This engine reaches quality 80 with the same mode and grid entry but without any save. Equal
    // output means the saves left nothing behind that changes a later pass.
    EngineFixture fresh;
    fresh.Load(c.width, c.height);
    fresh.SetMode(c.mode);
    fresh.state.Quality = 80;
    NewPicture(fresh.state);
    fresh.state.Levels.BlockLevelGrid[0] = 2;
    Recompress(fresh.state);
    EXPECT_EQ(f.Output(), fresh.Output());
    EXPECT_EQ(folder.Entries(),
              (std::vector<std::string>{"again.jpg", "plain.jpg", "progressive.jpg"}));
  }
}

TEST(SaveOutput, FailedSaveKeepsTheExistingFileAndLeavesNothingBehind) {
  EngineFixture f;
  f.Load(64, 64);
  f.state.Quality = 100;
  NewPicture(f.state);
  // The size limit below is 1024 bytes, so the output has to be clearly larger or the save would
  // succeed. This checks the baseline size only; the progressive file must exceed 1024 bytes too.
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
    // Exceeding the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write call returns an error instead, and the save can report it.
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise the
    // soft one again without special rights.
    small.rlim_cur = 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    EXPECT_THROW(SaveOutput(f.state, target, c.progressive), StreamError);
    // The limit goes back up before the old signal handler returns, so no write can meet the small
    // limit with the default action in force. Both are process-wide and would affect later tests.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_EQ(ReadFile(target),
              std::vector<std::uint8_t>({'p', 'r', 'e', 'v', 'i', 'o', 'u', 's', ' ', 'c', 'o', 'n',
                                         't', 'e', 'n', 't', 's'}));
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"out.jpg"});
    // The exception path has to reset the same state as a successful save, or the next pass would
    // start with a stale flag or stream.
    EXPECT_FALSE(f.state.NoRequantize);
    EXPECT_FALSE(f.state.SaveStream || f.state.InputStream);
    EXPECT_FALSE(f.shell.busy);
  }

  TempFolder folder;
  EXPECT_THROW(SaveOutput(f.state, folder.path / "missing" / "out.jpg", false), StreamError);
  // The target is now a folder with a file inside. The save must refuse it rather than clear it
  // away to make room.
  fs::create_directory(folder.path / "taken");
  WriteText(folder.path / "taken" / "inside", "x");
  EXPECT_THROW(SaveOutput(f.state, folder.path / "taken", false), StreamError);
  EXPECT_TRUE(fs::is_directory(folder.path / "taken"));
  // The single name also shows that the first save didn't create the absent "missing" folder.
  EXPECT_EQ(folder.Entries(), std::vector<std::string>{"taken"});

  // A successful save replaces an existing file whole.
  WriteText(folder.path / "out.jpg", std::string(100000, 'x'));
  SaveOutput(f.state, folder.path / "out.jpg", false);
  // Comparing the whole file catches old bytes left after the new data as well as wrong new data.
  EXPECT_EQ(ReadFile(folder.path / "out.jpg"), f.Output());
}

// A save through a link writes the file the link names and leaves the link a
// link, as writing through it would.
TEST(SaveOutput, LinksAreFollowed) {
  EngineFixture f;
  f.Load(17, 17);
  NewPicture(f.state);
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, const char*>> links;  // name, what it names
    const char* file;                                        // in real/
    bool file_exists;
  };
  // Relative link targets are resolved from the folder holding the link, hence "../real". In the
  // last case out.jpg leads to hop.jpg and that to photo.jpg, so following one step would replace
  // hop.jpg instead.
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
    if (c.file_exists) WriteText(folder.path / "real" / c.file, "previous");
    // A symbolic link can be created before its target exists, which is how the second case gets a
    // link to a file not yet there.
    for (const auto& [name, to] : c.links) fs::create_symlink(to, folder.path / "links" / name);
    const fs::path link = folder.path / "links" / "out.jpg";
    SaveOutput(f.state, link, false);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadFile(folder.path / "real" / c.file), f.Output());
    EXPECT_EQ(ReadFile(link), f.Output());
    std::vector<std::string> real;
    for (const auto& e : fs::directory_iterator(folder.path / "real"))
      real.push_back(e.path().filename());
    // One name is expected, so no sorting is needed; a temporary file left beside the real one
    // would fail here.
    EXPECT_EQ(real, std::vector<std::string>{c.file});
  }
}

// Replacing a file needs only the folder's permission; a file its user may not
// write is refused all the same and kept.
TEST(SaveOutput, WriteProtectedFileIsRefusedAndKept) {
  EngineFixture f;
  f.Load(17, 17);
  NewPicture(f.state);
  const MemoryStream output(f.Output());
  TempFolder folder;
  // mkdtemp gave access to the owner only. Opening the folder to everyone lets the ordinary user
  // create and rename files in it, so a refusal can only come from the file's own mode.
  fs::permissions(folder.path, fs::perms::all);
  const fs::path target = folder.path / "out.jpg";
  WriteText(target, "kept");
  fs::permissions(target, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  // The super-user may write any file, so the save runs as an ordinary user.
  EXPECT_EXIT(
      {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) std::_Exit(2);
        try {
          // This runs in the child process of EXPECT_EXIT, so the changed user doesn't affect the
          // test process. The group is dropped before the user, since afterwards the right to
          // change it is gone.
          WriteFileAtomically(target.string(), output);
        } catch (const StreamError&) {
          // The exit codes separate the outcomes: 3 for the expected refusal, 0 for a write that
          // went through, 2 when the user could not be changed.
          std::_Exit(3);
        }
        std::_Exit(0);
      },
      testing::ExitedWithCode(3), "");
  EXPECT_EQ(ReadFile(target), std::vector<std::uint8_t>({'k', 'e', 'p', 't'}));
  EXPECT_EQ(folder.Entries(), std::vector<std::string>{"out.jpg"});
}

}  // namespace
}  // namespace zentrik::test
