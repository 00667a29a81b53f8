// The working-bitmap layout and the streams it travels in.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/bitmap.h"
#include "base/memory_stream.h"
#include "base/working_bitmap.h"
#include "byte_builder.h"

namespace zentrik {
namespace {

// The bytes are combined least significant first. The top byte is widened to unsigned before its
// shift because a value of 0x80 or more moved up 24 places would not fit a signed int. The caller
// must make sure that at + 3 lies inside the vector.
std::uint32_t Le32At(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t{b[at + 3]} << 24);
}

TEST(WorkingBitmap, HeaderAndStrideFollowTheWidth) {
  struct Case {
    int width, height;
    std::int64_t stride, file_size;
  } cases[] = {{1, 1, 4, 58}, {2, 1, 8, 62}, {3, 2, 12, 78}, {4, 1, 12, 66}, {17, 13, 52, 730}};
  // A row takes three bytes per pixel, rounded up to a multiple of four, and the file adds 54
  // bytes of headers. For 17 x 13 that is 51, rounded to 52, then 54 + 52 * 13 = 730.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    EXPECT_EQ(WorkingBitmapStride(c.width), c.stride);
    const auto h = WorkingBitmapHeader(c.width, c.height);
    // The header function leaves out the two signature bytes, so they are put in front here and
    // the offsets below count from the start of the file.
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
  // The generator gives 0x102030 * 3 + 1 = 0x306091 for column 2 of row 1, so each channel differs
  // and a swapped row, column or channel would show.
  EXPECT_EQ(bitmap.PixelRgb(2, 1), (std::array<std::uint8_t, 3>{0x30, 0x60, 0x91}));
  MemoryStream out;
  bitmap.SaveToStream(out);
  auto expected = bmp;
  // The loader takes any density; the working layout writes 1000 pixels per metre.
  std::copy_n(out.Data() + 38, 8, expected.begin() + 38);
  EXPECT_EQ(out.Bytes(), expected);
  EXPECT_EQ(Le32At(out.Bytes(), 38), 1000u);
  EXPECT_EQ(out.Bytes()[66], 0x30);  // top row, first pixel, blue
}

TEST(WorkingBitmap, EightBitBitmapIsSavedExpanded) {
  test::ByteBuilder b;
  b.Text("BM").Le32(54 + 8 + 4).Le32(0).Le32(62);
  b.Le32(40).Le32(2).Le32(1).Le16(1).Le16(8).Le32(0).Le32(0).Le32(0).Le32(0).Le32(2).Le32(0);
  // Two palette entries come first, then one row with the indices 1, 0 and two padding bytes. The
  // saved row therefore starts with the second entry, 4 5 6, followed by 1 2 3.
  b.Raw({1, 2, 3, 0, 4, 5, 6, 0}).Raw({1, 0, 0, 0});
  MemoryStream in(b.Bytes());
  Bitmap bitmap;
  bitmap.LoadFromStream(in);
  MemoryStream out;
  bitmap.SaveToStream(out);
  ASSERT_EQ(out.Size(), 62);
  EXPECT_EQ(std::vector<std::uint8_t>(out.Data() + 54, out.Data() + 62),
            (std::vector<std::uint8_t>{4, 5, 6, 1, 2, 3, 0, 0}));
}

TEST(MemoryStream, LoadsOnlyPlainFiles) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("zentrik-stream-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "three.bin", std::ios::binary) << "abc";
  ::mkfifo((dir / "pipe").c_str(), 0600);
  EXPECT_EQ(MemoryStream::LoadFromFile((dir / "three.bin").string())->Size(), 3);
  // Opening a pipe for reading normally blocks until a writer comes, so a loader that did not turn
  // it away would hang this test.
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

}  // namespace
}  // namespace zentrik
