// The import pipeline's own paths: stream access, type detection, the pixel limit.
#include <gtest/gtest.h>
#include <span>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/memory_stream.h"
#include "import/import_context.h"
#include "import/import_picture.h"
#include "import/report_error.h"
#include "import/stream_access.h"

namespace zentrik {
namespace {

// The calls share one stream and each leaves its position to the next, so their order matters:
// stepping back at the very start fails with -1, while after the 7 is read it gives 0 and puts
// both bytes ahead again.
TEST(StreamAccess, ByteFunctionsAtTheEdges) {
  std::uint8_t buf[3];
  MemoryStream empty;
  EXPECT_EQ(ReadStreamByte(empty), -1);
  EXPECT_EQ(ReadBoundStream(nullptr, buf, 1), 0u);  // no stream at all
  MemoryStream stream({7, 8});
  EXPECT_EQ(UnreadStreamByte(stream), -1);
  EXPECT_EQ(ReadStreamByte(stream), 7);
  EXPECT_EQ(UnreadStreamByte(stream), 0);
  // Three bytes are asked for where two are left, so the read fails. Seek(0) then sets a known
  // position, however much the failed read took.
  EXPECT_FALSE(ReadStreamExact(stream, buf, 3));
  stream.Seek(0);
  EXPECT_TRUE(ReadStreamExact(stream, buf, 2));
  EXPECT_EQ(ReadBoundStream(&stream, buf, 3), 0u);
  EXPECT_EQ(StreamBytesLeft(stream), 0);
  EXPECT_THROW(WriteBoundStream(nullptr, buf, 1), StreamError);
}

TEST(ReadPicture, DetectionBySignature) {
  using namespace std::string_literals;
  // The s suffix keeps the zero bytes of a head: without it, "\0" would become an empty string and
  // count as AutoDetect. In the last ftyp case the box size 0x14 is 20, so the box ends after
  // isom, and mif1 at byte 20 lies outside it.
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
      // Brands of HEIF files coded otherwise than with HEVC, and newer brands, are
      // HEIF too, named as the major brand or among the compatible ones.
      {"\0\0\0\x10" "ftypmif3\0\0\0\0"s, ImageFileType::Heif},
      {"\0\0\0\x10" "ftypavci\0\0\0\0"s, ImageFileType::Heif},
      {"\0\0\0\x10" "ftypjpeg\0\0\0\0"s, ImageFileType::Heif},
      {"\0\0\0\x10" "ftypj2ki\0\0\0\0"s, ImageFileType::Heif},
      {"\0\0\0\x10" "ftypvvic\0\0\0\0"s, ImageFileType::Heif},
      {"\0\0\0\x1c" "ftypxyzw\0\0\0\0" "isomxyzwmif1"s, ImageFileType::Heif},
      {"\0\0\0\x34" "ftypxyzw\0\0\0\0" "isommp41mp42iso2iso3iso4iso5iso6mif1"s,
       ImageFileType::Heif},
      // Another ISO media file (an MP4 video) stays with the first-byte table,
      {"\0\0\0\x18" "ftypisom\0\0\0\0"s, ImageFileType::Targa},
      {"\0\0\0\x18" "ftypmp42\0\0\0\0" "isommp41"s, ImageFileType::Targa},
      // and so does a brand beyond the end of the ftyp box.
      {"\0\0\0\x14" "ftypmp42\0\0\0\0" "isommif1"s, ImageFileType::Targa},
      {"P6\n3 2\n255\n", ImageFileType::Pnm},
      {"P1 ", ImageFileType::Pnm},
      {"P4\t", ImageFileType::Pnm},
      {"P7\n", ImageFileType::AutoDetect},
      {"P6", ImageFileType::AutoDetect},
  };
  for (const Case& c : cases) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(c.head.data());
    EXPECT_EQ(DetectImageFileType({bytes, c.head.size()}), c.type) << testing::PrintToString(c.head);
  }
}

// A megapixel is 1,000,000 pixels and the limit itself is allowed: 16000 x 16000 is exactly 256
// megapixels and passes, while 1001 x 1000 is 1,000 pixels over a limit of one megapixel and
// throws.
TEST(ImportContext, PixelLimit) {
  ImportContext context;
  context.caption = "Error Opening File - /pictures/a.bmp";
  EXPECT_NO_THROW(CheckPixelLimit(context, 16000, 16000));
  // Caught by hand because the text and the caption are compared too; FAIL reports the case where
  // nothing is thrown.
  try {
    CheckPixelLimit(context, 70000, 70000);
    FAIL();
  } catch (const ImportAbort& e) {
    EXPECT_STREQ(e.what(), "Picture too large: 70000 x 70000 pixels (limit 256 megapixels)");
    EXPECT_EQ(e.caption, context.caption);
  }
  context.max_megapixels = 1;
  EXPECT_THROW(CheckPixelLimit(context, 1001, 1000), ImportAbort);
  // The product is 2 to the power 80, which no 64-bit integer holds. Wrapped around it would be 0
  // and seem to be within the limit.
  EXPECT_THROW(CheckPixelLimit(context, std::int64_t{1} << 40, std::int64_t{1} << 40), ImportAbort);
}

}  // namespace
}  // namespace zentrik
