// The PNG, WebP, HEIF and PNM readers through ReadPicture: files built here with
// each format's own library (or byte by byte), each compared with the pixels written.
#include <gtest/gtest.h>
#include <libheif/heif.h>
#include <png.h>
#include <webp/encode.h>
#include <zlib.h>

#include <array>
#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "byte_builder.h"
#include "icc_fixtures.h"
#include "import/import_context.h"
#include "import/import_picture.h"
#include "import/rgb_picture.h"
#include "reader_run.h"

// The HEVC encoder that writes the test files keeps a buffer past its release; the
// system's AV1 decoder, as libheif drives it, leaks a few bytes on a file whose
// image item holds no data.
extern "C" const char* __lsan_default_suppressions() {
  // LeakSanitizer looks this function up by its plain C name, hence extern "C" and the place
  // outside the namespace. Each line is one pattern, and a leak with a matching module in its
  // allocation stack goes unreported in the whole test program. Without the sanitizer nothing
  // calls it.
  return "leak:libdav1d.so\nleak:libx265.so\n";
}

namespace zentrik {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Rgb = std::array<std::uint8_t, 3>;
using PixelFn = std::function<Rgb(int, int)>;

// What one read gave, in a form the checks below can compare. When the picture did not open, the
// sides stay 0 and the pixels empty, so opened has to be looked at before a pixel is indexed.
struct Opened {
  bool opened = false;
  // Shown through the context's sink while reading.
  std::vector<test::SinkMessage> messages;
  std::string failure_caption;
  std::string failure_text;
  int width = 0;
  int height = 0;
  std::vector<Rgb> pixels;  // top row first
  std::vector<std::uint8_t> icc_profile;
};

// Runs one reader over the bytes through ReadWhole and flattens the result. The path given here is
// the one ExpectRefused looks for in the caption, so the two must change together. The profile is
// copied whether or not the picture opened, the pixels only if it did.
Opened Open(ImageFileType type, const Bytes& bytes, std::int64_t max_megapixels = 256) {
  const test::PictureRead read = test::ReadWhole(bytes, type, "/pictures/in", max_megapixels);
  Opened result;
  result.opened = read.read;
  result.messages = read.messages;
  result.failure_caption = read.failure_caption;
  result.failure_text = read.failure_text;
  result.icc_profile = read.icc_profile;
  if (result.opened) {
    const Bitmap& bitmap = read.bitmap;
    result.width = bitmap.Width();
    result.height = bitmap.Height();
    for (int y = 0; y < result.height; ++y) {
      for (int x = 0; x < result.width; ++x) result.pixels.push_back(bitmap.PixelRgb(x, y));
    }
  }
  return result;
}

// Any message shown while reading counts as a failure, even if the pixels are right. The ASSERT
// lines on opening and size come before the loop because a smaller picture would be indexed past
// its end; they leave this helper, not the calling test.
void ExpectPixels(const Opened& got, int width, int height, const PixelFn& expected,
                  int tolerance = 0) {
  for (const test::SinkMessage& m : got.messages) ADD_FAILURE() << m.caption << ": " << m.text;
  ASSERT_TRUE(got.opened) << got.failure_text;
  ASSERT_EQ(got.width, width);
  ASSERT_EQ(got.height, height);
  int wrong = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const Rgb want = expected(x, y);
      const Rgb have = got.pixels[static_cast<std::size_t>(y) * width + x];
      // With a tolerance, an expected black marks a pixel to skip, as block_inside uses it for
      // block borders. A pixel that is meant to be black is therefore checked only at tolerance 0.
      if (tolerance > 0 && want == Rgb{}) continue;  // not compared
      bool off = false;
      for (int i = 0; i < 3; ++i) off |= std::abs(int{want[i]} - int{have[i]}) > tolerance;
      // The first three wrong pixels are printed and the rest just counted, so that a picture
      // wrong throughout does not flood the log; the count still fails the test below.
      if (off && ++wrong <= 3) {
        ADD_FAILURE() << "pixel " << x << "," << y << ": got " << int{have[0]} << " "
                      << int{have[1]} << " " << int{have[2]} << ", want " << int{want[0]} << " "
                      << int{want[1]} << " " << int{want[2]};
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

// A refusal comes as one failure with its text and caption, and nothing may have gone to the
// message sink before it. The text must match to the letter, so a case also tells which check
// refused the file.
void ExpectRefused(const Opened& got, const std::string& text) {
  EXPECT_FALSE(got.opened);
  EXPECT_TRUE(got.messages.empty());
  EXPECT_EQ(got.failure_text, text);
  EXPECT_EQ(got.failure_caption, "Error Opening File - /pictures/in");
}

Rgb Grey(int v) {
  const auto g = static_cast<std::uint8_t>(v);
  return {g, g, g};
}
// A repeatable pattern with different factors for x and y in each channel, so that swapped
// channels, swapped axes or a shifted row show up as wrong pixels. Pixel (0, 0) is 0, 20, 200; (1,
// 0) is 37, 25, 200 and (0, 1) is 11, 91, 200.
int R(int x, int y) { return (x * 37 + y * 11) & 0xFF; }
int G(int x, int y) { return (x * 5 + y * 71 + 20) & 0xFF; }
int B(int x, int y) { return (x * y * 13 + 200) & 0xFF; }
Rgb Colour(int x, int y) {
  return {static_cast<std::uint8_t>(R(x, y)), static_cast<std::uint8_t>(G(x, y)),
          static_cast<std::uint8_t>(B(x, y))};
}

// ---- PNG, written with libpng's full writing interface --------------------------

struct PngLayout {
  // The defaults describe a plain 8-bit RGB file, and a case names only what differs. Designated
  // initializers must follow the order of declaration, so moving a field here breaks the cases
  // that name it.
  int width = 9;
  int height = 7;
  int bit_depth = 8;
  int color_type = PNG_COLOR_TYPE_RGB;
  bool interlaced = false;
  std::vector<png_color> palette = {};
  // Entry i is the alpha of palette entry i; palette entries past the end of this list are opaque.
  std::vector<png_byte> transparency = {};  // palette alpha
  double gamma = 0;                         // a gAMA chunk when not 0
  bool srgb = false;                        // an sRGB chunk
  bool chromaticities = false;              // a cHRM chunk (sRGB's primaries and white)
  bool profile = false;                     // an iCCP chunk (an RGB profile)
};

// The callback libpng writes through. The io pointer is the Bytes object that WritePngRows hands
// to png_set_write_fn, and the pieces arrive in file order, so appending them gives the file.
void AppendOutput(png_structp png, png_bytep data, png_size_t n) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}

// Kept free of objects with destructors: libpng's error exit jumps out of it.
bool WritePngRows(const PngLayout* layout, png_bytepp rows, Bytes* out) {
  // With no error handlers given, libpng reports an error by jumping to png_jmpbuf, which is why
  // setjmp has to come before the calls that write.
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    // Reached if either struct could not be made; png itself may be null here, and then there is
    // nothing to free.
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // Gives 0 when set up and something else when libpng jumps back. Both pointers get their values
  // before this line and keep them until the final release, so they can still be used for the
  // release after a jump.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, out, AppendOutput, nullptr);
  // The header comes first because libpng judges later settings by it, such as how many palette
  // entries the bit depth allows.
  png_set_IHDR(png, info, layout->width, layout->height, layout->bit_depth, layout->color_type,
               layout->interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!layout->palette.empty()) {
    png_set_PLTE(png, info, layout->palette.data(), static_cast<int>(layout->palette.size()));
  }
  if (!layout->transparency.empty()) {
    png_set_tRNS(png, info, layout->transparency.data(),
                 static_cast<int>(layout->transparency.size()), nullptr);
  }
  if (layout->gamma != 0) png_set_gAMA(png, info, layout->gamma);
  if (layout->srgb) png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
  if (layout->chromaticities) {
    // The pairs are x and y of white, red, green and blue, in that order.
    png_set_cHRM(png, info, 0.3127, 0.3290, 0.64, 0.33, 0.30, 0.60, 0.15, 0.06);
  }
  png_write_info(png, info);
  // Takes whole rows even for an interlaced file: libpng picks the pixels of the seven passes from
  // them itself. So MakePng lays out its rows the same way for both kinds.
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

// sample(x, y, s) gives sample s of pixel (x, y) at the file's bit depth.
Bytes MakePng(const PngLayout& layout, const std::function<int(int, int, int)>& sample) {
  // Stays 1 for gray and for palette files, whose single sample is the index.
  int channels = 1;
  if (layout.color_type == PNG_COLOR_TYPE_RGB) channels = 3;
  if (layout.color_type == PNG_COLOR_TYPE_RGB_ALPHA) channels = 4;
  if (layout.color_type == PNG_COLOR_TYPE_GRAY_ALPHA) channels = 2;
  // Rounded up to whole bytes, as PNG rows are: 13 pixels of 1 bit make (13 + 7) / 8 = 2 bytes,
  // and 9 pixels of 2 bits make (18 + 7) / 8 = 3.
  const std::size_t row_bytes =
      (static_cast<std::size_t>(layout.width) * channels * layout.bit_depth + 7) / 8;
  // The zero fill is needed, since samples narrower than a byte are merged into it with |= below.
  std::vector<Bytes> rows(layout.height, Bytes(row_bytes, 0));
  std::vector<png_bytep> pointers;
  for (int y = 0; y < layout.height; ++y) {
    std::size_t bit = 0;
    for (int x = 0; x < layout.width; ++x) {
      for (int s = 0; s < channels; ++s, bit += layout.bit_depth) {
        const int v = sample(x, y, s);
        if (layout.bit_depth == 16) {
          // PNG stores 16-bit samples with the most significant byte first.
          rows[y][bit / 8] = static_cast<std::uint8_t>(v >> 8);
          rows[y][bit / 8 + 1] = static_cast<std::uint8_t>(v);
        } else {
          // The leftmost pixel takes the highest bits. At depth 2 the second pixel has bit = 2, so
          // its value moves up by 8 - 2 - 2 = 4; at depth 8 the shift is 0. Below 8 bits, a sample
          // too large for the depth would spill into its neighbour.
          rows[y][bit / 8] |= static_cast<std::uint8_t>(v << (8 - layout.bit_depth - bit % 8));
        }
      }
    }
    // The pointers stay valid because no row is resized after this and rows outlives the call that
    // writes them.
    pointers.push_back(rows[y].data());
  }
  Bytes out;
  EXPECT_TRUE(WritePngRows(&layout, pointers.data(), &out));
  if (layout.profile) {
    // Put into the finished file rather than set through libpng. PNG wants iCCP ahead of the
    // palette and the image data, and directly after the header it always is.
    out = test::WithChunkAfterHeader(out, "iCCP", test::IccpChunkData(test::IccProfile()));
  }
  return out;
}

// Sets a chunk's bytes and recomputes its CRC; offset is that of the chunk's data.
void PatchChunk(Bytes& png, std::size_t offset, std::size_t length, const Bytes& data,
                std::size_t at) {
  // The chunk keeps its length, so data has to fit: at + data.size() may not pass length.
  std::copy(data.begin(), data.end(), png.begin() + offset + at);
  // The checksum covers the type and the data but not the length field, hence offset - 4 and
  // length + 4. For the header (offset 16, length 13) it runs over bytes 12 to 28 and is stored at
  // 29 to 32.
  const std::uint32_t crc =
      static_cast<std::uint32_t>(crc32(0, png.data() + offset - 4, length + 4));
  for (int i = 0; i < 4; ++i)
    png[offset + length + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
}

// A PNG file as its chunks (the signature left out), and back.
struct Chunk {
  std::string type;
  Bytes data;
};

// Walks the file from byte 8, after the signature. Each chunk is 12 bytes plus its data: length,
// type and checksum at 4 bytes each. The checksum is dropped, as Assemble makes a new one. Meant
// for whole files such as MakePng writes: a declared length is not compared with the file's end.
std::vector<Chunk> Chunks(const Bytes& png) {
  std::vector<Chunk> chunks;
  for (std::size_t at = 8; at + 12 <= png.size();) {
    // The bytes are widened before they are shifted, so that a first byte of 0x80 or more does not
    // run into the sign bit of an int.
    const std::size_t length = std::size_t{png[at]} << 24 | std::size_t{png[at + 1]} << 16 |
                               std::size_t{png[at + 2]} << 8 | png[at + 3];
    chunks.push_back({std::string(png.begin() + at + 4, png.begin() + at + 8),
                      Bytes(png.begin() + at + 8, png.begin() + at + 8 + length)});
    at += length + 12;
  }
  return chunks;
}

// The reverse of Chunks: it writes the signature, then length, type, data and checksum for each
// chunk. Because lengths and checksums are worked out here, a test can change a chunk's data and
// still get a file whose framing is right, so that the reader meets the intended damage.
Bytes Assemble(const std::vector<Chunk>& chunks) {
  Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  for (const Chunk& chunk : chunks) {
    // An index and not an iterator, since the vector may move its storage while it grows. The
    // checksum starts at start + 4, past the length field.
    const std::size_t start = png.size();
    png.resize(start + 4);
    test::PutBe32(png, start, static_cast<std::uint32_t>(chunk.data.size()));
    png.insert(png.end(), chunk.type.begin(), chunk.type.end());
    png.insert(png.end(), chunk.data.begin(), chunk.data.end());
    png.resize(png.size() + 4);
    test::PutBe32(png, png.size() - 4,
                  static_cast<std::uint32_t>(
                      crc32(0, png.data() + start + 4, static_cast<uInt>(chunk.data.size() + 4))));
  }
  return png;
}

// The file's image data, inflated.
Bytes ImageData(const Bytes& png) {
  // The image data chunks hold one zlib stream cut at arbitrary places, so they are joined before
  // inflating. The result is not pixels: each row starts with its filter type byte, and an
  // interlaced file's rows come pass by pass.
  Bytes stream;
  for (const Chunk& chunk : Chunks(png)) {
    if (chunk.type == "IDAT") stream.insert(stream.end(), chunk.data.begin(), chunk.data.end());
  }
  Bytes raw(1 << 22);
  // On entry the room in the buffer, on return the bytes produced. More than 4 MB of image data
  // would not fit and would fail the expectation below.
  uLongf size = static_cast<uLongf>(raw.size());
  EXPECT_EQ(uncompress(raw.data(), &size, stream.data(), static_cast<uLong>(stream.size())), Z_OK);
  raw.resize(size);
  return raw;
}

// The file with its image data chunks replaced by the given chunks.
Bytes WithImageData(const Bytes& png, const std::vector<Chunk>& image_data) {
  // The whole replacement list goes where the first image data chunk stood, and further ones are
  // dropped, so the chunks before and after keep their places. The list may hold chunks of other
  // types too, as the stray chunk case needs.
  std::vector<Chunk> chunks;
  bool replaced = false;
  for (const Chunk& chunk : Chunks(png)) {
    if (chunk.type != "IDAT") {
      chunks.push_back(chunk);
    } else if (!replaced) {
      chunks.insert(chunks.end(), image_data.begin(), image_data.end());
      replaced = true;
    }
  }
  return Assemble(chunks);
}

// The zlib stream of the inflated image data.
Bytes Deflated(const Bytes& raw) {
  // compressBound gives the largest size the stream can take; compress2 then sets size to the real
  // one, and the rest is cut off.
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  Bytes stream(size);
  compress2(stream.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 6);
  stream.resize(size);
  return stream;
}

// Each case builds a file from a layout and a sample function at the file's own depth, and states
// separately what 8-bit pixels must come out. One loop then reads every file twice, by its named
// type and by detection.
TEST(PngReader, ReadsEveryColourTypeAndDepth) {
  std::vector<png_color> palette;
  for (int i = 0; i < 256; ++i) {
    palette.push_back({static_cast<png_byte>(i), static_cast<png_byte>(255 - i),
                       static_cast<png_byte>((i * 7) & 0xFF)});
  }
  auto from_palette = [](int i) {
    return Rgb{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
               static_cast<std::uint8_t>((i * 7) & 0xFF)};
  };
  // Keeps the index within the palette of 2 to the power bits entries. On 9 x 7 pixels the 8-bit
  // case reaches 8 * 3 + 6 * 5 = 54, so the entries above that are present but not used.
  auto index = [](int x, int y, int bits) { return (x * 3 + y * 5) % (1 << bits); };
  // Any s but 0 and 1 gives blue, so the cases with alpha must answer s == 3 themselves before
  // they call it.
  auto channel = [](int x, int y, int s) { return s == 0 ? R(x, y) : s == 1 ? G(x, y) : B(x, y); };
  // Alpha only fully on or off, so that the composition over white is exact.
  auto opaque = [](int x, int y) { return (x + y) % 3 != 0; };
  auto over_white = [&](int x, int y) { return opaque(x, y) ? Colour(x, y) : Grey(255); };

  // The factors stretch a depth to its full range: 255 / 3 = 85 for 2 bits, 255 / 15 = 17 for 4
  // bits and 65535 / 255 = 257 for 16. With low byte 0x7F, a sample over 257 is v + (127 - v) /
  // 257, less than half a step from v at both ends (0.494 at 0, -0.498 at 255), so it rounds to v.
  struct Case {
    const char* name;
    PngLayout layout;
    std::function<int(int, int, int)> sample;
    PixelFn expected;
    int tolerance = 0;
  } cases[] = {
      {"rgb 8-bit", {}, channel, Colour},
      {"rgb 8-bit interlaced", {.interlaced = true}, channel, Colour},
      {"rgb 16-bit",
       {.bit_depth = 16},
       [&](int x, int y, int s) { return channel(x, y, s) * 257; },
       Colour},
      {"rgb 16-bit, low bytes dropped with rounding",
       {.bit_depth = 16},
       [&](int x, int y, int s) { return channel(x, y, s) << 8 | 0x7F; },
       Colour},
      {"rgba 8-bit",
       {.color_type = PNG_COLOR_TYPE_RGB_ALPHA},
       [&](int x, int y, int s) { return s == 3 ? (opaque(x, y) ? 255 : 0) : channel(x, y, s); },
       over_white},
      {"rgba 16-bit interlaced",
       {.bit_depth = 16, .color_type = PNG_COLOR_TYPE_RGB_ALPHA, .interlaced = true},
       [&](int x, int y, int s) {
         // Opaque is 65535 at this depth; 255 would be an alpha of about 0.4 percent and leave
         // almost pure white.
         return s == 3 ? (opaque(x, y) ? 65535 : 0) : channel(x, y, s) * 257;
       },
       over_white},
      {"gray 1-bit",
       {.width = 13, .bit_depth = 1, .color_type = PNG_COLOR_TYPE_GRAY},
       [](int x, int y, int) { return (x + y) % 2; },
       [](int x, int y) { return Grey((x + y) % 2 * 255); }},
      {"gray 2-bit",
       {.bit_depth = 2, .color_type = PNG_COLOR_TYPE_GRAY},
       [](int x, int y, int) { return (x + y) % 4; },
       [](int x, int y) { return Grey((x + y) % 4 * 85); }},
      {"gray 4-bit interlaced",
       {.bit_depth = 4, .color_type = PNG_COLOR_TYPE_GRAY, .interlaced = true},
       [](int x, int y, int) { return (x + 2 * y) % 16; },
       [](int x, int y) { return Grey((x + 2 * y) % 16 * 17); }},
      {"gray 8-bit",
       {.color_type = PNG_COLOR_TYPE_GRAY},
       [](int x, int y, int) { return R(x, y); },
       [](int x, int y) { return Grey(R(x, y)); }},
      {"gray 16-bit",
       {.bit_depth = 16, .color_type = PNG_COLOR_TYPE_GRAY},
       [](int x, int y, int) { return R(x, y) * 257; },
       [](int x, int y) { return Grey(R(x, y)); }},
      {"gray with alpha",
       {.color_type = PNG_COLOR_TYPE_GRAY_ALPHA},
       [&](int x, int y, int s) { return s == 1 ? (opaque(x, y) ? 255 : 0) : G(x, y); },
       [&](int x, int y) { return opaque(x, y) ? Grey(G(x, y)) : Grey(255); }},
      {"palette 8-bit",
       {.color_type = PNG_COLOR_TYPE_PALETTE, .palette = palette},
       [&](int x, int y, int) { return index(x, y, 8); },
       [&](int x, int y) { return from_palette(index(x, y, 8)); }},
      {"palette 2-bit",
       {.bit_depth = 2,
        .color_type = PNG_COLOR_TYPE_PALETTE,
        .palette = {palette.begin(), palette.begin() + 4}},
       [&](int x, int y, int) { return index(x, y, 2); },
       [&](int x, int y) { return from_palette(index(x, y, 2)); }},
      {"palette with transparent entries",
       {.bit_depth = 2,
        .color_type = PNG_COLOR_TYPE_PALETTE,
        .palette = {palette.begin(), palette.begin() + 4},
        .transparency = {0, 255, 0, 255}},
       [&](int x, int y, int) { return index(x, y, 2); },
       [&](int x, int y) {
         // The alpha list is 0, 255, 0, 255, so even entries vanish into the white and odd ones
         // show their palette colour.
         const int i = index(x, y, 2);
         return i % 2 == 0 ? Grey(255) : from_palette(i);
       }},
      // A linear-light file: libpng encodes it for the display, as a 2.2 power.
      {"gray with gamma 1.0",
       {.color_type = PNG_COLOR_TYPE_GRAY, .gamma = 1.0},
       [](int x, int y, int) { return R(x, y); },
       [](int x, int y) {
         // A linear 128 becomes 255 * (128 / 255) ^ (1 / 2.2), about 186. The tolerance of 1
         // leaves room for the library's own rounding, and it also means that pixels expected to
         // be black are not compared.
         return Grey(static_cast<int>(std::lround(255 * std::pow(R(x, y) / 255.0, 1 / 2.2))));
       },
       1},
      // Its gAMA chunk is honoured at 16 bits as well, interlaced or not.
      {"rgb 16-bit with gamma 1.0",
       {.bit_depth = 16, .gamma = 1.0},
       [&](int x, int y, int s) { return channel(x, y, s) * 257; },
       [&](int x, int y) {
         // The power is applied to each channel by itself, starting from the 8-bit value, which s
         // * 257 carries exactly.
         const Rgb c = Colour(x, y);
         Rgb encoded;
         for (int i = 0; i < 3; ++i)
           encoded[i] =
               static_cast<std::uint8_t>(std::lround(255 * std::pow(c[i] / 255.0, 1 / 2.2)));
         return encoded;
       },
       1},
      {"gray 16-bit with gamma 1.0, interlaced",
       {.bit_depth = 16, .color_type = PNG_COLOR_TYPE_GRAY, .interlaced = true, .gamma = 1.0},
       [](int x, int y, int) { return R(x, y) * 257; },
       [](int x, int y) {
         return Grey(static_cast<int>(std::lround(255 * std::pow(R(x, y) / 255.0, 1 / 2.2))));
       },
       1},
      {"rgb 16-bit with an sRGB chunk",
       {.bit_depth = 16, .srgb = true},
       [&](int x, int y, int s) { return channel(x, y, s) * 257; },
       Colour},
      {"rgb 16-bit with an sRGB chunk, interlaced",
       {.bit_depth = 16, .interlaced = true, .srgb = true},
       [&](int x, int y, int s) { return channel(x, y, s) * 257; },
       Colour},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes png = MakePng(c.layout, c.sample);
    ExpectPixels(Open(ImageFileType::Png, png), c.layout.width, c.layout.height, c.expected,
                 c.tolerance);
    // The same under AutoDetect.
    ExpectPixels(Open(ImageFileType::AutoDetect, png), c.layout.width, c.layout.height, c.expected,
                 c.tolerance);
  }
}

TEST(PngReader, PartialAlphaIsComposedOverWhite) {
  // Black over white is 255 minus alpha, so the four pixels must be 255, 170, 85 and 0. Blending
  // in linear light would make the two middle ones clearly lighter, so they pin the blend to the
  // stored values.
  const Bytes png = MakePng({.width = 4, .height = 1, .color_type = PNG_COLOR_TYPE_RGB_ALPHA},
                            [](int x, int, int s) { return s == 3 ? x * 85 : 0; });
  const Opened got = Open(ImageFileType::Png, png);
  ASSERT_TRUE(got.opened);
  // Black at alpha 0, 85, 170, 255 over white, on the 8-bit values.
  ASSERT_EQ(got.pixels.size(), 4u);
  EXPECT_EQ(got.pixels[0], Grey(255));
  EXPECT_EQ(got.pixels[1], Grey(170));
  EXPECT_EQ(got.pixels[2], Grey(85));
  EXPECT_EQ(got.pixels[3], Grey(0));
}

// A 16-bit file says no more about its samples than an 8-bit one: without a gAMA or
// sRGB chunk both are sRGB, whatever else (cHRM, iCCP) they carry, and a sample
// s * 257 shows as s does in the 8-bit file.
TEST(PngReader, SixteenBitSamplesShowAsTheirEightBitValues) {
  // In a gray file with alpha, sample 1 is the alpha, so there G plays that part; the default
  // branch serves the fourth sample of RGBA files.
  auto sample = [](int x, int y, int s) {
    switch (s) {
      case 0:
        return R(x, y);
      case 1:
        return G(x, y);
      case 2:
        return B(x, y);
      default:
        return (x * 29 + y * 53) & 0xFF;  // alpha, partial
    }
  };
  // Inside this test the name means this struct and hides the function Chunks above. Each set of
  // chunks is tried with four colour types, plain and interlaced, which makes 40 pairs of files.
  struct Chunks {
    const char* name;
    bool chromaticities;
    bool profile;
    bool srgb;
  } chunk_sets[] = {{"no colour chunk", false, false, false},
                    {"cHRM only", true, false, false},
                    {"iCCP only", false, true, false},
                    {"cHRM and iCCP", true, true, false},
                    {"sRGB", false, false, true}};
  struct Type {
    const char* name;
    int color_type;
  } types[] = {{"gray", PNG_COLOR_TYPE_GRAY},
               {"gray with alpha", PNG_COLOR_TYPE_GRAY_ALPHA},
               {"rgb", PNG_COLOR_TYPE_RGB},
               {"rgba", PNG_COLOR_TYPE_RGB_ALPHA}};
  for (const Chunks& chunks : chunk_sets) {
    for (const Type& type : types) {
      for (bool interlaced : {false, true}) {
        SCOPED_TRACE(std::string(chunks.name) + ", " + type.name +
                     (interlaced ? ", interlaced" : ""));
        // For the gray types the profile flag comes out false, because an RGB profile does not
        // belong in a gray file. Their runs with a profile are thus the same as the ones without
        // it.
        PngLayout layout{.width = 19,
                         .height = 11,
                         .color_type = type.color_type,
                         .interlaced = interlaced,
                         .srgb = chunks.srgb,
                         .chromaticities = chunks.chromaticities,
                         // The profile is an RGB one.
                         .profile = chunks.profile && (type.color_type & PNG_COLOR_MASK_COLOR)};
        // The 8-bit file must be written before bit_depth changes, as both files come from the
        // same layout. Its pixels then serve as the expected ones: with partial alpha, the 16-bit
        // file must match even the rounding of the 8-bit blend.
        const Opened narrow = Open(ImageFileType::Png, MakePng(layout, sample));
        layout.bit_depth = 16;
        const Opened wide =
            Open(ImageFileType::Png,
                 MakePng(layout, [&](int x, int y, int s) { return sample(x, y, s) * 257; }));
        ExpectPixels(wide, layout.width, layout.height, [&](int x, int y) {
          return narrow.pixels[static_cast<std::size_t>(y) * layout.width + x];
        });
      }
    }
  }

  // A 16-bit picture of samples 128 * 257 throughout, as some test pictures are.
  for (const Chunks& chunks : chunk_sets) {
    SCOPED_TRACE(std::string("middle gray, ") + chunks.name);
    // Middle gray shows a wrong idea of the tone curve best: taken as linear light and encoded
    // with a 2.2 power, it would come out near 186 and not 128.
    const Bytes png = MakePng({.width = 8,
                               .height = 8,
                               .bit_depth = 16,
                               .srgb = chunks.srgb,
                               .chromaticities = chunks.chromaticities,
                               .profile = chunks.profile},
                              [](int, int, int) { return 128 * 257; });
    ExpectPixels(Open(ImageFileType::Png, png), 8, 8, [](int, int) { return Grey(128); });
  }
}

std::vector<std::uint8_t> ReadTestFile(const std::string& path) {
  // Opened as binary and read through istreambuf_iterator, which skips no white space, so the
  // bytes arrive unchanged. A file that cannot be opened is reported with its path and gives no
  // bytes.
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The expected picture has to be open before the comparison, because its sides and pixels are what
// the other one is held to. No tolerance is passed, so a single differing bit fails.
void ExpectSamePicture(const Opened& got, const Opened& expected) {
  ASSERT_TRUE(expected.opened) << expected.failure_text;
  ExpectPixels(got, expected.width, expected.height, [&](int x, int y) {
    return expected.pixels[static_cast<std::size_t>(y) * expected.width + x];
  });
}

// An interlaced file shows the picture its plain twin shows, to the last bit, at
// every depth, colour type, size and colour chunk.
TEST(PngReader, InterlacedFilesShowAsTheirPlainTwins) {
  // PngSuite's 16-bit pictures, each with a gAMA chunk of 1.0 (kept among the PNG
  // reader's fuzzing seeds, with their licence).
  for (const char* name : {"0g16", "2c16", "4a16", "6a16"}) {
    // The same suffix names both files of a pair: the basn file is the plain one and the basi file
    // the interlaced one.
    SCOPED_TRACE(name);
    const std::string folder = std::string(ZENTRIK_TEST_DATA) + "/../../fuzz/corpus/png/";
    const Opened plain = Open(ImageFileType::Png, ReadTestFile(folder + "basn" + name + ".png"));
    const Opened interlaced =
        Open(ImageFileType::Png, ReadTestFile(folder + "basi" + name + ".png"));
    ExpectSamePicture(interlaced, plain);
  }

  // The low byte is independent of the high one here, unlike in samples of s * 257, so a reader
  // that drops bits at a different stage for interlaced files gives other pixels. For 8-bit files
  // at_depth keeps the upper byte.
  auto sample = [](int x, int y, int s) {
    switch (s) {
      case 0:
        return (x * 9151 + y * 2003) & 0xFFFF;
      case 1:
        return (x * 40503 + y * 7919 + 1234) & 0xFFFF;
      case 2:
        return (x * y * 3001 + 50000) & 0xFFFF;
      default:
        return (x * 4099 + y * 27011) & 0xFFFF;  // alpha, partial
    }
  };
  // The small sizes leave some of the seven interlace passes without pixels: the second pass
  // starts at column 4, so 1 x 1, 3 x 2 and 2 x 9 have none in it. 33 x 17 is one more than a
  // multiple of 8 both ways, so its last blocks are partial.
  struct Size {
    int width;
    int height;
  } sizes[] = {{1, 1}, {3, 2}, {2, 9}, {33, 17}};
  // A gamma of 0 means that no gAMA chunk is written. Two depths, four colour types, five chunk
  // sets and four sizes give 160 pairs.
  struct Chunks {
    const char* name;
    double gamma;
    bool srgb;
    bool chromaticities;
  } chunk_sets[] = {{"no colour chunk", 0, false, false},
                    {"gAMA 1.0", 1.0, false, false},
                    {"gAMA 0.7", 0.7, false, false},
                    {"sRGB", 0, true, false},
                    {"cHRM only", 0, false, true}};
  for (int depth : {8, 16}) {
    for (int color_type : {PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB,
                           PNG_COLOR_TYPE_RGB_ALPHA}) {
      for (const Chunks& chunks : chunk_sets) {
        for (const Size& size : sizes) {
          SCOPED_TRACE(std::to_string(depth) + "-bit, colour type " + std::to_string(color_type) +
                       ", " + chunks.name + ", " + std::to_string(size.width) + "x" +
                       std::to_string(size.height));
          PngLayout layout{.width = size.width,
                           .height = size.height,
                           .bit_depth = depth,
                           .color_type = color_type,
                           .gamma = chunks.gamma,
                           .srgb = chunks.srgb,
                           .chromaticities = chunks.chromaticities};
          auto at_depth = [&](int x, int y, int s) { return sample(x, y, s) >> (16 - depth); };
          const Opened plain = Open(ImageFileType::Png, MakePng(layout, at_depth));
          // Changed only after the plain file has been made, so that interlacing is the one
          // difference between the two files.
          layout.interlaced = true;
          ExpectSamePicture(Open(ImageFileType::Png, MakePng(layout, at_depth)), plain);
        }
      }
    }
  }

  // However the interlaced file's image data is cut into chunks.
  const PngLayout layout{.width = 37,
                         .height = 23,
                         .bit_depth = 16,
                         .color_type = PNG_COLOR_TYPE_RGB_ALPHA,
                         .gamma = 1.0};
  const Opened plain = Open(ImageFileType::Png, MakePng(layout, sample));
  PngLayout interlaced_layout = layout;
  interlaced_layout.interlaced = true;
  const Bytes interlaced = MakePng(interlaced_layout, sample);
  // Inflated once and deflated again as a single stream, so that the cases below differ only in
  // how that stream is cut or what surrounds it.
  const Bytes raw = ImageData(interlaced);
  const Bytes stream = Deflated(raw);
  std::vector<Chunk> small_chunks;
  // The cuts pay no heed to rows or deflate blocks, so the reader has to carry its state from
  // chunk to chunk. The last piece is shorter when the stream is no multiple of 100.
  for (std::size_t at = 0; at < stream.size(); at += 100) {
    small_chunks.push_back(
        {"IDAT", Bytes(stream.begin() + at, stream.begin() + std::min(at + 100, stream.size()))});
  }
  Bytes longer = raw;
  // 300 zero bytes after the last row, inside a sound zlib stream. The reader must stop at the end
  // of the picture and show it unchanged.
  longer.resize(raw.size() + 300, 0);
  // Each of these must open without a message and equal the plain file, including the one where a
  // private chunk separates a one-byte image data chunk from the real stream.
  struct Case {
    const char* name;
    std::vector<Chunk> image_data;
  } cases[] = {
      {"in one chunk", {{"IDAT", stream}}},
      {"in chunks of 100 bytes", small_chunks},
      {"with empty chunks", {{"IDAT", {}}, {"IDAT", stream}, {"IDAT", {}}}},
      {"more data than the picture's", {{"IDAT", Deflated(longer)}}},
      {"a stray chunk after another chunk", {{"IDAT", stream}, {"prVt", {1, 2}}, {"IDAT", {7}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectSamePicture(Open(ImageFileType::Png, WithImageData(interlaced, c.image_data)), plain);
  }
}

// Each file is spoiled in one respect and repaired in the others, with checksums worked out anew
// where the damage lies deeper, so that the exact message shows which check stopped it.
TEST(PngReader, RefusesBrokenFiles) {
  const Bytes good = MakePng({}, [](int x, int y, int s) { return (x + y + s) & 0xFF; });
  // The IHDR chunk's data starts at byte 16: width, height, then depth and type.
  Bytes bad_crc = good;
  // 16 + 13 = 29 is the first byte of the header's checksum; the header's own values stay right.
  bad_crc[29] ^= 0xFF;
  Bytes huge = good;
  // 0x4E20 is 20000, so the sides make 400 megapixels. PatchChunk also renews the checksum, or the
  // file would be refused for that first.
  PatchChunk(huge, 16, 13, {0, 0, 0x4E, 0x20, 0, 0, 0x4E, 0x20}, 0);  // 20000 x 20000
  Bytes wide = good;
  // 0xFFE0 is 65504, just over the longest side allowed, while the picture has so few pixels that
  // the pixel limit cannot be what refuses it.
  PatchChunk(wide, 16, 13, {0, 0, 0xFF, 0xE0, 0, 0, 0, 1}, 0);  // 65504 x 1
  Bytes bad_depth = good;
  // Position 8 follows the two 4-byte sides and holds the bit depth; 3 is none of the depths PNG
  // has.
  PatchChunk(bad_depth, 16, 13, {3}, 8);
  // After the header, a text chunk claiming 1.8 GB in a file of a few hundred bytes.
  Bytes long_chunk(good.begin(), good.begin() + 33);
  // Byte 33 is where the header chunk ends: 8 for the signature and 25 for the chunk. The inserted
  // chunk gets no checksum of its own, since the claimed length runs past the end of the file
  // before one would be read.
  for (int b : {0x6D, 0x00, 0x00, 0x25, 0x74, 0x45, 0x58, 0x74, 0x64})
    long_chunk.push_back(static_cast<std::uint8_t>(b));
  long_chunk.insert(long_chunk.end(), good.begin() + 33, good.end());
  // Interlaced 16-bit files whose image data cannot be read.
  const Bytes interlaced =
      MakePng({.bit_depth = 16, .color_type = PNG_COLOR_TYPE_RGB_ALPHA, .interlaced = true},
              [](int x, int y, int s) { return (x * 4099 + y * 27011 + s * 999) & 0xFFFF; });
  Bytes interlaced_bad_crc = interlaced;
  // The end chunk takes the last 12 bytes, so the 13th from the end is the last checksum byte of
  // the image data. The pixels themselves are whole.
  interlaced_bad_crc[interlaced.size() - 13] ^= 0x01;  // the end of the image data chunk
  const Bytes raw = ImageData(interlaced);
  Bytes bad_filter = raw;
  // The first inflated byte is the filter type of the first row, and PNG defines 0 to 4. The data
  // is deflated again afterwards, so the zlib stream itself stays sound.
  bad_filter[0] = 5;
  Bytes garbled = Deflated(raw);
  // The two bytes of the zlib header are kept. The low three bits of 0xFF then say last block and
  // type 3, which deflate does not define.
  std::fill(garbled.begin() + 2, garbled.begin() + 12, 0xFF);  // a block of an unknown type
  // In the case cut short, 40 bytes are missing from the inflated data. The last pass has rows of
  // 9 * 8 + 1 = 73 bytes, so just its final row is incomplete, and the shorter data is deflated
  // into a stream with a right checksum.
  struct Case {
    const char* name;
    Bytes bytes;
    std::string message;
  } cases[] = {
      {"empty", {}, "png_image_begin_read_from_memory: invalid argument"},
      {"interlaced 16-bit, damaged image data checksum", interlaced_bad_crc, "IDAT: CRC error"},
      {"interlaced 16-bit, image data cut short",
       WithImageData(interlaced, {{"IDAT", Deflated(Bytes(raw.begin(), raw.end() - 40))}}),
       "Not enough image data"},
      {"interlaced 16-bit, unknown filter type",
       WithImageData(interlaced, {{"IDAT", Deflated(bad_filter)}}), "bad adaptive filter value"},
      {"interlaced 16-bit, damaged image data stream",
       WithImageData(interlaced, {{"IDAT", garbled}}), "IDAT: invalid block type"},
      {"signature only", Bytes(good.begin(), good.begin() + 8), "read beyond end of data"},
      {"cut in the pixel data", Bytes(good.begin(), good.begin() + good.size() - 30),
       "Premature end of PNG file"},
      // A text chunk claiming 1.8 GB in a file of 200 bytes.
      {"chunk longer than the file", long_chunk, "Premature end of PNG file"},
      {"damaged header checksum", bad_crc, "IHDR: CRC error"},
      {"above the pixel limit", huge,
       "Picture too large: 20000 x 20000 pixels (limit 256 megapixels)"},
      {"side above 65500", wide, "Maximum supported image dimension is 65500 pixels"},
      {"invalid bit depth", bad_depth, "Invalid IHDR data"},
      {"not a PNG", test::MakeBmp24(2, 2, [](int, int) { return 0u; }), "Not a PNG file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectRefused(Open(ImageFileType::Png, c.bytes), c.message);
  }
}

TEST(PngReader, HandsOverTheIccpProfile) {
  // The same values as Colour gives, so each case can check the picture as well as the profile.
  const Bytes plain = MakePng({}, [](int x, int y, int s) {
    return s == 0 ? R(x, y) : s == 1 ? G(x, y) : B(x, y);
  });
  const Bytes profile = test::IccProfile(100000);
  const Bytes data = test::IccpChunkData(profile);
  auto with = [&](const Bytes& chunk_data) {
    return test::WithChunkAfterHeader(plain, "iCCP", chunk_data);
  };
  Bytes bad_crc = with(data);
  // The chunk starts at byte 33, its data 8 bytes later, and after the data comes the checksum,
  // whose first byte is changed here.
  bad_crc[33 + 8 + data.size()] ^= 0x01;
  Bytes method_1 = data;
  // The data starts with a 12-character keyword and a zero byte, so byte 13 is the compression
  // method. PNG defines 0 alone.
  method_1[13] = 1;
  Bytes no_keyword = data;
  // Takes the keyword away but leaves its closing zero, so that the name is empty.
  no_keyword.erase(no_keyword.begin(), no_keyword.begin() + 12);
  Bytes not_zlib = data;
  // The zlib stream begins at byte 14, so this spoils its header and its first data.
  std::fill(not_zlib.begin() + 14, not_zlib.begin() + 30, 0xA5);
  struct Case {
    const char* name;
    Bytes bytes;
    Bytes expected;
  } cases[] = {
      {"none", plain, {}},
      {"stored", with(data), profile},
      {"small", with(test::IccpChunkData(test::RgbProfile())), test::RgbProfile()},
      // The bytes come whole, but nothing could use them.
      {"a header without tags", with(test::IccpChunkData(test::TaglessProfile(132))), {}},
      // Damaged: the picture opens without a profile.
      {"checksum damaged", bad_crc, {}},
      {"stream cut short", with(Bytes(data.begin(), data.end() - 20)), {}},
      {"unknown compression method", with(method_1), {}},
      {"no keyword", with(no_keyword), {}},
      {"not a zlib stream", with(not_zlib), {}},
      {"above 16 MB inflated", with(test::IccpChunkData(test::IccProfile((16 << 20) + 1))), {}},
  };
  // A profile that cannot be used must cost nothing but itself: ExpectPixels demands the right
  // pixels and no message at all, and the profile must then be empty. The largest case inflates to
  // one byte more than 16 MB.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Opened got = Open(ImageFileType::Png, c.bytes);
    ExpectPixels(got, 9, 7, Colour);
    EXPECT_EQ(got.icc_profile, c.expected);
  }
}

// ---- WebP, written with libwebp's encoder -------------------------------------

Bytes EncodeWebp(int width, int height, const std::vector<std::uint8_t>& rgba, bool lossless) {
  // The encoder allocates the output, so it goes back through WebPFree once it is copied. On
  // failure size is 0 and the result is empty, which the expectation reports.
  std::uint8_t* out = nullptr;
  const std::size_t size = lossless
                               ? WebPEncodeLosslessRGBA(rgba.data(), width, height, width * 4, &out)
                               : WebPEncodeRGBA(rgba.data(), width, height, width * 4, 100, &out);
  Bytes bytes(out, out + size);
  WebPFree(out);
  EXPECT_GT(size, 0u);
  return bytes;
}

std::vector<std::uint8_t> Rgba(int width, int height,
                               const std::function<std::array<int, 4>(int, int)>& pixel) {
  // Four bytes per pixel, row after row without padding, which is the stride of width * 4 that
  // EncodeWebp passes on.
  std::vector<std::uint8_t> rgba;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (int v : pixel(x, y)) rgba.push_back(static_cast<std::uint8_t>(v));
    }
  }
  return rgba;
}

TEST(WebpReader, ReadsStillPictures) {
  auto solid = [](int x, int y) { return std::array<int, 4>{R(x, y), G(x, y), B(x, y), 255}; };
  auto alpha = [](int x, int y) {
    return std::array<int, 4>{R(x, y), G(x, y), B(x, y), (x * 29 + y * 3) & 0xFF};
  };
  // Repeats the alpha formula of the lambda above, so the two must stay alike. OverWhite gives the
  // expected value for each channel.
  auto alpha_over_white = [](int x, int y) {
    const int a = (x * 29 + y * 3) & 0xFF;
    return Rgb{OverWhite(R(x, y), a), OverWhite(G(x, y), a), OverWhite(B(x, y), a)};
  };
  // Flat 16 x 16 blocks, which lossy coding at quality 100 keeps close.
  auto blocks = [](int x, int y) {
    // The integer division finds the block's corner: x = 17 gives 16, so columns 16 to 31 share
    // one colour.
    return std::array<int, 4>{R(x / 16 * 16, y / 16 * 16), G(x / 16 * 16, y / 16 * 16),
                              B(x / 16 * 16, y / 16 * 16), 255};
  };
  auto block_colour = [](int x, int y) { return Colour(x / 16 * 16, y / 16 * 16); };
  // Subsampled chroma blurs the block borders: only the inner 8 x 8 of each block counts.
  auto block_inside = [&](int x, int y) {
    const bool inner = x % 16 >= 4 && x % 16 < 12 && y % 16 >= 4 && y % 16 < 12;
    // Rgb{} makes ExpectPixels skip the pixel, which works because the lossy case has a tolerance
    // above 0. Columns and rows 4 to 11 of each block are compared.
    return inner ? block_colour(x, y) : Rgb{};
  };
  struct Case {
    const char* name;
    int width, height;
    std::function<std::array<int, 4>(int, int)> pixel;
    bool lossless;
    PixelFn expected;
    int tolerance = 0;
  } cases[] = {
      {"lossless", 9, 7, solid, true, Colour},
      {"lossless with alpha", 9, 7, alpha, true, alpha_over_white},
      {"lossy", 48, 32, blocks, false, block_inside, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes webp = EncodeWebp(c.width, c.height, Rgba(c.width, c.height, c.pixel), c.lossless);
    ExpectPixels(Open(ImageFileType::Webp, webp), c.width, c.height, c.expected, c.tolerance);
    ExpectPixels(Open(ImageFileType::AutoDetect, webp), c.width, c.height, c.expected, c.tolerance);
  }
}

// Appends the low n bytes of v, least significant first. WebP needs both 3 and 4 bytes: a width of
// 9, stored as 8 in 3 bytes, becomes 8, 0, 0.
void AppendLe(Bytes& bytes, std::uint32_t v, int n) {
  for (int i = 0; i < n; ++i) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// A simple WebP file rewritten in the extended form with an ICCP chunk.
Bytes WithIccpChunk(const Bytes& simple, int width, int height, const Bytes& profile) {
  // The body starts at the WEBP mark because the RIFF size counts from there. The order is fixed
  // by the format: the VP8X header, then the profile, then the image data.
  Bytes body = {'W', 'E', 'B', 'P', 'V', 'P', '8', 'X'};
  // The VP8X payload is 10 bytes: one of flags, three reserved and three for each side, stored
  // less one.
  AppendLe(body, 10, 4);
  body.push_back(0x20);  // the ICC flag
  AppendLe(body, 0, 3);
  AppendLe(body, static_cast<std::uint32_t>(width - 1), 3);
  AppendLe(body, static_cast<std::uint32_t>(height - 1), 3);
  body.insert(body.end(), {'I', 'C', 'C', 'P'});
  AppendLe(body, static_cast<std::uint32_t>(profile.size()), 4);
  body.insert(body.end(), profile.begin(), profile.end());
  // RIFF chunks start at even offsets, so an odd profile gets a zero byte that its length does not
  // count.
  if (profile.size() % 2) body.push_back(0);
  // Drops the first 12 bytes of the simple file (RIFF, size and WEBP), which the new file has
  // already, and keeps its image chunk as it is.
  body.insert(body.end(), simple.begin() + 12, simple.end());
  Bytes file = {'R', 'I', 'F', 'F'};
  AppendLe(file, static_cast<std::uint32_t>(body.size()), 4);
  file.insert(file.end(), body.begin(), body.end());
  return file;
}

TEST(WebpReader, HandsOverTheIccpProfile) {
  auto solid = [](int x, int y) { return std::array<int, 4>{R(x, y), G(x, y), B(x, y), 255}; };
  const Bytes simple = EncodeWebp(9, 7, Rgba(9, 7, solid), true);
  // One even and one odd length, so that the padding byte is tried: it must neither join the
  // 3001-byte profile nor shift the image chunk after it.
  for (const Bytes& profile : {test::IccProfile(3000), test::IccProfile(3001)}) {
    SCOPED_TRACE(profile.size());
    const Opened got = Open(ImageFileType::Webp, WithIccpChunk(simple, 9, 7, profile));
    ExpectPixels(got, 9, 7, Colour);
    EXPECT_EQ(got.icc_profile, profile);
  }
  EXPECT_TRUE(Open(ImageFileType::Webp, simple).icc_profile.empty());
}

TEST(WebpReader, RefusesBrokenFiles) {
  const Bytes good = EncodeWebp(9, 7,
                                Rgba(9, 7,
                                     [](int x, int y) {
                                       return std::array<int, 4>{R(x, y), G(x, y), B(x, y), 255};
                                     }),
                                true);
  // A lossless header: 0x2F, then width - 1 and height - 1 in 14 bits each.
  Bytes huge = good;
  // Byte 20 follows the 12-byte RIFF header and the 8-byte chunk header. The assertion makes sure
  // that the encoder wrote the layout which the next lines patch.
  ASSERT_EQ(huge[20], 0x2F);
  // 16383 is the largest 14-bit value and stands for a side of 16384. The height lies above the
  // width's 14 bits, and the four bits left over become 0. That makes about 268 million pixels
  // against the limit of 100 million given in the case.
  const std::uint32_t sides = (16383u) | (16383u << 14);
  for (int i = 0; i < 4; ++i) huge[21 + i] = static_cast<std::uint8_t>(sides >> (8 * i));
  struct Case {
    const char* name;
    Bytes bytes;
    std::string message;
    std::int64_t max_megapixels = 256;
  } cases[] = {
      {"empty", {}, "Premature end of WebP file"},
      {"cut in the pixel data", Bytes(good.begin(), good.begin() + good.size() / 2),
       "Premature end of WebP file"},
      {"above the pixel limit", huge,
       "Picture too large: 16384 x 16384 pixels (limit 100 megapixels)", 100},
      {"not a WebP", Bytes(40, 0x41), "Not a WebP file, or its data is damaged"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectRefused(Open(ImageFileType::Webp, c.bytes, c.max_megapixels), c.message);
  }
}

// ---- HEIF and AVIF, written with libheif's encoders ----------------------------

struct HeifWriter {
  // heif_context_write passes its last argument on as user, here the output vector. Appending
  // keeps the bytes in order even if they come in several pieces.
  static heif_error Write(heif_context*, const void* data, size_t size, void* user) {
    auto* out = static_cast<Bytes*>(user);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
    return heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"};
  }
};

// An empty result when the codec cannot encode here.
Bytes EncodeHeif(heif_compression_format format, int width, int height, bool alpha,
                 const std::function<std::array<int, 4>(int, int)>& pixel,
                 const Bytes& profile = {}) {
  Bytes out;
  heif_context* context = heif_context_alloc();
  heif_encoder* encoder = nullptr;
  heif_image* image = nullptr;
  // Ends early with an empty result when no encoder for the format is installed; the context is
  // all there is to free by then.
  if (heif_context_get_encoder_for_format(context, format, &encoder).code != heif_error_Ok) {
    heif_context_free(context);
    return out;
  }
  heif_encoder_set_lossy_quality(encoder, 95);
  // The AV1 encoder here takes only 4:2:2 from RGB input.
  if (format == heif_compression_AV1) heif_encoder_set_parameter_string(encoder, "chroma", "422");
  heif_image_create(width, height, heif_colorspace_RGB,
                    alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, &image);
  heif_image_add_plane(image, heif_channel_interleaved, width, height, 8);
  // libheif may make a row longer than its pixels, so rows are found by the stride and not by
  // width * channels.
  int stride = 0;
  std::uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
  const int channels = alpha ? 4 : 3;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::array<int, 4> p = pixel(x, y);
      for (int c = 0; c < channels; ++c) plane[y * stride + x * channels + c] = std::uint8_t(p[c]);
    }
  }
  if (!profile.empty()) {
    // The type "prof" marks the bytes as an ICC profile in the file.
    heif_image_set_raw_color_profile(image, "prof", profile.data(), profile.size());
  }
  heif_writer writer{1, HeifWriter::Write};
  // If encoding fails nothing is written, so the result stays empty, just as when there is no
  // encoder. Tests that need a file therefore assert that it is not empty.
  if (heif_context_encode_image(context, image, encoder, nullptr, nullptr).code == heif_error_Ok) {
    heif_context_write(context, &writer, &out);
  }
  heif_image_release(image);
  heif_encoder_release(encoder);
  heif_context_free(context);
  return out;
}

TEST(HeifReader, ReadsHeicAndAvif) {
  // Flat 16 x 16 blocks, which lossy coding at quality 95 keeps close.
  auto blocks = [](int x, int y) {
    // 64 x 48 pixels make 4 x 3 blocks, opaque and clear in turn like a chess board. The fourth
    // value is ignored when EncodeHeif writes RGB, so one function serves all the cases.
    const int bx = x / 16 * 16, by = y / 16 * 16;
    return std::array<int, 4>{R(bx, by), G(bx, by), B(bx, by), (x / 16 + y / 16) % 2 ? 255 : 0};
  };
  auto opaque_colour = [](int x, int y) { return Colour(x / 16 * 16, y / 16 * 16); };
  auto over_white = [&](int x, int y) {
    return (x / 16 + y / 16) % 2 ? opaque_colour(x, y) : Grey(255);
  };
  struct Case {
    const char* name;
    heif_compression_format format;
    bool alpha;
    PixelFn expected;
  } cases[] = {
      {"HEIC", heif_compression_HEVC, false, opaque_colour},
      {"HEIC with alpha", heif_compression_HEVC, true, over_white},
      {"AVIF", heif_compression_AV1, false, opaque_colour},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes file = EncodeHeif(c.format, 64, 48, c.alpha, blocks);
    ASSERT_FALSE(file.empty());
    ExpectPixels(Open(ImageFileType::Heif, file), 64, 48, c.expected, 12);
    ExpectPixels(Open(ImageFileType::AutoDetect, file), 64, 48, c.expected, 12);
  }
}

TEST(HeifReader, HandsOverTheIccProfile) {
  auto flat = [](int, int) { return std::array<int, 4>{10, 20, 30, 255}; };
  const Bytes profile = test::IccProfile(3000);
  for (const auto format : {heif_compression_HEVC, heif_compression_AV1}) {
    SCOPED_TRACE(format);
    const Opened with = Open(ImageFileType::Heif, EncodeHeif(format, 16, 16, false, flat, profile));
    // Checked first so that a picture that fails to open shows its reason, and not just a missing
    // profile.
    ASSERT_TRUE(with.opened) << with.failure_text;
    EXPECT_EQ(with.icc_profile, profile);
    const Opened without = Open(ImageFileType::Heif, EncodeHeif(format, 16, 16, false, flat));
    ASSERT_TRUE(without.opened) << without.failure_text;
    EXPECT_TRUE(without.icc_profile.empty());
  }
}

TEST(HeifReader, RefusesBrokenFiles) {
  const Bytes good = EncodeHeif(heif_compression_HEVC, 64, 48, false, [](int, int) {
    return std::array<int, 4>{10, 20, 30, 255};
  });
  ASSERT_FALSE(good.empty());
  // The refusals may come in libheif's own words, so the test asks for some text and the right
  // caption and does not use ExpectRefused, which compares the whole text.
  struct Case {
    const char* name;
    Bytes bytes;
    std::int64_t max_megapixels = 256;
  } cases[] = {
      {"empty", {}},
      {"cut in half", Bytes(good.begin(), good.begin() + good.size() / 2)},
      {"ftyp box only", Bytes(good.begin(), good.begin() + 24)},
      // The picture is 3072 pixels; libheif's own bound refuses it before decoding.
      {"above the pixel limit", good, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Opened got = Open(ImageFileType::Heif, c.bytes, c.max_megapixels);
    EXPECT_FALSE(got.opened);
    EXPECT_TRUE(got.messages.empty());
    EXPECT_FALSE(got.failure_text.empty());
    EXPECT_EQ(got.failure_caption, "Error Opening File - /pictures/in");
  }
}

// The ftyp box of a file libheif wrote (major brand, minor version, compatible
// brands), with each brand replaced.
Bytes WithBrands(Bytes file, const std::string& major, const std::string& compatible) {
  // The box length is a 32-bit number with its highest byte first; its lower two bytes are enough
  // for a box this short.
  const std::size_t box = std::size_t{file[2]} << 8 | file[3];
  // The major brand is at 8 and the minor version at 12, so the first step is 8 bytes and the
  // later ones 4. A box of 28 bytes gives 8, 16, 20 and 24. Brands must have four characters, and
  // an empty one leaves the bytes as they were.
  for (std::size_t at = 8; at + 4 <= box; at += at == 8 ? 8 : 4) {
    const std::string& brand = at == 8 ? major : compatible;
    if (brand.empty()) continue;
    std::copy(brand.begin(), brand.end(), file.begin() + static_cast<std::ptrdiff_t>(at));
  }
  return file;
}

// Files of the brands of HEIF coded with other codecs, or of newer HEIF brands, go to
// the HEIF reader: decoded when they hold what libheif decodes, else refused in
// libheif's words, never taken for Targa files.
TEST(HeifReader, EveryHeifBrandIsDetected) {
  auto flat = [](int, int) { return std::array<int, 4>{10, 200, 30, 255}; };
  const Bytes good = EncodeHeif(heif_compression_HEVC, 16, 16, false, flat);
  ASSERT_FALSE(good.empty());
  ASSERT_EQ(std::string(good.begin() + 4, good.begin() + 8), "ftyp");
  for (const std::string brand : {"mif3", "avci", "jpeg", "j2ki", "vvic"}) {
    SCOPED_TRACE(brand);
    // The major brand only: the compatible brands still say what libheif reads.
    ExpectPixels(Open(ImageFileType::AutoDetect, WithBrands(good, brand, "")), 16, 16,
                 [](int, int) { return Rgb{10, 200, 30}; }, 12);
    // Every brand: whatever libheif makes of it is the HEIF reader's answer.
    const Bytes only = WithBrands(good, brand, brand);
    // Whether such a file opens is up to libheif, so the test does not state it: reading as HEIF
    // by name sets the answer, and detection has to give the same one.
    const Opened as_heif = Open(ImageFileType::Heif, only);
    const Opened detected = Open(ImageFileType::AutoDetect, only);
    EXPECT_EQ(detected.opened, as_heif.opened);
    EXPECT_EQ(detected.failure_text, as_heif.failure_text);
    // The file begins with a zero byte, which alone would make it a Targa file, so this shows that
    // the brand was looked at first.
    EXPECT_NE(detected.failure_text, "Invalid or unsupported Targa file");
  }
}

// A picture of no pixels is refused as a HEIF picture, not in the JPEG encoder's words.
TEST(HeifReader, RefusesAnEmptyPicture) {
  auto flat = [](int, int) { return std::array<int, 4>{10, 200, 30, 255}; };
  Bytes file = EncodeHeif(heif_compression_HEVC, 16, 16, false, flat);
  ASSERT_FALSE(file.empty());
  // Every image spatial extents property (version and flags, then width and height)
  // says 0 x 0.
  const std::string ispe = "ispe";
  int found = 0;
  // Searches the whole file, since it may hold more than one such property. The name takes 4
  // bytes, version and flags another 4, so width and height are at at + 8 to at + 15.
  for (auto at = file.begin();
       (at = std::search(at, file.end(), ispe.begin(), ispe.end())) != file.end(); ++at, ++found) {
    ASSERT_LE(at + 16, file.end());
    std::fill(at + 8, at + 16, 0);
  }
  // Had nothing been found, the file would still be a good picture and the test would not try what
  // it is meant to.
  ASSERT_GT(found, 0);
  ExpectRefused(Open(ImageFileType::Heif, file), "HEIF image has no pixels");
}

// ---- PNM, by bytes --------------------------------------------------------------

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

TEST(PnmReader, ReadsBinaryAndPlainForms) {
  // The header strings end in the single white space that separates them from the data, so the
  // first data byte is the first sample even if it looks like white space: the 10 in the P5 case
  // is a line feed.
  auto binary = [](const std::string& header, const Bytes& data) {
    Bytes b = Text(header);
    b.insert(b.end(), data.begin(), data.end());
    return b;
  };
  Bytes rgb;
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x)
      rgb.insert(rgb.end(), {std::uint8_t(R(x, y)), std::uint8_t(G(x, y)), std::uint8_t(B(x, y))});
  // The high byte is R and the low one 0x80. For R = 37 the sample is 9600, and (9600 * 255 +
  // 32767) / 65535 gives 37.
  Bytes wide;
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) wide.insert(wide.end(), {std::uint8_t(R(x, y)), 0x80});
  // Every file is read by name and by detection. The last case has a second picture after the
  // single sample 77; just the first may show, and what follows it is no error.
  struct Case {
    const char* name;
    Bytes bytes;
    int width, height;
    PixelFn expected;
  } cases[] = {
      {"P6", binary("P6\n3 2\n255\n", rgb), 3, 2, Colour},
      {"P6 with comments", binary("P6 # made here\n3\t2 #\n# more\n255\r", rgb), 3, 2, Colour},
      {"P5", binary("P5 3 2 255 ", {0, 10, 20, 30, 40, 255}), 3, 2,
       [](int x, int y) {
         return Grey(std::array{0, 10, 20, 30, 40, 255}[y * 3 + x]);
       }},
      // Two bytes per sample, most significant first: (v * 255 + 32767) / 65535.
      {"P5 16-bit", binary("P5 3 2 65535\n", wide), 3, 2,
       [](int x, int y) { return Grey((((R(x, y) << 8) | 0x80) * 255 + 32767) / 65535); }},
      {"P4, 1 is black, rows padded to a byte",
       binary("P4\n10 2\n", {0b10110000, 0b01000000, 0b01111111, 0b11000000}), 10, 2,
       [](int x, int y) {
         // The bits as they stand in the data: ten for each row, so the last 6 of every 16 are
         // padding and do not appear here.
         const int row[2][10] = {{1, 0, 1, 1, 0, 0, 0, 0, 0, 1}, {0, 1, 1, 1, 1, 1, 1, 1, 1, 1}};
         return Grey(row[y][x] ? 0 : 255);
       }},
      {"P3", Text("P3\n2 1\n255\n255 0 0  0 128 255\n"), 2, 1,
       [](int x, int) {
         return x == 0 ? Rgb{255, 0, 0} : Rgb{0, 128, 255};
       }},
      {"P2 with maximum 15", Text("P2\n3 1\n15\n0 7 15\n"), 3, 1,
       [](int x, int) {
         // Scaled from 15 to 255: 7 * 255 / 15 = 119.
         return Grey(std::array{0, 119, 255}[x]);
       }},
      {"P1 without separators", Text("P1\n3 2\n101\n0 1\n0"), 3, 2,
       [](int x, int y) {
         // The digits 1, 0, 1 and 0, 1, 0 make two rows, so black lies at (0, 0), (2, 0) and (1,
         // 1).
         return Grey((x + y) % 2 == 0 && y == 0 ? 0 : (y == 1 && x == 1 ? 0 : 255));
       }},
      {"first of two pictures",
       binary("P5 1 1 255\n", {77, 'P', '5', ' ', '1', ' ', '1', ' ', '2', '5', '5', '\n', 9}), 1,
       1, [](int, int) { return Grey(77); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectPixels(Open(ImageFileType::Pnm, c.bytes), c.width, c.height, c.expected);
    ExpectPixels(Open(ImageFileType::AutoDetect, c.bytes), c.width, c.height, c.expected);
  }
}

TEST(PnmReader, RefusesBrokenFiles) {
  // The counts fall just short or just over: P3 with 2 x 2 pixels needs 12 samples and has 11, P6
  // with 3 x 2 needs 18 bytes and has 10, and 16 (0x10) exceeds a maximum of 15. The absurd side
  // does not fit in 64 bits and must still be refused as too long, not wrap to a small number.
  struct Case {
    const char* name;
    Bytes bytes;
    std::string message;
  } cases[] = {
      {"empty", {}, "Not a PNM file, or its header is damaged"},
      {"other kind", Text("P7\n3 2\n255\n"), "Not a PNM file, or its header is damaged"},
      {"header cut", Text("P6\n3 2"), "Not a PNM file, or its header is damaged"},
      {"maximum zero", Text("P5 1 1 0\n\x01"), "Not a PNM file, or its header is damaged"},
      {"maximum above 65535", Text("P5 1 1 65536\n\x01\x01"),
       "Not a PNM file, or its header is damaged"},
      {"no pixels", Text("P5 0 1 255\n"), "PNM image has no pixels"},
      {"binary rows cut", Text("P6 3 2 255\n0123456789"), "Premature end of PNM file"},
      {"plain samples cut", Text("P3 2 2 255\n1 2 3 4 5 6 7 8 9 10 11      "),
       "Premature end of PNM file"},
      {"plain sample above the maximum", Text("P2 2 1 15\n3 16\n"),
       "PNM sample value out of range"},
      {"binary sample above the maximum", Text("P5 2 1 15\n\x03\x10"),
       "PNM sample value out of range"},
      {"plain sample not a number", Text("P2 2 2 255\n1 x 3 4 5 6 7\n"),
       "PNM sample value out of range"},
      {"above the pixel limit", Text("P5 20000 20000 255\n"),
       "Picture too large: 20000 x 20000 pixels (limit 256 megapixels)"},
      {"side above 65500", Text("P5 70000 1 255\n"),
       "Maximum supported image dimension is 65500 pixels"},
      {"absurd side", Text("P5 99999999999999999999 1 255\n"),
       "Maximum supported image dimension is 65500 pixels"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectRefused(Open(ImageFileType::Pnm, c.bytes), c.message);
  }
}

}  // namespace
}  // namespace zentrik
