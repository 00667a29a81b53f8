// The working-bitmap layout, the streams and the import pipeline's own paths.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <exception>
#include <filesystem>
#include <fstream>
#include <new>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "byte_builder.h"
#include "base/bitmap.h"
#include "engine/headless.h"
#include "engine/picture_state.h"
#include "front_end_import.h"
#include "import/import_context.h"
#include "engine/picture_import.h"
#include "import/report_error.h"
#include "import/stream_access.h"
#include "base/working_bitmap.h"

namespace zentrik {
namespace {

// Joins a PictureState to a shell that records messages. The state keeps a plain pointer to the
// shell, so the shell is declared first and outlives it; a copied Fixture would still point at the
// original's shell.
struct Fixture {
  Fixture() { state.views = &shell; }
  void Input(const std::vector<std::uint8_t>& bytes) {
    state.InputStream = std::make_unique<MemoryStream>(bytes);
  }
  HeadlessShell shell;
  PictureState state;
};

std::uint32_t Le32At(const std::vector<std::uint8_t>& b, std::size_t at) {
  // The top byte is widened before the shift, because a value of 0x80 or more moved up 24 bits
  // would reach the sign bit of an int. The caller must make sure that four bytes exist from the
  // given offset.
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t{b[at + 3]} << 24);
}

TEST(WorkingBitmap, HeaderAndStrideFollowTheWidth) {
  struct Case {
    int width, height;
    // Three bytes a pixel, rounded up to a multiple of four, give the stride; 54 header bytes plus
    // stride times height give the file size. For 17 by 13, 51 becomes 52, and 54 + 52 * 13 = 730.
    std::int64_t stride, file_size;
  } cases[] = {{1, 1, 4, 58}, {2, 1, 8, 62}, {3, 2, 12, 78}, {4, 1, 12, 66}, {17, 13, 52, 730}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    EXPECT_EQ(WorkingBitmapStride(c.width), c.stride);
    const auto h = WorkingBitmapHeader(c.width, c.height);
    // WorkingBitmapHeader leaves out the two signature bytes. Putting them in front makes the
    // offsets below match those of a BMP file.
    std::vector<std::uint8_t> file = {'B', 'M'};
    file.insert(file.end(), h.begin(), h.end());
    EXPECT_EQ(Le32At(file, 2), c.file_size);
    EXPECT_EQ(Le32At(file, 10), 54u);
    EXPECT_EQ(Le32At(file, 14), 40u);
    EXPECT_EQ(Le32At(file, 18), static_cast<std::uint32_t>(c.width));
    EXPECT_EQ(Le32At(file, 22), static_cast<std::uint32_t>(c.height));
    EXPECT_EQ(file[26], 1);
    EXPECT_EQ(file[28], 24);
    EXPECT_EQ(Le32At(file, 30), 0u);
    EXPECT_EQ(Le32At(file, 34), 0u);
    EXPECT_EQ(Le32At(file, 38), 1000u);
    EXPECT_EQ(Le32At(file, 42), 1000u);
    EXPECT_EQ(Le32At(file, 46), 0u);
    EXPECT_EQ(Le32At(file, 50), 0u);
  }
}

TEST(WorkingBitmap, BitmapSavesTheLayoutItLoaded) {
  // 3 x 2: the top row is stored last, at offset 66.
  const auto bmp = test::MakeBmp24(3, 2, [](int x, int y) { return 0x102030u * (x + 1) + y; });
  MemoryStream in(bmp);
  Bitmap bitmap;
  bitmap.LoadFromStream(in);
  EXPECT_EQ(bitmap.PixelRgb(0, 0), (std::array<std::uint8_t, 3>{0x10, 0x20, 0x30}));
  // At x = 2, y = 1 the generator gives 0x102030 * 3 + 1 = 0x306091, so this pixel checks both
  // column and row order.
  EXPECT_EQ(bitmap.PixelRgb(2, 1), (std::array<std::uint8_t, 3>{0x30, 0x60, 0x91}));
  MemoryStream out;
  bitmap.SaveToStream(out);
  auto expected = bmp;
  // The loader takes any density; the working layout writes 1000 pixels per metre.
  std::copy_n(out.Data() + 38, 8, expected.begin() + 38);
  // Apart from the eight density bytes copied over above, the saved file must equal the input, row
  // padding included.
  EXPECT_EQ(out.Bytes(), expected);
  EXPECT_EQ(Le32At(out.Bytes(), 38), 1000u);
  // Rows are stored bottom up with a stride of 12, so the top row starts at 54 + 12 = 66. Its
  // first pixel is 0x102030 and blue comes first.
  EXPECT_EQ(out.Bytes()[66], 0x30);  // top row, first pixel, blue
}

TEST(WorkingBitmap, EightBitBitmapIsSavedExpanded) {
  test::ByteBuilder b;
  // Pixel data starts at 62, after 54 header bytes and two palette entries of four bytes. One
  // padded row of four bytes makes the file 66 bytes long.
  b.Text("BM").Le32(54 + 8 + 4).Le32(0).Le32(62);
  b.Le32(40).Le32(2).Le32(1).Le16(1).Le16(8).Le32(0).Le32(0).Le32(0).Le32(0).Le32(2).Le32(0);
  // Palette entries are blue, green, red and an unused byte. The row holds the indexes 1 and 0 and
  // two padding bytes, so the saved row begins with the second entry, 4, 5, 6.
  b.Raw({1, 2, 3, 0, 4, 5, 6, 0}).Raw({1, 0, 0, 0});
  MemoryStream in(b.Bytes());
  Bitmap bitmap;
  bitmap.LoadFromStream(in);
  MemoryStream out;
  bitmap.SaveToStream(out);
  // Two pixels expand to six bytes, padded to eight: 54 + 8 = 62, with no palette in the saved
  // file.
  ASSERT_EQ(out.Size(), 62);
  EXPECT_EQ(std::vector<std::uint8_t>(out.Data() + 54, out.Data() + 62),
            (std::vector<std::uint8_t>{4, 5, 6, 1, 2, 3, 0, 0}));
}

TEST(StreamAccess, ByteFunctionsAtTheEdges) {
  std::uint8_t buf[3];
  MemoryStream empty;
  EXPECT_EQ(ReadStreamByte(empty), -1);
  EXPECT_EQ(ReadBoundStream(nullptr, buf, 1), 0u);  // no stream at all
  MemoryStream stream({7, 8});
  // At the start there is no byte to step back over, so the call reports -1. After one read it
  // returns 0 and the position is back at the first byte.
  EXPECT_EQ(UnreadStreamByte(stream), -1);
  EXPECT_EQ(ReadStreamByte(stream), 7);
  EXPECT_EQ(UnreadStreamByte(stream), 0);
  EXPECT_FALSE(ReadStreamExact(stream, buf, 3));
  // The position is set again because a failed exact read need not leave it where it was.
  stream.Seek(0);
  EXPECT_TRUE(ReadStreamExact(stream, buf, 2));
  // Both bytes have been read, so a read at the end gives a count of 0 and no exception, while
  // writing without a stream throws.
  EXPECT_EQ(ReadBoundStream(&stream, buf, 3), 0u);
  EXPECT_EQ(StreamBytesLeft(stream), 0);
  EXPECT_THROW(WriteBoundStream(nullptr, buf, 1), StreamError);
}

TEST(MemoryStream, LoadsOnlyPlainFiles) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("zentrik-stream-" + std::to_string(::getpid()));
  // The process id in the name keeps test processes running at the same time out of each other's
  // folder.
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "three.bin", std::ios::binary) << "abc";
  ::mkfifo((dir / "pipe").c_str(), 0600);
  EXPECT_EQ(MemoryStream::LoadFromFile((dir / "three.bin").string())->Size(), 3);
  // The empty name yields the folder itself, so the three cases are a folder, an absent file and a
  // pipe. Opening a pipe for reading normally waits for a writer, so the loader must refuse it
  // without blocking.
  for (const char* name : {"", "missing.bin", "pipe"}) {
    SCOPED_TRACE(name);
    const std::string path = (dir / name).string();
    try {
      MemoryStream::LoadFromFile(path);
      ADD_FAILURE() << "loaded";
    } catch (const StreamError& e) {
      EXPECT_EQ(std::string(e.what()), "Cannot open file \"" + path + "\"");
    }
  }
  std::filesystem::remove_all(dir);
}

TEST(ImportPicture, UnrecognisedFirstByteIsRefusedAndReleasesStreams) {
  // The inputs are an empty stream, a format outside the detected ones, and a PNG signature cut
  // off after four of its eight bytes.
  struct Case {
    std::vector<std::uint8_t> bytes;
  } cases[] = {{{}}, {{'G', 'I', 'F'}}, {{0x89, 'P', 'N', 'G'}}};
  for (const Case& c : cases) {
    Fixture f;
    f.Input(c.bytes);
    const ImportResult result = test::ImportAndShow(f.state, f.shell, ImageFileType::AutoDetect,
                                                    "/pictures/a.bmp", "/pictures/a.bmp");
    EXPECT_FALSE(result.opened);
    // Detection fails before the new picture takes the old one's place, so replaced stays false,
    // unlike in the test below where the views fail later.
    EXPECT_FALSE(result.replaced);
    ASSERT_EQ(f.shell.messages.size(), 1u);
    EXPECT_EQ(f.shell.messages[0].caption, "Error Opening File - /pictures/a.bmp");
    EXPECT_EQ(f.shell.messages[0].text, "Unrecognized Image File Format");
    EXPECT_FALSE(f.state.InputStream);
    EXPECT_FALSE(f.state.WorkStream);
    EXPECT_TRUE(f.state.NoRequantize);
  }
}

// A failure outside the readers, such as memory running out while the picture is
// shown, comes back like a reader's: once, with the import's caption (or its own),
// and everything released. The import itself shows nothing.
TEST(ImportPicture, AFailureOutsideTheReadersComesBackOnce) {
  struct FailingShell : HeadlessShell {
    // Throws the stored exception when the import asks for a view. The failure must be set first,
    // since rethrowing a null exception_ptr is undefined.
    PictureView& EnsureView(ViewKind) override { std::rethrow_exception(failure); }
    std::exception_ptr failure;
  };
  struct Case {
    const char* name;
    std::exception_ptr failure;
    std::vector<std::string> messages;
  } cases[] = {
      {"memory runs out",
       std::make_exception_ptr(std::bad_alloc()),
       {"Not enough memory to open the picture"}},
      {"a library failure of its own",
       std::make_exception_ptr(std::runtime_error("no view")),
       {"no view"}},
      {"an abort with its own caption",
       std::make_exception_ptr(ImportAbort("refused", "Error Opening File - /pictures/a.bmp")),
       {"refused"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FailingShell shell;
    shell.failure = c.failure;
    PictureState state;
    // The bitmap is valid, so the readers succeed and the import gets as far as the views before
    // it fails.
    state.InputStream = std::make_unique<MemoryStream>(
        test::MakeBmp24(3, 2, [](int x, int y) { return std::uint32_t(x * 40 + y); }));
    const ImportResult result = test::ImportAndShow(state, shell, ImageFileType::AutoDetect,
                                                    "/pictures/a.bmp", "/pictures/a.bmp");
    EXPECT_FALSE(result.opened);
    EXPECT_TRUE(result.replaced) << "the views failed as the new picture went in";
    std::vector<std::string> shown;
    for (const ShownMessage& m : shell.messages) {
      EXPECT_EQ(m.caption, "Error Opening File - /pictures/a.bmp");
      shown.push_back(m.text);
    }
    // Comparing whole lists catches a message shown twice as well as a missing one.
    EXPECT_EQ(shown, c.messages);
    EXPECT_FALSE(state.InputStream);
    EXPECT_FALSE(state.WorkStream);
  }
}

TEST(ImportPicture, DetectionBySignature) {
  using namespace std::string_literals;
  // Strings with zero bytes carry the s suffix, because a plain literal would end at the first
  // zero. The "ftyp" literals are split since f is a hex digit and would be taken into the escape
  // before it.
  struct Case {
    std::string head;
    ImageFileType type;
  } cases[] = {
      {"\0"s, ImageFileType::Targa},
      {"\0\0\x02\0\0\0\0\0"s, ImageFileType::Targa},
      {"B", ImageFileType::Bmp},
      {"BM", ImageFileType::Bmp},
      {"I", ImageFileType::Tiff},
      {"II*\0"s, ImageFileType::Tiff},
      {"MM\0*"s, ImageFileType::Tiff},
      {"\xFF\xD8", ImageFileType::Jpeg},
      {"", ImageFileType::AutoDetect},
      {"G", ImageFileType::AutoDetect},
      {"\x89PNG\r\n\x1a\n\0\0\0\rIHDR"s, ImageFileType::Png},
      {"\x89PNG\r\n", ImageFileType::AutoDetect},
      {"RIFF\x24\0\0\0WEBPVP8L"s, ImageFileType::Webp},
      {"RIFF\x24\0\0\0WAVEfmt "s, ImageFileType::AutoDetect},
      {"\0\0\0\x18" "ftypheic\0\0\0\0"s, ImageFileType::Heif},
      {"\0\0\0\x1c" "ftypmif1\0\0\0\0"s, ImageFileType::Heif},
      {"\0\0\0\x1c" "ftypavif\0\0\0\0"s, ImageFileType::Heif},
      // Another ISO media file (an MP4 video) stays with the first-byte table.
      {"\0\0\0\x18" "ftypisom\0\0\0\0"s, ImageFileType::Targa},
      {"P6\n3 2\n255\n", ImageFileType::Pnm},
      {"P1 ", ImageFileType::Pnm},
      {"P4\t", ImageFileType::Pnm},
      {"P7\n", ImageFileType::AutoDetect},
      {"P6", ImageFileType::AutoDetect},
  };
  for (const Case& c : cases) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(c.head.data());
    // The size is passed along with the pointer, so short heads such as "P6" without its following
    // whitespace test that detection doesn't need or assume more bytes.
    EXPECT_EQ(DetectImageFileType({bytes, c.head.size()}), c.type) << testing::PrintToString(c.head);
  }
}

TEST(ReportError, PixelLimit) {
  ImportContext context;
  context.caption = "Error Opening File - /pictures/a.bmp";
  // 16000 * 16000 is exactly 256 million, so a picture right at the limit is accepted.
  EXPECT_NO_THROW(CheckPixelLimit(context, 16000, 16000));
  try {
    // 70000 * 70000 is 4.9 billion, more than 32 bits can hold, so the product needs a wider type
    // to be compared correctly.
    CheckPixelLimit(context, 70000, 70000);
    FAIL();
  } catch (const ImportAbort& e) {
    EXPECT_STREQ(e.what(), "Picture too large: 70000 x 70000 pixels (limit 256 megapixels)");
    EXPECT_EQ(e.caption, context.caption);
  }
  context.max_megapixels = 1;
  // A megapixel counts as 1,000,000 pixels: 1001 * 1000 = 1,001,000 is just over the limit of one.
  EXPECT_THROW(CheckPixelLimit(context, 1001, 1000), ImportAbort);
  // The product would be 2 to the power 80, beyond 64 bits. The check must still refuse it rather
  // than compare a wrapped value.
  EXPECT_THROW(CheckPixelLimit(context, std::int64_t{1} << 40, std::int64_t{1} << 40), ImportAbort);
}

}  // namespace
}  // namespace zentrik
