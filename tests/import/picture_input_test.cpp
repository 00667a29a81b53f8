// The header probe and the bounded loading of picture files: the probe gives the
// size the readers find, and a file too large, or whose header declares too many
// pixels, is refused before it is read whole, from a file or a pipe alike.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "byte_builder.h"
#include "import/import_picture.h"
#include "import/picture_input.h"
#include "import/picture_probe.h"
#include "import/report_error.h"
#include "reader_run.h"
#include "temp_folder.h"

namespace zentrik {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// The buffer iterators take the bytes raw, whitespace included. A file that cannot be opened gives
// an empty vector, not a failure.
Bytes FileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The temporary stream is flushed and closed at the end of the statement, so the file is complete
// before a caller loads or resizes it.
void Put(const std::string& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Every picture of the readers' fuzzing corpus: whatever the probe tells of the
// file, or of any of its first bytes, is the size the reader finds.
TEST(PictureProbe, TellsTheSizeTheReadersFind) {
  const fs::path corpus = fs::path(ZENTRIK_TEST_DATA) / ".." / ".." / "fuzz" / "corpus";
  // Counts the files the reader could read, so that the check after the loop catches a corpus that
  // is nearly empty or mostly damaged.
  int files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(corpus)) {
    if (!entry.is_regular_file()) continue;
    const Bytes bytes = FileBytes(entry.path());
    const test::PictureRead read = test::ReadWhole(bytes, ImageFileType::AutoDetect, "in", 256);
    const std::optional<ProbedSize> probed = ProbePictureSize(bytes, ImageFileType::AutoDetect);
    SCOPED_TRACE(entry.path().filename().string());
    if (!read.read) {
      // A damaged seed: a probe may tell its header, never more.
      continue;
    }
    ++files;
    // Fatal, because the checks below dereference the optional.
    ASSERT_TRUE(probed.has_value());
    // The reader's size is upright; the header's is as stored.
    EXPECT_EQ(probed->Pixels(), std::int64_t{read.width} * read.height);
    // A picture stored on its side has its sides swapped by the reader: stored as 40 x 30 it reads
    // as 30 x 40, with 1200 pixels either way.
    EXPECT_TRUE((probed->width == read.width && probed->height == read.height) ||
                (probed->width == read.height && probed->height == read.width));
    // A HEIF file's boxes tell without its coded data, which comes last.
    if (entry.path().parent_path().filename() == "heif") {
      EXPECT_TRUE(ProbePictureSize(std::span<const std::uint8_t>(bytes).first(bytes.size() - 8),
                                   ImageFileType::AutoDetect));
    }
    // The step grows with the cut, giving 0, 1, 2, 3, 5, 7, 10, 14 and so on: dense over the first
    // header bytes, then about a third further each time, so a long file still costs few probes.
    for (std::size_t cut = 0; cut < bytes.size(); cut += 1 + cut / 3) {
      const std::optional<ProbedSize> part = ProbePictureSize(
          std::span<const std::uint8_t>(bytes).first(cut), ImageFileType::AutoDetect);
      // A prefix may be too short to tell anything; what must not happen is a size that differs
      // from the whole file's.
      if (part) {
        EXPECT_EQ(part->width, probed->width) << cut;
        EXPECT_EQ(part->height, probed->height) << cut;
      }
    }
  }
  EXPECT_GE(files, 45);
}

// Lays out one PNG chunk: data length, four-letter type, data, CRC. The length counts the data
// alone, so a 13-byte IHDR says 13 and takes 25 bytes in all.
Bytes PngChunk(const char* type, const Bytes& data) {
  test::ByteBuilder b;
  b.Be32(static_cast<std::uint32_t>(data.size())).Text(type).Append(data);
  // The CRC covers type and data but not the length field, hence the skip of four bytes; for IHDR
  // that leaves 17 bytes to sum.
  Bytes crc_input(b.Bytes().begin() + 4, b.Bytes().end());
  b.Be32(static_cast<std::uint32_t>(crc32(0, crc_input.data(), uInt(crc_input.size()))));
  return b.Bytes();
}

struct HostileHeader {
  const char* name;
  Bytes bytes;
  // The size the probe must report, which need not be the stored number: the top-down BMP stores
  // its height negative.
  std::int64_t width;
  std::int64_t height;
  // The reader, given the whole file, refuses it in the same words.
  bool reader_agrees;
};

// One oversized header per format, each with little or no picture data after it. Each size has to
// make Refusal give a text, so it is either above 65500 on a side or above 256 megapixels.
std::vector<HostileHeader> HostileHeaders() {
  using test::ByteBuilder;
  std::vector<HostileHeader> cases;
  // Both sides pass 65500, so the expected text is the one about the dimension, not the pixel
  // count.
  cases.push_back({"png",
                   ByteBuilder()
                       .Text("\x89PNG\r\n\x1a\n")
                       .Append(PngChunk("IHDR", ByteBuilder()
                                                    .Be32(100000)
                                                    .Be32(100000)
                                                    .Raw({8, 2, 0, 0, 0})
                                                    .Bytes()))
                       .Append(PngChunk("IDAT", Bytes(64, 0)))
                       .Bytes(),
                   100000, 100000, true});
  // The height -20000 is stored as its 32-bit two's complement and marks rows running top down;
  // the probe has to give its magnitude. The data offset 54 is the 14-byte file header plus the
  // 40-byte info header.
  cases.push_back({"bmp top-down",
                   ByteBuilder()
                       .Text("BM")
                       .Le32(0)
                       .Le32(0)
                       .Le32(54)
                       .Le32(40)
                       .Le32(20000)
                       .Le32(static_cast<std::uint32_t>(-20000))
                       .Le16(1)
                       .Le16(24)
                       .Fill(24)
                       .Fill(64)
                       .Bytes(),
                   20000, 20000, true});
  // The older 12-byte info header holds width and height in 16 bits each, so a probe reading
  // 32-bit fields here would take both as one number. The data offset is 14 + 12 = 26.
  cases.push_back({"bmp os/2",
                   ByteBuilder()
                       .Text("BM")
                       .Le32(0)
                       .Le32(0)
                       .Le32(26)
                       .Le32(12)
                       .Le16(30000)
                       .Le16(30000)
                       .Le16(1)
                       .Le16(24)
                       .Fill(64)
                       .Bytes(),
                   30000, 30000, true});
  // Targa has no signature at its start: the size sits at byte 12, after the three bytes and the
  // nine zeros, and has to be believed on the strength of the other fields.
  cases.push_back({"targa",
                   ByteBuilder()
                       .Raw({0, 0, 2})
                       .Fill(9)
                       .Le16(65535)
                       .Le16(65535)
                       .Raw({24, 0})
                       .Fill(64)
                       .Bytes(),
                   65535, 65535, true});
  // The frame header that holds the size comes after the JFIF segment, so the probe has to step
  // over that segment by its length, 16. The frame's own length 17 is 8 bytes plus 3 for each of
  // three components.
  cases.push_back({"jpeg",
                   ByteBuilder()
                       .Raw({0xFF, 0xD8, 0xFF, 0xE0})
                       .Be16(16)
                       .Text("JFIF")
                       .Raw({0, 1, 1, 0, 0, 1, 0, 1, 0, 0})
                       .Raw({0xFF, 0xC0})
                       .Be16(17)
                       .U8(8)
                       .Be16(20000)
                       .Be16(20000)
                       .Raw({3, 1, 0x22, 0, 2, 0x11, 0, 3, 0x11, 0})
                       .Raw({0xFF, 0xDA})
                       .Be16(12)
                       .Raw({3, 1, 0, 2, 0x11, 3, 0x11, 0, 63, 0})
                       .Fill(64)
                       .Raw({0xFF, 0xD9})
                       .Bytes(),
                   20000, 20000, true});
  // The directory holds just the width (256) and the height (257), with nothing about strips, so
  // the reader is not held to the same words here.
  cases.push_back({"tiff",
                   ByteBuilder()
                       .Text("II")
                       .Le16(42)
                       .Le32(8)
                       .Le16(2)
                       .Le16(256)
                       .Le16(4)
                       .Le32(1)
                       .Le32(100000)
                       .Le16(257)
                       .Le16(4)
                       .Le32(1)
                       .Le32(100000)
                       .Le32(0)
                       .Fill(64)
                       .Bytes(),
                   100000, 100000, false});
  // A 16-bit value stands in the first half of its four-byte field, with zeros after it. Read as
  // 32 big-endian bits it would be 60000 x 65536 instead of 60000.
  cases.push_back({"big-endian tiff",
                   ByteBuilder()
                       .Text("MM")
                       .Be16(42)
                       .Be32(8)
                       .Be16(2)
                       .Be16(256)
                       .Be16(3)
                       .Be32(1)
                       .Be16(60000)
                       .Be16(0)
                       .Be16(257)
                       .Be16(3)
                       .Be32(1)
                       .Be16(60000)
                       .Be16(0)
                       .Be32(0)
                       .Fill(64)
                       .Bytes(),
                   60000, 60000, false});
  // After the 0x2F byte come width and height, each less one, in 14 bits. The 28 set bits give
  // 16383 twice, so 16384 x 16384, or 268435456 pixels, the smallest picture of the list. The RIFF
  // length 18 is the form name (4), the chunk header (8) and the payload (6).
  cases.push_back({"webp",
                   ByteBuilder()
                       .Text("RIFF")
                       .Le32(4 + 8 + 6)
                       .Text("WEBPVP8L")
                       .Le32(6)
                       .Raw({0x2F, 0xFF, 0xFF, 0xFF, 0x0F, 0})
                       .Bytes(),
                   16384, 16384, true});
  // The comment line between the magic and the size has to be skipped before the numbers are read.
  cases.push_back({"pnm", ByteBuilder().Text("P6\n# big\n100000 100000\n255\n").Fill(64).Bytes(),
                   100000, 100000, true});
  return cases;
}

// What the readers say of a picture of that size.
std::string Refusal(std::int64_t width, std::int64_t height) {
  // Tested before the pixel count, because a picture such as 65535 x 65535 breaks both limits and
  // the dimension text is the one expected.
  if (width > 65500 || height > 65500) return "Maximum supported image dimension is 65500 pixels";
  return PixelLimitRefusal(256, width, height);
}

// A header that declares more pixels than the limit is refused from the first
// bytes, by the file and by the pipe, in the words of the readers.
TEST(PictureInput, RefusesAHeaderOverThePixelLimit) {
  test::TempFolder folder;
  ImportContext context;
  context.caption = "Error Opening File - in";
  for (const HostileHeader& c : HostileHeaders()) {
    SCOPED_TRACE(c.name);
    const std::optional<ProbedSize> probed = ProbePictureSize(c.bytes, ImageFileType::AutoDetect);
    ASSERT_TRUE(probed.has_value());
    EXPECT_EQ(probed->width, c.width);
    EXPECT_EQ(probed->height, c.height);
    const std::string expected = Refusal(c.width, c.height);
    // A case within the limits would have no text to compare and would test nothing.
    ASSERT_NE(expected, "");
    if (c.reader_agrees) {
      const test::PictureRead read = test::ReadWhole(c.bytes, ImageFileType::AutoDetect, "in", 256);
      EXPECT_EQ(read.failure_text, expected);
    }
    // A file whose header is followed by a gigabyte it never reads.
    const std::string path = folder.File("big");
    Put(path, c.bytes);
    // Growing the file fills it with zeros up to 1073741824 bytes. The expected text is still the
    // header's, so the length alone must not decide the refusal.
    fs::resize_file(path, std::uintmax_t{1} << 30);
    try {
      LoadPictureFile(path, ImageFileType::AutoDetect, context, kDefaultMaxFileMegabytes);
      ADD_FAILURE() << "not refused";
    } catch (const ImportAbort& refusal) {
      EXPECT_EQ(refusal.caption, context.caption);
      EXPECT_EQ(std::string(refusal.what()), expected);
    }
  }
}

// Feeds a pipe with head and then zeros until the reader closes it or cap bytes
// are written; returns the bytes written.
class PipeFeeder {
 public:
  // Starts the writing thread at once. The thread owns the write end and closes it when done,
  // which is the reader's end of file; the feeder keeps the read end.
  PipeFeeder(Bytes head, std::int64_t cap) {
    int ends[2];
    EXPECT_EQ(::pipe(ends), 0);
    read_end_ = ends[0];
    thread_ = std::thread([this, head = std::move(head), cap, fd = ends[1]] {
      std::vector<std::uint8_t> block(1 << 16, 0);
      std::size_t at = 0;
      // Checked before each write, so zeros may run past cap by up to a block, but a head of
      // exactly cap bytes is followed by none.
      while (written_ < cap) {
        // A write may take part of what it is offered; the rest of the head is offered again from
        // at, and the zero block follows once the head is used up.
        const std::uint8_t* data = at < head.size() ? head.data() + at : block.data();
        const std::size_t n = at < head.size() ? head.size() - at : block.size();
        const ssize_t w = ::write(fd, data, n);
        // Once the read end is closed the write fails with -1, provided SIGPIPE is ignored;
        // otherwise the signal would end the whole test program.
        if (w <= 0) break;
        at += static_cast<std::size_t>(w);
        written_ += w;
      }
      ::close(fd);
    });
  }
  ~PipeFeeder() {
    Stop();
  }
  int ReadEnd() const { return read_end_; }
  // The read end is closed before the join: a thread blocked on a full pipe wakes only when its
  // write fails, so joining first could wait forever. A second call, as from the destructor,
  // closes and joins nothing and returns the same count.
  std::int64_t Stop() {
    if (read_end_ >= 0) ::close(read_end_);
    read_end_ = -1;
    if (thread_.joinable()) thread_.join();
    return written_;
  }

 private:
  int read_end_ = -1;
  std::atomic<std::int64_t> written_{0};
  std::thread thread_;
};

// The signal's disposition belongs to the whole process, so the earlier one is kept and put back
// at the end of the scope.
struct IgnoreBrokenPipes {
  IgnoreBrokenPipes() { previous = std::signal(SIGPIPE, SIG_IGN); }
  ~IgnoreBrokenPipes() { std::signal(SIGPIPE, previous); }
  void (*previous)(int);
};

// Returns the refusal's text, or an empty string when the pipe was loaded. written receives what
// the pipe accepted, and loaded, if given, is filled on success alone.
std::string RefusalOfPipe(const Bytes& head, std::int64_t cap, std::int64_t max_file_megabytes,
                          std::int64_t* written, Bytes* loaded = nullptr) {
  // Declared before the feeder and so destroyed after it: the signal stays ignored until the
  // feeding thread has been joined.
  const IgnoreBrokenPipes ignore;
  PipeFeeder feeder(head, cap);
  ImportContext context;
  std::string refusal;
  try {
    // Either step may refuse, the opening or the reading, and both end in the same handler.
    PictureInput input = PictureInput::OpenDescriptor(feeder.ReadEnd(), "stdin",
                                                      ImageFileType::AutoDetect, context,
                                                      max_file_megabytes);
    StreamPtr stream = input.ReadAll();
    if (loaded) *loaded = stream->Bytes();
  } catch (const ImportAbort& e) {
    refusal = e.what();
  }
  *written = feeder.Stop();
  return refusal;
}

// A pipe (standard input) is refused at a header over the pixel limit after its
// first bytes, and an endless one once it passes the file-size limit.
TEST(PictureInput, RefusesAnEndlessOrOversizedPipeEarly) {
  // A gigabyte bounds the feeding, so a reader that refuses nothing fails the checks below instead
  // of running without end.
  const std::int64_t cap = std::int64_t{1} << 30;
  for (const HostileHeader& c : HostileHeaders()) {
    SCOPED_TRACE(c.name);
    std::int64_t written = 0;
    EXPECT_EQ(RefusalOfPipe(c.bytes, cap, kDefaultMaxFileMegabytes, &written),
              Refusal(c.width, c.height));
    // The count includes bytes still lying unread in the pipe, so the bound of 16777216 is a loose
    // one: far below the cap, yet well above a few chunks.
    EXPECT_LT(written, 16 << 20);
  }
  std::int64_t written = 0;
  // With no head the pipe gives zeros alone, so the size limit has to stop it: 3 x 1048576 =
  // 3145728. A pipe has no known length, hence "more than" in the text.
  EXPECT_EQ(RefusalOfPipe({}, cap, 3, &written),
            "File too large: more than 3145728 bytes (limit 3 megabytes)");
  EXPECT_LT(written, 16 << 20);
  // Below the limit, the pipe's bytes come whole, across chunks.
  Bytes head(2500000);
  // A fixed seed keeps the bytes the same in each run, and random bytes make a lost, repeated or
  // misplaced chunk show. The 2500000 bytes stay under the limit of 3145728.
  std::mt19937 random(7);
  for (std::uint8_t& b : head) b = static_cast<std::uint8_t>(random());
  Bytes loaded;
  EXPECT_EQ(RefusalOfPipe(head, std::int64_t(head.size()), 3, &written, &loaded), "");
  EXPECT_EQ(loaded, head);
}

TEST(PictureInput, RefusesAFileOverTheSizeLimitAndLoadsOthersWhole) {
  test::TempFolder folder;
  const std::string path = folder.File("picture.bmp");
  // The pixels take 700 x 500 x 3 = 1050000 bytes, so the file fits the limit of 2 megabytes
  // (2097152 bytes) used below.
  Bytes bytes = test::MakeBmp24(700, 500, [](int x, int y) { return (x * 7 + y) & 0xFFFFFF; });
  Put(path, bytes);
  ImportContext context;
  context.caption = "Error Opening File - " + path;
  EXPECT_EQ(LoadPictureFile(path, ImageFileType::AutoDetect, context, 2)->Bytes(), bytes);
  // The header still declares the same small picture, so nothing but the length, now 3145728
  // bytes, can be refused. A regular file's length is known, and the text gives it exactly.
  fs::resize_file(path, 3 << 20);
  try {
    LoadPictureFile(path, ImageFileType::AutoDetect, context, 2);
    ADD_FAILURE() << "not refused";
  } catch (const ImportAbort& refusal) {
    EXPECT_EQ(refusal.caption, context.caption);
    EXPECT_EQ(std::string(refusal.what()), "File too large: 3145728 bytes (limit 2 megabytes)");
  }
  // A folder or a device is not a picture file.
  for (const std::string& other : {folder.path.string(), std::string("/dev/zero")}) {
    // These fail as a StreamError, not as the ImportAbort of the limits above.
    EXPECT_THROW(LoadPictureFile(other, ImageFileType::AutoDetect, context, 2), StreamError)
        << other;
  }
}

}  // namespace
}  // namespace zentrik
