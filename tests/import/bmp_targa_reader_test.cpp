// The BMP and Targa reader, driven through ReadPicture and on its own: pixels and
// row order of every accepted kind, each refusal with its message in the order of
// the checks, and hostile files.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "byte_builder.h"
#include "import/import_context.h"
#include "import/import_picture.h"
#include "import/picture_reader.h"
#include "reader_run.h"

namespace zentrik {
namespace {

using Bytes = std::vector<std::uint8_t>;
// Top row first, each pixel 0xRRGGBB.
using Picture = std::vector<std::vector<std::uint32_t>>;

// The failure caption must end in this path: ReadWhole gets it here, and ExpectRefused rebuilds
// "Error Opening File - " plus the same constant for both of its passes.
constexpr const char* kPath = "/pictures/x.img";

// The result of one read in plain values, so a test can compare a picture with a nested
// initializer list. The picture stays empty unless opened is true, while the messages and failure
// strings are copied in either case.
struct Outcome {
  bool opened = false;
  Picture picture;
  // Shown through the context's sink while reading.
  std::vector<test::SinkMessage> messages;
  std::string failure_caption;
  std::string failure_text;
};

// Runs the bytes through test::ReadWhole and copies the bitmap, if there is one, into rows of
// packed pixels. A test of the pixel limit passes its own max_megapixels; the other tests run with
// the default limit.
Outcome Open(const Bytes& bytes, ImageFileType type = ImageFileType::Bmp,
             std::int64_t max_megapixels = kDefaultMaxMegapixels) {
  const test::PictureRead read = test::ReadWhole(bytes, type, kPath, max_megapixels);
  Outcome out;
  out.opened = read.read;
  out.messages = read.messages;
  out.failure_caption = read.failure_caption;
  out.failure_text = read.failure_text;
  if (out.opened) {
    const Bitmap& bitmap = read.bitmap;
    for (int y = 0; y < bitmap.Height(); ++y) {
      std::vector<std::uint32_t> row;
      for (int x = 0; x < bitmap.Width(); ++x) {
        const auto rgb = bitmap.PixelRgb(x, y);
        // Red is widened to 32 bits before it moves up 16 places, so the sum stays unsigned.
        // Channels 0x10, 0x20 and 0x30 become 0x102030, the notation the expected pictures use.
        row.push_back((std::uint32_t{rgb[0]} << 16) | (rgb[1] << 8) | rgb[2]);
      }
      out.picture.push_back(row);
    }
  }
  return out;
}

// ---- BMP images -------------------------------------------------------------

struct Bmp {
  // Selects the layout BmpFile writes: 12 gives 16-bit sizes and 3-byte palette entries, 16 stops
  // after the bit depth, and other values get the full 40 bytes of fields. The number is also
  // written to the file unchanged, so a test can claim a size that does not match, such as 8.
  std::uint32_t header_size = 40;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::uint32_t planes = 1;
  std::uint32_t bits = 24;
  std::uint32_t compression = 0;
  // Written as it stands and never derived from the palette, so a test with a short colour map has
  // to set both. At 0 the reader expects the full table of the depth, 2 entries for 1 bit and 256
  // for 8 bits.
  std::int32_t colors_used = 0;
  std::vector<std::uint32_t> masks;           // bit fields: after a 40-byte header, else in it
  std::vector<std::uint32_t> palette;         // 0xRRGGBB, written blue, green, red (, 0)
  std::size_t extra_gap = 0;                  // bytes between the colour map and the pixels
  // Changes the offset written to the header and the file size computed from it, but moves no
  // bytes. That lets a test point the header into the colour map or past the end of the file.
  std::optional<std::uint32_t> pixel_offset;  // overrides the computed offset
  Bytes pixels;                               // file rows, bottom row first, padded
};

// Writes the 14-byte file header, the info header, the masks, the palette, the gap and the pixels,
// in that order. Nothing is checked against anything else, because the refusal tests need files
// whose parts disagree.
Bytes BmpFile(const Bmp& b) {
  const std::size_t entry = b.header_size == 12 ? 3 : 4;
  // Masks add to the offset only after a 40-byte header, where three of them put the pixels at 14
  // + 40 + 12 = 66. In a longer header they lie inside header_size and would otherwise be counted
  // twice.
  const std::size_t mask_bytes = b.header_size == 40 ? 4 * b.masks.size() : 0;
  // Without an override this is where the pixels really start: 54 for a plain 24-bit file, and 54
  // + 4 * 4 = 70 for an 8-bit file with four colours.
  const std::uint32_t offset = b.pixel_offset.value_or(14 + b.header_size + mask_bytes +
                                                       b.palette.size() * entry + b.extra_gap);
  test::ByteBuilder out;
  out.Text("BM").Le32(offset + b.pixels.size()).Le32(0).Le32(offset).Le32(b.header_size);
  if (b.header_size == 12) {
    out.Le16(b.width).Le16(b.height).Le16(b.planes).Le16(b.bits);
  } else if (b.header_size == 16) {
    out.Le32(b.width).Le32(b.height).Le16(b.planes).Le16(b.bits);
  } else {
    // Together with the header size already written, the fields on this line and the next take
    // exactly 40 bytes, so masks that follow sit right after a 40-byte header or at byte 40 of a
    // longer one.
    out.Le32(b.width).Le32(b.height).Le16(b.planes).Le16(b.bits).Le32(b.compression).Le32(0);
    out.Le32(2835).Le32(2835).Le32(b.colors_used).Le32(0);
    for (std::uint32_t mask : b.masks) out.Le32(mask);
    // Brings a longer header up to its stated size: 108 with four masks needs 108 - 40 - 16 = 52
    // more bytes, 56 with four needs none. The masks must fit in header_size - 40, since the
    // subtraction is unsigned and would wrap to a huge count; a 52-byte header has room for three.
    if (b.header_size > 40) out.Fill(b.header_size - 40 - 4 * b.masks.size());
  }
  for (std::uint32_t rgb : b.palette) {
    // The lowest byte of 0xRRGGBB is blue, so shifting upwards gives the file order: 0x123456 is
    // stored as 56 34 12.
    out.U8(rgb).U8(rgb >> 8).U8(rgb >> 16);
    // A nonzero value makes a reader show a wrong colour if it takes this byte for a channel or
    // steps through the table three bytes at a time.
    if (entry == 4) out.U8(0x5A);  // ignored
  }
  // The gap holds a value of its own, so a reader that starts the pixels right after the colour
  // map picks up 0xEE bytes and fails the comparison.
  out.Fill(b.extra_gap, 0xEE).Append(b.pixels);
  return out.Bytes();
}

// File rows of a 24-bit picture: bottom row first, blue green red, padded.
Bytes Rows24(const Picture& picture) {
  test::ByteBuilder out;
  // Walking the picture backwards turns the top-first notation of the tests into the bottom-first
  // order of the file.
  for (auto row = picture.rbegin(); row != picture.rend(); ++row) {
    for (std::uint32_t rgb : *row) out.U8(rgb).U8(rgb >> 8).U8(rgb >> 16);
    // Pads each row to a multiple of four bytes: three pixels take 9 bytes, 9 % 4 is 1, so 3 are
    // added to reach 12. The outer % 4 turns the 4 that a full row would get into 0.
    out.Fill((4 - row->size() * 3 % 4) % 4, 0x77);
  }
  return out.Bytes();
}

// File rows of an 8-bit picture given as indices, top row first.
Bytes Rows8(const std::vector<Bytes>& indices) {
  test::ByteBuilder out;
  for (auto row = indices.rbegin(); row != indices.rend(); ++row) {
    // Here one pixel is one byte, so a row of 3 gets one pad byte and a row of 4 gets none.
    out.Append(*row).Fill((4 - row->size() % 4) % 4, 0x77);
  }
  return out.Bytes();
}

// Entry i has red i, green 2i and blue 3i, the last two cut to eight bits. Entry 128 is 0x800080
// and entry 255 is 0xFFFEFD. Red equals the index up to 255, so those entries all differ and a
// wrong pixel shows which index was read.
std::vector<std::uint32_t> Gradient(int entries) {
  std::vector<std::uint32_t> palette;
  for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(entries); ++i) {
    palette.push_back((i << 16) | (((2 * i) & 0xFF) << 8) | ((3 * i) & 0xFF));
  }
  return palette;
}

// The base picture description with a few fields changed.
template <class Description, class Change>
Description Varied(Description base, Change change) {
  // The base arrives by value, so the caller's description stays as it was and can serve for
  // further cases.
  change(base);
  return base;
}

Bytes Truncated(Bytes bytes, std::size_t size) {
  // The size has to be no larger than the file, because resize would otherwise append zeros
  // instead of cutting.
  bytes.resize(size);
  return bytes;
}

Bytes With(Bytes bytes, std::size_t at, std::uint8_t value) {
  // The position must lie inside the file, as the index is not checked. In the BMP tests position
  // 1 is the second signature byte and 14 the low byte of the header size.
  bytes[at] = value;
  return bytes;
}

// The rows differ from each other, and the three channels differ within each pixel, so swapped
// rows or swapped red and blue cannot pass. A row of three pixels also needs padding, which a
// width of four would not.
const Picture kColours = {{0xFF0000, 0x00FF00, 0x0000FF}, {0x102030, 0x405060, 0x708090}};

// Rows24 and Rows8 take the picture top first and store it bottom first, so the reader has to turn
// it back. Where a case lists raw pixel bytes instead, the first bytes belong to the last expected
// row.
TEST(BmpReader, AcceptedKindsGiveTheirPixelsTopRowFirst) {
  struct Case {
    const char* name;
    Bmp bmp;
    Picture expected;
  };
  std::vector<Case> cases;
  cases.push_back({"24-bit Windows, rows padded",
                   {.width = 3, .height = 2, .pixels = Rows24(kColours)},
                   kColours});
  // Three colour bytes and one pad byte make each file row. The row 03 02 01 comes first in the
  // file and is therefore the lower pixel, 0x010203.
  cases.push_back(
      {"24-bit of width 1 has a 4-byte file row",
       {.width = 1, .height = 2, .pixels = {0x03, 0x02, 0x01, 0x99, 0x06, 0x05, 0x04, 0x99}},
       {{0x040506}, {0x010203}}});
  cases.push_back({"24-bit with the 64-byte header",
                   {.header_size = 64, .width = 3, .height = 2, .pixels = Rows24(kColours)},
                   kColours});
  cases.push_back({"24-bit OS/2",
                   {.header_size = 12, .width = 3, .height = 2, .pixels = Rows24(kColours)},
                   kColours});
  // Two colours of four bytes are the 8 bytes of the gap, so the pixels start at 54 + 8 = 62. The
  // pixels come out right only if the reader goes to that offset rather than to the end of the
  // header.
  cases.push_back(
      {"24-bit ignores a colour map before the pixels",
       {.width = 3, .height = 2, .colors_used = 2, .extra_gap = 8, .pixels = Rows24(kColours)},
       kColours});
  cases.push_back({"8-bit, colours used 0 reads 256 entries",
                   {.width = 3,
                    .height = 2,
                    .bits = 8,
                    .palette = Gradient(256),
                    .pixels = Rows8({{0, 1, 255}, {128, 7, 9}})},
                   {{0x000000, 0x010203, 0xFFFEFD}, {0x800080, 0x070E15, 0x09121B}}});
  // The two entries end at 54 + 8 = 62 and the pixels begin 10 bytes later at 72. A reader that
  // used the whole distance as colour map would find 18 bytes, more than two entries hold.
  cases.push_back({"8-bit, colours used 2 skips the rest of the gap",
                   {.width = 2,
                    .height = 2,
                    .bits = 8,
                    .colors_used = 2,
                    .palette = {0xABCDEF, 0x123456},
                    .extra_gap = 10,
                    .pixels = Rows8({{1, 0}, {0, 0}})},
                   {{0x123456, 0xABCDEF}, {0xABCDEF, 0xABCDEF}}});
  // With 3-byte entries the map takes 768 bytes and the pixels start at 14 + 12 + 768 = 794.
  cases.push_back({"8-bit OS/2 has 3-byte colour map entries",
                   {.header_size = 12,
                    .width = 3,
                    .height = 1,
                    .bits = 8,
                    .palette = Gradient(256),
                    .pixels = Rows8({{3, 2, 1}})},
                   {{0x030609, 0x020406, 0x010203}}});

  // Only the width's bytes are colour indices; the pad bytes are ignored.
  cases.push_back({"8-bit pad bytes may hold any index",
                   {.width = 1,
                    .height = 1,
                    .bits = 8,
                    .colors_used = 1,
                    .palette = {0x112233},
                    .pixels = {0, 200, 200, 200}},
                   {{0x112233}}});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome out = Open(BmpFile(c.bmp));
    // ASSERT leaves the test at once, so after one case that does not open, the cases behind it
    // are not run.
    ASSERT_TRUE(out.opened);
    // The information messages of the readers are never shown.
    EXPECT_TRUE(out.messages.empty());
    EXPECT_EQ(out.picture, c.expected);
  }
}

TEST(BmpReader, TheTypeChosenDoesNotMatterOnlyTheFirstByte) {
  // The file begins with 'B', so asking for Targa must still give the BMP picture.
  const Bytes bmp = BmpFile({.width = 3, .height = 2, .pixels = Rows24(kColours)});
  for (ImageFileType type : {ImageFileType::Bmp, ImageFileType::Targa, ImageFileType::AutoDetect}) {
    const Outcome out = Open(bmp, type);
    ASSERT_TRUE(out.opened) << static_cast<int>(type);
    EXPECT_EQ(out.picture, kColours);
  }
}

// File rows of a picture of bits-wide pixel words (1, 2, 4 or 8 bits packed from
// the high bits, 16 or 32 bits little-endian), given top row first.
Bytes RowsOf(int bits, const std::vector<std::vector<std::uint32_t>>& words) {
  // Words are written from the last row to the first. Each must fit in the given number of bits,
  // since nothing is masked and a larger one would spill into the pixel before it.
  test::ByteBuilder out;
  for (auto row = words.rbegin(); row != words.rend(); ++row) {
    const std::size_t start = out.Size();
    if (bits >= 16) {
      for (std::uint32_t w : *row) bits == 16 ? out.Le16(w) : out.Le32(w);
    } else {
      std::uint32_t byte = 0;
      int used = 0;
      for (std::uint32_t w : *row) {
        // Earlier pixels move up as new ones arrive, so the first pixel ends in the highest bits.
        // The 2-bit pixels 3, 2, 1, 0 give 0xE4.
        byte = (byte << bits) | w;
        used += bits;
        if (used == 8) {
          out.U8(byte);
          byte = 0;
          used = 0;
        }
      }
      // A row that ends inside a byte is moved to the high end of it. Nine 1-bit pixels 1 0 1 1 0
      // 0 0 1 1 give 0xB1 for the first eight and 0x80 for the ninth.
      if (used) out.U8(byte << (8 - used));
    }
    // The padding follows from the bytes this row has added, which for packed pixels is not the
    // pixel count: nine 1-bit pixels take 2 bytes and get 2 more.
    out.Fill((4 - (out.Size() - start) % 4) % 4, 0x77);
  }
  return out.Bytes();
}

// Top-down: the same rows in picture order.
Bytes TopDown(const Bytes& bottom_up, std::size_t row_bytes) {
  Bytes out;
  // Copies whole rows from the end to the front. With 24 bytes and rows of 12 it takes bytes 12 to
  // 23, then 0 to 11, and stops at r = 0. The row size includes the padding and must not be 0, or
  // the loop would never end.
  for (std::size_t r = bottom_up.size(); r >= row_bytes; r -= row_bytes) {
    out.insert(out.end(), bottom_up.begin() + (r - row_bytes), bottom_up.begin() + r);
  }
  return out;
}

constexpr std::uint32_t kRle8 = 1;
constexpr std::uint32_t kRle4 = 2;
constexpr std::uint32_t kBitFields = 3;
// After a 40-byte header this value goes with four masks, the last one for alpha, whereas
// kBitFields goes with three there.
constexpr std::uint32_t kAlphaBitFields = 6;

// Masks are listed red, green, blue and then alpha if there is one, the order in which BmpFile
// writes them.
const std::vector<std::uint32_t> k565 = {0xF800, 0x07E0, 0x001F};
const std::vector<std::uint32_t> kBgra = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
// A colour (200, 100, 0) at alpha 0, 128 and 255 and (201, 173, 221) at alpha 7: on
// white, rounded down (253.5, 252.7, 254.1 give 253, 252, 254).
const std::vector<std::uint32_t> kAlphaWords = {0x00C86400, 0x80C86400, 0xFFC86400, 0x07C9ADDD};
// Alpha 0 leaves pure white and alpha 255 the plain colour. The last pixel is the one that tells
// rounding down from rounding to nearest, which would turn 253.5 into 254.
const Picture kOnWhite = {{0xFFFFFF, 0xE3B17F, 0xC86400, 0xFDFCFE}};

// These cases cover what steers the decoding besides the pixels: depth, header size, sign of the
// height, and masks.
TEST(BmpReader, EveryDepthHeaderAndRowOrder) {
  struct Case {
    const char* name;
    Bmp bmp;
    Picture expected;
  };
  const std::vector<std::uint32_t> two = {0x000000, 0xFFFFFF};
  std::vector<Case> cases;
  cases.push_back({"1-bit, nine pixels over two bytes",
                   {.width = 9,
                    .height = 1,
                    .bits = 1,
                    .palette = two,
                    .pixels = RowsOf(1, {{1, 0, 1, 1, 0, 0, 0, 1, 1}})},
                   {{0xFFFFFF, 0, 0xFFFFFF, 0xFFFFFF, 0, 0, 0, 0xFFFFFF, 0xFFFFFF}}});
  cases.push_back({"1-bit, colours used 0 reads two entries",
                   {.width = 2,
                    .height = 2,
                    .bits = 1,
                    .palette = {0x112233, 0x445566},
                    .pixels = RowsOf(1, {{0, 1}, {1, 1}})},
                   {{0x112233, 0x445566}, {0x445566, 0x445566}}});
  cases.push_back({"2-bit",
                   {.width = 5,
                    .height = 1,
                    .bits = 2,
                    .palette = Gradient(4),
                    .pixels = RowsOf(2, {{3, 2, 1, 0, 3}})},
                   {{0x030609, 0x020406, 0x010203, 0x000000, 0x030609}}});
  // The three colours end at 54 + 12 = 66. Indices up to 2 are allowed although four bits could
  // hold 15; BmpReader refusals cover an index beyond such a short map.
  cases.push_back({"4-bit with a colour table shorter than 16",
                   {.width = 3,
                    .height = 2,
                    .bits = 4,
                    .colors_used = 3,
                    .palette = {0xFF0000, 0x00FF00, 0x0000FF},
                    .pixels = RowsOf(4, {{2, 1, 0}, {0, 0, 1}})},
                   {{0x0000FF, 0x00FF00, 0xFF0000}, {0xFF0000, 0xFF0000, 0x00FF00}}});
  cases.push_back({"4-bit OS/2 with 3-byte entries",
                   {.header_size = 12,
                    .width = 2,
                    .height = 1,
                    .bits = 4,
                    .palette = Gradient(16),
                    .pixels = RowsOf(4, {{15, 1}})},
                   {{0x0F1E2D, 0x010203}}});
  // A negative height stands for the same number of rows stored top first, so TopDown reverses the
  // padded 4-byte rows before they go into the file.
  cases.push_back({"8-bit top-down (negative height)",
                   {.width = 2,
                    .height = -2,
                    .bits = 8,
                    .palette = Gradient(256),
                    .pixels = TopDown(Rows8({{1, 2}, {3, 4}}), 4)},
                   {{0x010203, 0x020406}, {0x030609, 0x04080C}}});
  cases.push_back({"24-bit top-down",
                   {.width = 3, .height = -2, .pixels = TopDown(Rows24(kColours), 12)},
                   kColours});
  cases.push_back({"8-bit with the 108-byte header",
                   {.header_size = 108,
                    .width = 1,
                    .height = 1,
                    .bits = 8,
                    .colors_used = 2,
                    .palette = {0, 0xABCDEF},
                    .pixels = Rows8({{1}})},
                   {{0xABCDEF}}});
  // This header ends after the bit depth and has no colours used field, so the map is the full 256
  // entries and the pixels start at 14 + 16 + 1024 = 1054.
  cases.push_back({"8-bit with the 16-byte OS/2 2.x header and 4-byte entries",
                   {.header_size = 16,
                    .width = 2,
                    .height = 1,
                    .bits = 8,
                    .palette = Gradient(256),
                    .pixels = Rows8({{5, 6}})},
                   {{0x050A0F, 0x060C12}}});
  cases.push_back({"24-bit with the 52-byte header",
                   {.header_size = 52, .width = 3, .height = 2, .pixels = Rows24(kColours)},
                   kColours});
  // Five bits scale by 255 / 31, so 1 becomes 8.2 and is stored as 8. The word 0xFC00 has its top
  // bit set and still reads as plain red, because without bit fields that bit counts for nothing.
  cases.push_back({"16-bit: 5-5-5, five bits to eight rounded",
                   {.width = 4,
                    .height = 1,
                    .bits = 16,
                    .pixels = RowsOf(16, {{0x7FFF, 0x001F, 0xFC00, 0x0421}})},
                   {{0xFFFFFF, 0x0000FF, 0xFF0000, 0x080808}}});
  // In 0x0841 red and blue are 1 of 31 and green is 2 of 63. These are 8.2 and 8.1, so all three
  // channels come out as 8 although green has one bit more.
  cases.push_back({"16-bit 5-6-5 bit fields after a 40-byte header",
                   {.width = 3,
                    .height = 1,
                    .bits = 16,
                    .compression = kBitFields,
                    .masks = k565,
                    .pixels = RowsOf(16, {{0x07E0, 0xF800, 0x0841}})},
                   {{0x00FF00, 0xFF0000, 0x080808}}});
  // The top four bits are alpha: 0x0F00 has alpha 0 and vanishes into white, while 0xFF00 has
  // alpha 15, the full value for four bits, and stays red.
  cases.push_back({"16-bit bit fields in a 56-byte header, a 4-bit alpha on white",
                   {.header_size = 56,
                    .width = 2,
                    .height = 1,
                    .bits = 16,
                    .compression = kBitFields,
                    .masks = {0x0F00, 0x00F0, 0x000F, 0xF000},
                    .pixels = RowsOf(16, {{0x0F00, 0xFF00}})},
                   {{0xFFFFFF, 0xFF0000}}});
  cases.push_back(
      {"32-bit without bit fields ignores the fourth byte",
       {.width = 2, .height = 1, .bits = 32, .pixels = RowsOf(32, {{0x00010203, 0x80040506}})},
       {{0x010203, 0x040506}}});
  // No fourth mask is given, so the zero top byte of the word must not be taken for alpha; if it
  // were, the pixel would be white. The masks also place red in the lowest byte, the reverse of
  // the usual order.
  cases.push_back({"32-bit bit fields with a zero alpha mask are opaque",
                   {.width = 1,
                    .height = 1,
                    .bits = 32,
                    .compression = kBitFields,
                    .masks = {0x000000FF, 0x0000FF00, 0x00FF0000},
                    .pixels = RowsOf(32, {{0x00030201}})},
                   {{0x010203}}});
  // Ten bits scale by 255 / 1023: 1023 gives 255, 4 gives 0.997 and rounds to 1, and 514 gives
  // 128.1. Cutting off instead of rounding would make green 0.
  cases.push_back({"32-bit 10-10-10 bit fields",
                   {.width = 1,
                    .height = 1,
                    .bits = 32,
                    .compression = kBitFields,
                    .masks = {0x3FF00000, 0x000FFC00, 0x000003FF},
                    .pixels = RowsOf(32, {{(1023u << 20) | (4u << 10) | 514u}})},
                   {{0xFF0180}}});
  // The same four masks lie at byte 40 of each header. The filler after them is 0, 52 and 68
  // bytes, so the cases also show that the rest of a longer header is stepped over.
  for (std::uint32_t header : {56u, 108u, 124u}) {
    cases.push_back({"32-bit alpha on white, masks in the header",
                     {.header_size = header,
                      .width = 4,
                      .height = 1,
                      .bits = 32,
                      .compression = kBitFields,
                      .masks = kBgra,
                      .pixels = RowsOf(32, {kAlphaWords})},
                     kOnWhite});
  }
  cases.push_back({"32-bit alpha bit fields after a 40-byte header",
                   {.width = 4,
                    .height = 1,
                    .bits = 32,
                    .compression = kAlphaBitFields,
                    .masks = kBgra,
                    .pixels = RowsOf(32, {kAlphaWords})},
                   kOnWhite});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome out = Open(BmpFile(c.bmp));
    ASSERT_TRUE(out.opened) << out.failure_text;
    EXPECT_TRUE(out.messages.empty());
    EXPECT_EQ(out.picture, c.expected);
  }
}

// Run-length data: the 8-bit picture 4 wide and 3 high and its 4-bit twin.
TEST(BmpReader, RunLengthCodes) {
  // A code is a pair of bytes. A nonzero first byte repeats the second that many times; after a
  // zero, 0 ends the line, 1 ends the picture, 2 moves by the next two bytes, and 3 or more copies
  // that many indices.
  struct Case {
    const char* name;
    std::uint32_t bits;
    // Rows are coded from the bottom up. In the first case 3 5 1 6 gives 5 5 5 6, the lowest row,
    // so it appears last among the expected ones.
    Bytes data;
    std::vector<Bytes> expected;  // colour indices, top row first
  };
  // In the delta case 9 goes to column 0 of the lowest row, the move by 2 and 1 leads from column
  // 1 to column 3 one row up, and 7 lands there. In the case cut at the width, a run of 8 keeps
  // its first four pixels; the six absolute pixels take three bytes, so the zero after 0x78 is
  // padding and not part of the next code.
  const Case cases[] = {
      {"runs and end of line, then end of picture",
       8,
       {3, 5, 1, 6, 0, 0, 4, 7, 0, 0, 2, 9, 2, 8, 0, 1},
       {{9, 9, 8, 8}, {7, 7, 7, 7}, {5, 5, 5, 6}}},
      {"absolute runs padded to a 16-bit boundary",
       8,
       {0, 3, 1, 2, 3, 0xEE, 1, 4, 0, 0, 0, 4, 5, 6, 7, 8, 0, 1},
       {{0, 0, 0, 0}, {5, 6, 7, 8}, {1, 2, 3, 4}}},
      {"a delta skips pixels, which take index 0",
       8,
       {1, 9, 0, 2, 2, 1, 1, 7, 0, 1},
       {{0, 0, 0, 0}, {0, 0, 0, 7}, {9, 0, 0, 0}}},
      {"an end of line after the last row ends the data",
       8,
       {4, 1, 0, 0, 4, 2, 0, 0, 4, 3, 0, 0},
       {{3, 3, 3, 3}, {2, 2, 2, 2}, {1, 1, 1, 1}}},
      {"4-bit runs alternate the two indices",
       4,
       {4, 0x12, 0, 0, 3, 0x34, 1, 0x50, 0, 1},
       {{0, 0, 0, 0}, {3, 4, 3, 5}, {1, 2, 1, 2}}},
      {"runs into the row's padding are cut at the width",
       4,
       {8, 0x12, 0, 0, 0, 6, 0x34, 0x56, 0x78, 0, 0, 1},
       {{0, 0, 0, 0}, {3, 4, 5, 6}, {1, 2, 1, 2}}},
      {"4-bit absolute run of an odd count",
       4,
       {0, 3, 0x67, 0x80, 1, 0x90, 0, 1},
       {{0, 0, 0, 0}, {0, 0, 0, 0}, {6, 7, 8, 9}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both depths share a 16-colour map, the most a 4-bit index can address, so the 8-bit cases
    // have to keep their indices below 16 as well.
    const Bmp bmp = {.width = 4,
                     .height = 3,
                     .bits = c.bits,
                     .compression = c.bits == 8 ? kRle8 : kRle4,
                     .colors_used = 16,
                     .palette = Gradient(16),
                     .pixels = c.data};
    const Outcome out = Open(BmpFile(bmp));
    ASSERT_TRUE(out.opened) << out.failure_text;
    Picture expected;
    for (const Bytes& row : c.expected) {
      expected.emplace_back();
      // The expected indices go through the same palette as the file, since the reader delivers
      // colours and not indices.
      for (std::uint8_t index : row) expected.back().push_back(Gradient(16)[index]);
    }
    EXPECT_EQ(out.picture, expected);
  }
}

// ---- Targa images -----------------------------------------------------------

struct Tga {
  int id_length = 0;
  int map_type = 0;
  int image_type = 2;
  // The index that the first map entry stands for. With 1 here, pixel value 3 means the third
  // entry and 1 the first, while 0 lies below the map.
  int map_first = 0;
  // Not derived from the map, so a header can announce entries the file does not hold.
  int map_length = 0;
  // Changes the header alone: TgaFile writes the map in three bytes per entry whatever this says.
  // Cases with 16-bit or 32-bit entries therefore leave the map empty and put the raw entries at
  // the start of the data.
  int map_bits = 24;
  int width = 0;
  int height = 0;
  int bits = 24;
  int descriptor = 0;
  std::vector<std::uint32_t> map;  // 0xRRGGBB, written blue, green, red
  Bytes data;
};

// Writes the fixed 18-byte header, then the ID field, the colour map and the data. As with
// BmpFile, the fields are taken as given and may contradict each other.
Bytes TgaFile(const Tga& t) {
  test::ByteBuilder out;
  out.U8(t.id_length).U8(t.map_type).U8(t.image_type).Le16(t.map_first).Le16(t.map_length);
  out.U8(t.map_bits).Le16(0).Le16(0).Le16(t.width).Le16(t.height).U8(t.bits).U8(t.descriptor);
  // The ID bytes are nonzero letters, so a reader that failed to skip them would show them as
  // colours.
  out.Fill(t.id_length, 'i');
  for (std::uint32_t rgb : t.map) out.U8(rgb).U8(rgb >> 8).U8(rgb >> 16);
  out.Append(t.data);
  return out.Bytes();
}

// With this descriptor bit clear, the rows are stored bottom first, as in BMP.
constexpr int kTopDown = 0x20;

// A file with a map of three colours, its layout and data as given.
Tga Mapped(int image_type, int width, int height, Bytes data, int bits = 8, int descriptor = 0) {
  // Builds on a map of black, orange and cyan, so valid indices are 0 to 2. The data must suit the
  // image type: bare indices for type 1, run-length packets for type 9.
  return {.map_type = 1,
          .image_type = image_type,
          .map_length = 3,
          .width = width,
          .height = height,
          .bits = bits,
          .descriptor = descriptor,
          .map = {0x000000, 0xFF8000, 0x00FFFF},
          .data = std::move(data)};
}

TEST(TargaReader, AcceptedKindsGiveTheirPixelsTopRowFirst) {
  struct Case {
    const char* name;
    // Where the map entries are raw, the data is split by the header: with two 16-bit entries the
    // bytes FF 7F 1F 00 are white and blue, and the remaining 1 and 0 are the pixels, blue and
    // then white.
    Tga tga;
    // Missing bytes are filled in one by one, not per pixel. In the short raw file the second
    // pixel still has its blue byte 4 and takes 255 for green and red, giving 0xFFFF04.
    Picture expected;
  };
  // A packet header holds the count less one in its low seven bits, and the high bit marks a run.
  // 0x83 is four copies of one pixel and 0x03 four separate pixels. A packet need not stop at the
  // row's end: with a width of 3, the run of four 10s fills the first row and begins the second,
  // which 20 and 30 complete.
  const Case cases[] = {
      {"24-bit raw, bottom row first",
       {.width = 2, .height = 2, .data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
       {{0x090807, 0x0C0B0A}, {0x030201, 0x060504}}},
      {"24-bit raw, top row first",
       {.width = 2,
        .height = 2,
        .descriptor = kTopDown,
        .data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
       {{0x030201, 0x060504}, {0x090807, 0x0C0B0A}}},
      {"other descriptor bits are ignored",
       {.width = 1, .height = 1, .descriptor = kTopDown | 0x1F, .data = {1, 2, 3}},
       {{0x030201}}},
      {"32-bit drops the alpha byte",
       {.width = 2, .height = 1, .bits = 32, .data = {1, 2, 3, 0x80, 4, 5, 6, 0xFF}},
       {{0x030201, 0x060504}}},
      {"16-bit: 0x7FFF is white, 0x001F pure blue, 0x7C00 pure red",
       {.width = 3, .height = 1, .bits = 16, .data = {0xFF, 0x7F, 0x1F, 0x00, 0x00, 0x7C}},
       {{0xFFFFFF, 0x0000FF, 0xFF0000}}},
      {"15 bits per pixel reads as 16, five bits to eight rounded",
       {.width = 2, .height = 1, .bits = 15, .data = {0x21, 0x04, 0xE0, 0x03}},
       {{0x080808, 0x00FF00}}},
      {"grayscale value three times",
       {.image_type = 3, .width = 2, .height = 1, .bits = 8, .data = {100, 255}},
       {{0x646464, 0xFFFFFF}}},
      {"colour-mapped raw", Mapped(1, 3, 1, {2, 1, 0}), {{0x00FFFF, 0xFF8000, 0x000000}}},
      {"a colour map on a true-colour file is read and unused",
       Mapped(2, 1, 1, {1, 2, 3}, 24),
       {{0x030201}}},
      {"run 0x83 and one pixel gives four equal pixels",
       {.image_type = 10, .width = 4, .height = 1, .data = {0x83, 1, 2, 3}},
       {{0x030201, 0x030201, 0x030201, 0x030201}}},
      {"literal 0x03 and four pixels gives those four",
       {.image_type = 10,
        .width = 4,
        .height = 1,
        .data = {0x03, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4}},
       {{0x010101, 0x020202, 0x030303, 0x040404}}},
      {"runs and literals carry into the next row",
       {.image_type = 11,
        .width = 3,
        .height = 2,
        .bits = 8,
        .descriptor = kTopDown,
        .data = {0x83, 10, 0x01, 20, 30}},
       {{0x0A0A0A, 0x0A0A0A, 0x0A0A0A}, {0x0A0A0A, 0x141414, 0x1E1E1E}}},
      {"run-length colour-mapped, bottom row first",
       Mapped(9, 2, 2, {0x81, 2, 0x01, 0, 1}),
       {{0x000000, 0xFF8000}, {0x00FFFF, 0x00FFFF}}},
      {"a raw file that ends early reads the missing bytes as 255",
       {.width = 2, .height = 2, .descriptor = kTopDown, .data = {1, 2, 3, 4}},
       {{0x030201, 0xFFFF04}, {0xFFFFFF, 0xFFFFFF}}},
      {"run-length pixel bytes past the end read as 255 too",
       {.image_type = 10, .width = 2, .height = 1, .data = {0x81, 7}},
       {{0xFFFF07, 0xFFFF07}}},
      {"an ID field is skipped",
       {.id_length = 5, .width = 1, .height = 1, .data = {1, 2, 3}},
       {{0x030201}}},
      {"a colour map starting at index 1",
       Varied(Mapped(1, 2, 1, {3, 1}), [](Tga& t) { t.map_first = 1; }),
       {{0x00FFFF, 0x000000}}},
      {"16-bit colour map entries",
       {.map_type = 1,
        .image_type = 1,
        .map_length = 2,
        .map_bits = 16,
        .width = 2,
        .height = 1,
        .bits = 8,
        .data = {0xFF, 0x7F, 0x1F, 0x00, 1, 0}},
       {{0x0000FF, 0xFFFFFF}}},
      {"32-bit colour map entries drop their alpha byte",
       {.map_type = 1,
        .image_type = 9,
        .map_length = 1,
        .map_bits = 32,
        .width = 2,
        .height = 1,
        .bits = 8,
        .data = {1, 2, 3, 4, 0x81, 0}},
       {{0x030201, 0x030201}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome out = Open(TgaFile(c.tga), ImageFileType::Targa);
    ASSERT_TRUE(out.opened) << out.failure_text;
    EXPECT_TRUE(out.messages.empty());
    EXPECT_EQ(out.picture, c.expected);
  }
}

TEST(TargaReader, BmpChosenForATargaFileReadsItAsTarga) {
  // With an ID field the first byte is its length; the header tells the file apart,
  // also when that length is the first byte of another format.
  for (int id_length : {0, 7, int{'B'}, int{'I'}, int{'M'}, 0xFF}) {
    const Bytes tga =
        TgaFile(Tga{.id_length = id_length, .width = 1, .height = 1, .data = {1, 2, 3}});
    for (ImageFileType type : {ImageFileType::Bmp, ImageFileType::AutoDetect}) {
      SCOPED_TRACE(id_length);
      const Outcome out = Open(tga, type);
      ASSERT_TRUE(out.opened);
      EXPECT_EQ(out.picture, (Picture{{0x030201}}));
    }
  }
}

// Under AutoDetect only a header that fits together is taken for Targa.
TEST(TargaReader, ImplausibleHeadersAreNotTakenForTarga) {
  // The starting point is complete, with 2 x 2 x 3 = 12 pixel bytes and a 3-byte ID field, so the
  // one change is what makes each header implausible.
  const auto Header = [](auto change) {
    Tga t = {.id_length = 3, .width = 2, .height = 2, .data = Bytes(12, 1)};
    change(t);
    return TgaFile(t);
  };
  // The last entry leaves the fields alone and cuts the file at 17 bytes, one short of a full
  // header.
  const std::vector<Bytes> files = {
      Header([](Tga& t) { t.map_type = 2; }),
      Header([](Tga& t) { t.image_type = 4; }),
      Header([](Tga& t) { t.image_type = 0; }),
      Header([](Tga& t) { t.width = 0; }),
      Header([](Tga& t) { t.height = 0; }),
      Header([](Tga& t) { t.bits = 12; }),
      Header([](Tga& t) { t.descriptor = 0x80; }),
      Header([](Tga& t) { t.image_type = 3; }),  // grayscale of 24 bits
      Header([](Tga& t) {
        t.image_type = 1;  // colour-mapped without a colour map
        t.bits = 8;
      }),
      Header([](Tga& t) {
        t.map_type = 1;  // a colour map of no entries
        t.image_type = 9;
        t.bits = 8;
      }),
      Truncated(Header([](Tga&) {}), 17),
  };
  for (std::size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(i);
    const Outcome out = Open(files[i], ImageFileType::AutoDetect);
    EXPECT_FALSE(out.opened);
    EXPECT_TRUE(out.messages.empty());
    // This is the text of the import when no format fits. The reader's own text for an unknown
    // first byte is worded differently, see kUnknown.
    EXPECT_EQ(out.failure_text, "Unrecognized Image File Format");
  }
}

// ---- Refusals ---------------------------------------------------------------

struct Refusal {
  // One file that must be refused, together with the exact text expected both from the whole
  // import and from the reader by itself.
  std::string name;
  Bytes bytes;
  std::string message;
  ImageFileType type = ImageFileType::Bmp;
  std::int64_t max_megapixels = kDefaultMaxMegapixels;
};

// Checks each file twice, first through the import and then with a reader created directly. The
// second pass shows that the text comes from the reader and is not put in by the code around it.
void ExpectRefused(const std::vector<Refusal>& cases) {
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome out = Open(c.bytes, c.type, c.max_megapixels);
    EXPECT_FALSE(out.opened);
    // Nothing is shown while reading: the failure ends the import with its text.
    EXPECT_TRUE(out.messages.empty());
    EXPECT_EQ(out.failure_text, c.message);
    EXPECT_EQ(out.failure_caption, std::string("Error Opening File - ") + kPath);
    // The reader alone: it shows nothing itself, its failure carries the import's
    // caption and the same text. (AutoDetect is the import's choice, not a reader's.)
    if (c.type == ImageFileType::AutoDetect) continue;
    ImportContext context;
    context.caption = std::string("Error Opening File - ") + kPath;
    // The limit has to be handed over here too, because the reader checks the picture size itself;
    // a case with a limit of 1 megapixel would otherwise run under a different one.
    context.max_megapixels = c.max_megapixels;
    // A new reader for each case keeps a failed read from influencing the next.
    const auto reader = MakeBmpTargaReader();
    const test::ReaderRun run = test::RunReader(*reader, c.bytes, context);
    EXPECT_FALSE(run.read);
    EXPECT_TRUE(run.messages.empty());
    EXPECT_EQ(run.failure_text, c.message);
    EXPECT_EQ(run.failure_caption, context.caption);
  }
}

// Stands for a stream without a single byte. As soon as there is one, a file that is too short
// gives kPremature instead.
const char* const kEmpty = "Empty input file";
const char* const kPremature = "Premature end of input file";
const char* const kUnknown = "Unrecognized input file format";
// Also expected when the pixel offset points into the headers or the colour map, not just for a
// bad header size.
const char* const kBadHeader = "Invalid BMP file: bad header length";
const char* const kBadDepth =
    "Unsupported BMP file: only 1, 2, 4, 8, 16, 24 and 32 bits per pixel are read";
const char* const kBadOs2Depth =
    "Unsupported BMP file: with an OS/2 1.x header only 1, 2, 4, 8 and 24 bits per pixel are read";
const char* const kBadPlanes = "Invalid BMP file: biPlanes not equal to 1";
const char* const kCompressed = "Compressed BMPs not supported";
const char* const kBadBmpMap = "Unsupported BMP colormap format";
// Expected for a zero width or height in both formats, and ahead of kTooBig when the other side is
// too large.
const char* const kEmptyImage = "Empty JPEG image (DNL not supported)";
const char* const kTooBig = "Maximum supported image dimension is 65500 pixels";
const char* const kBadTarga = "Invalid or unsupported Targa file";
const char* const kBadTargaMap = "Unsupported Targa colormap format";
const char* const kNegative = "Unsupported BMP file: negative width or height";
const char* const kRleDepth =
    "Invalid BMP file: run-length compression does not match the bits per pixel";
const char* const kRleTopDown = "Invalid BMP file: run-length rows cannot be stored top row first";
const char* const kRleOverrun = "Invalid BMP file: run-length data goes beyond the picture";
const char* const kBitFieldsDepth = "Invalid BMP file: bit fields need 16 or 32 bits per pixel";
const char* const kBadBitFields =
    "Invalid BMP file: bit fields that are empty, not contiguous, overlapping or too wide";
// The limit is the number of colours in the file's map, not what the bit depth could address.
const char* const kBmpIndex = "Invalid BMP file: colormap index out of range";
const char* const kTargaIndex = "Invalid Targa file: colormap index out of range";

// The first byte 3 is not a 'B', and map type 2 rules out a Targa header, so neither format fits.
// The last two cases differ in who refuses: the reader when a type was chosen, the import under
// AutoDetect.
TEST(BmpTargaReader, FirstByteRefusals) {
  ExpectRefused({
      {"empty stream", {}, kEmpty},
      {"empty stream chosen as Targa", {}, kEmpty, ImageFileType::Targa},
      {"a JPEG file chosen as BMP", {0xFF, 0xD8, 0xFF, 0xE0}, kUnknown},
      {"a first byte of neither, not followed by a Targa header",
       TgaFile(Tga{.id_length = 3, .map_type = 2, .width = 1, .height = 1, .data = {1, 2, 3}}),
       kUnknown, ImageFileType::Targa},
      {"the same under AutoDetect",
       TgaFile(Tga{.id_length = 3, .map_type = 2, .width = 1, .height = 1}),
       "Unrecognized Image File Format", ImageFileType::AutoDetect},
  });
}

// Several files have two faults at once and pin down which is reported. A depth of 5 with 2 planes
// must name the depth, and compression 5 with a width of -1 the compression, so moving a check
// changes a message here.
TEST(BmpReader, RefusalsInTheOrderOfTheChecks) {
  // This file is 54 + 2 * 12 = 78 bytes long. With header size 65 the header would end at byte 79,
  // yet the size is what is reported, so that value is refused before the header is read. Size 20
  // cut at 30 bytes reports the missing data, so sizes in the known range are judged after
  // reading.
  const Bytes good = BmpFile({.width = 3, .height = 2, .pixels = Rows24(kColours)});
  // Valid as it stands, with its map from byte 54 to 70 and its pixels behind it. The cases built
  // on it cut the file inside the third entry, move the offset to 62 within the map, or use an
  // index past the fourth colour.
  const Bmp four_colours = {.width = 2,
                            .height = 1,
                            .bits = 8,
                            .colors_used = 4,
                            .palette = Gradient(4),
                            .pixels = Rows8({{1, 3}})};
  const Bytes good8 = BmpFile(four_colours);
  // In the overlapping masks, 0xF800 and 0x0FE0 share bit 0x0800. The missing masks are cut at
  // byte 60, halfway through the second. The picture of 60000 x 4000 is 240 million pixels and has
  // to stay within the default limit, or the size would be refused before the missing rows are
  // noticed.
  ExpectRefused({
      {"file header cut short", Truncated(good, 13), kPremature},
      {"a short file is cut short before its signature is looked at", {'B', 'A', 'D'}, kPremature},
      {"signature", With(good, 1, 'A'), "Not a BMP file - does not start with BM"},
      {"header size missing", Truncated(good, 16), kPremature},
      {"header size below 12", BmpFile({.header_size = 8, .width = 1, .height = 1}), kBadHeader},
      {"header size above 64", With(good, 14, 65), kBadHeader},
      {"header cut short before its size is judged", Truncated(With(good, 14, 20), 30), kPremature},
      {"header size between the known ones", With(good, 14, 20), kBadHeader},
      {"3 bits per pixel", BmpFile({.width = 1, .height = 1, .bits = 3, .pixels = Bytes(4)}),
       kBadDepth},
      {"64 bits per pixel", BmpFile({.width = 1, .height = 1, .bits = 64, .pixels = Bytes(8)}),
       kBadDepth},
      {"depth before planes", BmpFile({.width = 1, .height = 1, .planes = 2, .bits = 5}),
       kBadDepth},
      // The OS/2 1.x header names the depths it has.
      {"OS/2 1.x 16 bits", BmpFile({.header_size = 12, .width = 1, .height = 1, .bits = 16}),
       kBadOs2Depth},
      {"OS/2 1.x 32 bits", BmpFile({.header_size = 12, .width = 1, .height = 1, .bits = 32}),
       kBadOs2Depth},
      {"OS/2 1.x 3 bits", BmpFile({.header_size = 12, .width = 1, .height = 1, .bits = 3}),
       kBadOs2Depth},
      {"header size 66", With(good, 14, 66), kBadHeader},
      {"a JPEG picture inside", BmpFile({.width = 1, .height = 1, .bits = 0, .compression = 4}),
       kCompressed},
      {"Huffman coding of OS/2 2.x",
       BmpFile({.header_size = 64, .width = 8, .height = 1, .bits = 1, .compression = 3}),
       kCompressed},
      {"planes", BmpFile({.width = 1, .height = 1, .planes = 2, .pixels = Bytes(4)}), kBadPlanes},
      {"OS/2 planes", BmpFile({.header_size = 12, .width = 1, .height = 1, .planes = 0}),
       kBadPlanes},
      {"planes before compression",
       BmpFile({.width = 1, .height = 1, .planes = 3, .bits = 8, .compression = 1}), kBadPlanes},
      {"unknown compression", BmpFile({.width = 1, .height = 1, .bits = 8, .compression = 9}),
       kCompressed},
      {"compression before a negative width", BmpFile({.width = -1, .height = 1, .compression = 5}),
       kCompressed},
      {"run-length 8-bit of 4 bits per pixel",
       BmpFile({.width = 1, .height = 1, .bits = 4, .compression = kRle8}), kRleDepth},
      {"run-length 4-bit of 8 bits per pixel",
       BmpFile({.width = 1, .height = 1, .bits = 8, .compression = kRle4}), kRleDepth},
      {"run-length rows top row first",
       BmpFile({.width = 1, .height = -1, .bits = 8, .compression = kRle8}), kRleTopDown},
      {"bit fields on 24 bits",
       BmpFile({.width = 1, .height = 1, .compression = kBitFields, .masks = {1, 2, 4}}),
       kBitFieldsDepth},
      {"bit fields with no blue",
       BmpFile({.width = 1,
                .height = 1,
                .bits = 16,
                .compression = kBitFields,
                .masks = {0xFF00, 0x00FF, 0}}),
       kBadBitFields},
      {"bit fields overlapping",
       BmpFile({.width = 1,
                .height = 1,
                .bits = 16,
                .compression = kBitFields,
                .masks = {0xF800, 0x0FE0, 0x001F}}),
       kBadBitFields},
      {"bit fields not contiguous",
       BmpFile({.width = 1,
                .height = 1,
                .bits = 32,
                .compression = kBitFields,
                .masks = {0xFF0000, 0x00F0F0, 0x00000F}}),
       kBadBitFields},
      {"bit fields wider than 16 bits",
       BmpFile({.width = 1,
                .height = 1,
                .bits = 16,
                .compression = kBitFields,
                .masks = {0x1F0000, 0x03E0, 0x001F}}),
       kBadBitFields},
      {"alpha overlapping a colour",
       BmpFile({.header_size = 56,
                .width = 1,
                .height = 1,
                .bits = 32,
                .compression = kBitFields,
                .masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000001}}),
       kBadBitFields},
      {"bit fields missing after the header",
       Truncated(
           BmpFile({.width = 1, .height = 1, .bits = 16, .compression = kBitFields, .masks = k565}),
           60),
       kPremature},
      {"negative width", BmpFile({.width = -3, .height = 2, .pixels = Rows24(kColours)}),
       kNegative},
      {"most negative width", BmpFile({.width = INT32_MIN, .height = 1}), kNegative},
      {"more than 256 colours used",
       BmpFile({.width = 1, .height = 1, .bits = 8, .colors_used = 257, .palette = Gradient(257)}),
       kBadBmpMap},
      {"colour map cut short", Truncated(good8, 54 + 9), kPremature},
      {"pixel offset inside the colour map",
       BmpFile(Varied(four_colours, [](Bmp& b) { b.pixel_offset = 54 + 8; })), kBadHeader},
      {"pixel offset inside the headers",
       BmpFile({.width = 3, .height = 2, .pixel_offset = 50, .pixels = Rows24(kColours)}),
       kBadHeader},
      {"gap beyond the end of the file",
       BmpFile({.width = 3, .height = 2, .pixel_offset = 0x7FFFFFFF, .pixels = Rows24(kColours)}),
       kPremature},
      {"pixel rows cut short", Truncated(good, good.size() - 1), kPremature},
      {"no pixel rows at all for a large picture", BmpFile({.width = 60000, .height = 4000}),
       kPremature},
      {"empty before too big", BmpFile({.width = 70000, .height = 0}), kEmptyImage},
      {"height above 65500 with no pixels", BmpFile({.width = 1, .height = 70000}), kTooBig},
      {"colour index at the number of colours used",
       BmpFile(Varied(four_colours,
                      [](Bmp& b) {
                        b.height = 2;
                        // With four colours the highest valid index is 3, so 4 is the smallest
                        // wrong one. It sits in the lower row, which comes first in the file.
                        b.pixels = Rows8({{0, 1}, {4, 0}});
                      })),
       kBmpIndex},
      {"4-bit colour index beyond a short map",
       BmpFile({.width = 3,
                .height = 1,
                .bits = 4,
                .colors_used = 2,
                .palette = Gradient(2),
                .pixels = RowsOf(4, {{0, 1, 2}})}),
       kBmpIndex},
      {"1-bit colour index beyond a one-entry map",
       BmpFile({.width = 2,
                .height = 1,
                .bits = 1,
                .colors_used = 1,
                .palette = Gradient(1),
                .pixels = RowsOf(1, {{0, 1}})}),
       kBmpIndex},
      {"colour index far beyond a one-entry map",
       BmpFile(Varied(four_colours,
                      [](Bmp& b) {
                        b.width = 1;
                        // The palette is shortened along with the count; otherwise the unused
                        // entries would lie between the map and the pixels.
                        b.colors_used = 1;
                        b.palette = Gradient(1);
                        b.pixels = Rows8({{255}});
                      })),
       kBmpIndex},
  });
}

// Run-length data that would write outside the picture of 4 x 3 (or ends early,
// or has an index beyond its 12 colours):
// every code is checked before it writes.
TEST(BmpReader, RunLengthDataOutsideThePictureIsRefused) {
  // Twelve colours leave 12 to 15 as indices that four bits can hold but the map does not, so the
  // 4-bit form can also be tested for a bad index.
  const auto Rle = [](std::uint32_t bits, Bytes data) {
    return BmpFile({.width = 4,
                    .height = 3,
                    .bits = bits,
                    .compression = bits == 8 ? kRle8 : kRle4,
                    .colors_used = 12,
                    .palette = Gradient(12),
                    .pixels = std::move(data)});
  };
  // The edges are hit by the smallest step: 3 + 2 pixels in a row of 4, and a delta to row 3 when
  // rows 0 to 2 exist. A 4-bit run of 9 is refused where one of 8 is accepted in RunLengthCodes.
  // Data that stops after the first end of line is premature, since rows are still open and no end
  // code came.
  ExpectRefused({
      {"a run past the end of the row", Rle(8, {3, 1, 2, 1, 0, 1}), kRleOverrun},
      // A 4-bit row of 4 pixels has room for 8 up to its 32-bit boundary.
      {"a 4-bit run past the padded end of the row", Rle(4, {9, 0x11, 0, 1}), kRleOverrun},
      {"an absolute run past the end of the row", Rle(8, {2, 1, 0, 3, 1, 2, 3, 0, 0, 1}),
       kRleOverrun},
      {"a delta past the right edge", Rle(8, {1, 1, 0, 2, 4, 0, 0, 1}), kRleOverrun},
      {"a delta past the top", Rle(8, {0, 2, 0, 4, 0, 1}), kRleOverrun},
      {"a delta to just past the last pixel", Rle(8, {0, 2, 1, 3, 0, 1}), kRleOverrun},
      {"a run after end of line on the last row", Rle(8, {0, 0, 0, 0, 4, 1, 0, 2, 0, 0, 1, 1}),
       kRleOverrun},
      {"a run of an index beyond the map", Rle(8, {2, 16, 0, 1}), kBmpIndex},
      {"an absolute index beyond the map", Rle(4, {0, 3, 0x1F, 0x10, 0, 1}), kBmpIndex},
      {"no data at all", Rle(8, {}), kPremature},
      {"cut inside a code", Rle(8, {4, 1, 0}), kPremature},
      {"cut inside an absolute run", Rle(8, {0, 4, 1, 2}), kPremature},
      {"cut before the end of the picture", Rle(8, {4, 1, 0, 0}), kPremature},
  });
}

TEST(TargaReader, RefusalsInTheOrderOfTheChecks) {
  const Tga mapped = Mapped(1, 2, 1, {0, 1});
  const auto T = [](Tga t) { return TgaFile(t); };
  // The mapped picture cut to one pixel whose data is missing, with one change.
  const auto OneMapped = [&](auto change) { return T(Varied(Mapped(1, 1, 1, {}), change)); };
  // A map of 3 entries from index 254 would reach 256, one too far. Run-length data may lack pixel
  // bytes but no packet header: 0x82 fills the first row of 3 and nothing follows for the second.
  // The raw file of 3000 x 1000 holds 1400000 bytes and lacks 1600000, more than it holds and more
  // than a megabyte.
  ExpectRefused({
      {"header cut short", Truncated(T({.width = 1, .height = 1}), 17), kPremature},
      {"colour map type 2", T({.map_type = 2, .width = 1, .height = 1}), kBadTarga},
      {"no whole bytes per pixel", T({.width = 1, .height = 1, .bits = 12}), kBadTarga},
      {"five bytes per pixel", T({.width = 1, .height = 1, .bits = 40}), kBadTarga},
      {"zero bits per pixel", T({.width = 1, .height = 1, .bits = 0}), kBadTarga},
      {"interlaced", T({.width = 1, .height = 1, .descriptor = 0x40}), kBadTarga},
      {"colour-mapped needs one byte per pixel", OneMapped([](Tga& t) { t.bits = 16; }), kBadTarga},
      {"colour-mapped needs a colour map type",
       T({.image_type = 1, .width = 1, .height = 1, .bits = 8}), kBadTarga},
      {"true-colour of one byte", T({.image_type = 2, .width = 1, .height = 1, .bits = 8}),
       kBadTarga},
      {"grayscale of two bytes", T({.image_type = 3, .width = 1, .height = 1, .bits = 16}),
       kBadTarga},
      {"image type 0", T({.image_type = 0, .width = 1, .height = 1}), kBadTarga},
      {"image type 4", T({.image_type = 4, .width = 1, .height = 1}), kBadTarga},
      {"image type 12 (4 run-length)", T({.image_type = 12, .width = 1, .height = 1}), kBadTarga},
      {"parameters before the colour map",
       T({.map_type = 1, .image_type = 5, .map_length = 300, .width = 1, .height = 1}), kBadTarga},
      {"colour map longer than 256",
       T({.map_type = 1, .image_type = 1, .map_length = 257, .width = 1, .height = 1, .bits = 8}),
       kBadTargaMap},
      {"colour map beyond index 255", OneMapped([](Tga& t) { t.map_first = 254; }), kBadTargaMap},
      {"colour map of 8-bit entries", OneMapped([](Tga& t) { t.map_bits = 8; }), kBadTargaMap},
      {"colour map cut short", Truncated(T(mapped), 18 + 7), kPremature},
      {"colour map type 1 without entries",
       T({.map_type = 1, .image_type = 2, .width = 1, .height = 1, .data = {1, 2, 3}}), kBadTarga},
      {"run-length without its first packet header", T({.image_type = 10, .width = 1, .height = 1}),
       kPremature},
      {"run-length stopping at a packet header",
       T({.image_type = 10,
          .width = 3,
          .height = 2,
          .descriptor = kTopDown,
          .data = {0x82, 1, 2, 3}}),
       kPremature},
      {"run-length far too short for a large picture",
       T({.image_type = 10,
          .width = 60000,
          .height = 4000,
          .data = {0xFF, 1, 2, 3, 0xFF, 1, 2, 3}}),
       kPremature},
      {"raw with none of the pixel bytes of a large picture", T({.width = 20000, .height = 12000}),
       kPremature},
      {"raw missing more bytes than it holds, beyond a megabyte",
       T({.image_type = 3, .width = 3000, .height = 1000, .bits = 8, .data = Bytes(1400000, 9)}),
       kPremature},
      {"colour index at the map length", T(Mapped(1, 2, 1, {1, 3})), kTargaIndex},
      {"colour index below the map's first entry",
       T(Varied(Mapped(1, 2, 1, {1, 0}), [](Tga& t) { t.map_first = 1; })), kTargaIndex},
      {"run-length colour index beyond the map, top-down",
       T(Mapped(9, 2, 2, {0x81, 0, 0x81, 200}, 8, kTopDown)), kTargaIndex},
  });
}

// The host's checks, after each format's header checks and before any pixel is
// looked for: the pixel limit comes before the missing pixels.
TEST(BmpTargaReader, HostDimensionChecksApplyToBothFormats) {
  // Each entry is used for a BMP and a Targa file, so the sizes must fit the 16-bit fields of
  // Targa; 65535 is the largest possible.
  struct Dimensions {
    int width;
    int height;
    std::string message;
    std::int64_t max_megapixels = kDefaultMaxMegapixels;
  };
  // The limit counts millions of pixels: 1001 x 1000 is 1001000 and is refused, though it would
  // still fit if a megapixel meant 1048576. In the cases with a zero side, emptiness has to be
  // reported whichever side it is.
  const Dimensions cases[] = {
      {0, 2, kEmptyImage},
      {2, 0, kEmptyImage},
      {0, 1, kEmptyImage},
      {1, 0, kEmptyImage},
      {65501, 1, kTooBig},
      {65535, 1, kTooBig},
      {1, 65501, kTooBig},
      {1001, 1000, "Picture too large: 1001 x 1000 pixels (limit 1 megapixels)", 1},
      {2000, 1000, "Picture too large: 2000 x 1000 pixels (limit 1 megapixels)", 1},
  };
  std::vector<Refusal> refusals;
  for (const Dimensions& d : cases) {
    const std::string size = std::to_string(d.width) + " x " + std::to_string(d.height);
    // No pixel bytes are supplied. A check that came only after reading the rows would therefore
    // report a premature end instead of the size.
    refusals.push_back({"BMP " + size, BmpFile({.width = d.width, .height = d.height}), d.message,
                        ImageFileType::Bmp, d.max_megapixels});
    refusals.push_back({"Targa " + size, TgaFile({.width = d.width, .height = d.height}), d.message,
                        ImageFileType::Targa, d.max_megapixels});
  }
  ExpectRefused(refusals);
}

TEST(TargaReader, RawFileMayMissAsManyBytesAsItHolds) {
  // Beyond the megabyte any file may miss: half of the rows are in the file.
  Tga half = {.image_type = 3, .width = 3000, .height = 1000, .bits = 8, .descriptor = kTopDown};
  half.data.assign(1500000, 9);
  const Outcome out = Open(TgaFile(half), ImageFileType::Targa);
  ASSERT_TRUE(out.opened);
  // ASSERT rather than EXPECT, because the two lines below index rows 499 and 500 and must not run
  // on a shorter picture.
  ASSERT_EQ(out.picture.size(), 1000u);
  // 1500000 bytes are exactly 500 rows, so row 499 ends with the last byte in the file and row 500
  // starts with the first missing one, which reads as 255.
  EXPECT_EQ(out.picture[499].back(), 0x090909u);
  EXPECT_EQ(out.picture[500].front(), 0xFFFFFFu);
}

}  // namespace
}  // namespace zentrik
