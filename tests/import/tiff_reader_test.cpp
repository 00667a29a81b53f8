// The TIFF reader through ReadPicture and on its own: files written here with
// libtiff (or byte by byte where a header has to lie), loaded and read under their
// names as the window's Open does.
#include <gtest/gtest.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "byte_builder.h"
#include "icc_fixtures.h"
#include "import/import_context.h"
#include "import/import_picture.h"
#include "import/picture_reader.h"
#include "import/rgb_picture.h"
#include "reader_run.h"
#include "temp_folder.h"

namespace zentrik {
namespace {

namespace fs = std::filesystem;
using test::TempFolder;
using Rgb = std::array<std::uint8_t, 3>;


// A missing file gives an empty vector rather than a failure, so a wrong path shows up later as an
// unreadable header.
std::vector<std::uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Opening truncates, so a shorter file replaces a longer one entirely, and the stream is closed on
// return, before the reader or libtiff opens the path.
void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// How a test file stores its picture. Samples are given in storage order: row 0 is
// the first row in the file, whatever the orientation says.
struct TiffLayout {
  // The cases fill this struct with designated initialisers, which C++ accepts in declaration
  // order alone; moving a field breaks them. The default 7 x 5 is also what several tests expect
  // as literal numbers.
  std::uint32_t width = 7;
  std::uint32_t height = 5;
  // Counts alpha as well: RGB with alpha has 4 samples, gray with alpha 2.
  std::uint16_t samples = 3;
  // PackPlane stores 8, 16 and 32 bits as whole bytes and packs fewer bits into shared ones.
  std::uint16_t bits = 8;
  std::uint16_t photometric = PHOTOMETRIC_RGB;
  std::uint16_t compression = COMPRESSION_NONE;
  std::uint16_t orientation = ORIENTATION_TOPLEFT;
  std::uint16_t planar = PLANARCONFIG_CONTIG;
  std::uint32_t rows_per_strip = 0;  // 0: the whole picture in one strip
  std::uint32_t tile = 0;            // side of square tiles; 0: strips
  bool alpha = false;                // the last sample is alpha, of this kind:
  std::uint16_t alpha_kind = EXTRASAMPLE_ASSOCALPHA;
  bool big_endian = false;
  std::uint16_t predictor = 1;       // LZW and Deflate: 2 is horizontal differencing
  std::vector<std::uint8_t> icc_profile = {};
};

using SampleFn = std::function<std::uint32_t(int x, int y, int sample)>;

// One plane's rows (all samples when contiguous), packed as the file stores them.
std::vector<std::uint8_t> PackPlane(const TiffLayout& l, const SampleFn& sample, int plane) {
  // In separate planes a row holds one sample per pixel, and plane says which one.
  const int per_pixel = l.planar == PLANARCONFIG_CONTIG ? l.samples : 1;
  // Each row starts on a byte, so its bits are rounded up: 11 bilevel pixels take (11 + 7) / 8 = 2
  // bytes, and 7 pixels of 4 bits take (28 + 7) / 8 = 4.
  const std::size_t row_bytes = (std::size_t{l.width} * per_pixel * l.bits + 7) / 8;
  std::vector<std::uint8_t> rows(row_bytes * l.height, 0);
  for (std::uint32_t y = 0; y < l.height; ++y) {
    std::uint8_t* row = rows.data() + y * row_bytes;
    std::size_t bit = 0;
    for (std::uint32_t x = 0; x < l.width; ++x) {
      for (int s = 0; s < per_pixel; ++s, bit += l.bits) {
        // With one sample per pixel the plane number is the sample number; for a contiguous gray
        // picture that is plane 0, so both layouts come out right.
        const std::uint32_t v = sample(x, y, per_pixel == 1 ? plane : s);
        if (l.bits == 16) {
          // libtiff swaps on write for a big-endian file.
          const std::uint16_t value = static_cast<std::uint16_t>(v);
          std::memcpy(row + bit / 8, &value, 2);
        } else if (l.bits == 32) {
          std::memcpy(row + bit / 8, &v, 4);
        } else if (l.bits == 8) {
          row[bit / 8] = static_cast<std::uint8_t>(v);
        } else {
          // Fills each byte from its high bits down. With 4 bits the first pixel shifts by 4 and
          // the second by 0; with 1 bit the first shifts by 7. The value has to fit its bits, and
          // the row has to start zeroed, since the bits are merged with OR.
          row[bit / 8] |= static_cast<std::uint8_t>(v << (8 - l.bits - bit % 8));
        }
      }
    }
  }
  return rows;
}

// Entries are 16 bits wide, as a TIFF colour map stores them. libtiff takes 1 << bits entries from
// each vector, so none may be shorter than that.
struct Palette {
  std::vector<std::uint16_t> red, green, blue;
};

// Sets the tags of one image and then writes its samples. The directory itself is written
// afterwards, by WriteTiff's TIFFWriteDirectory or TIFFClose. A failed ASSERT leaves this function
// but not its caller.
void AddDirectory(TIFF* tiff, const TiffLayout& l, const SampleFn& sample, const Palette* palette) {
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, l.width);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, l.height);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, l.samples);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, l.bits);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, l.photometric);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, l.compression);
  TIFFSetField(tiff, TIFFTAG_ORIENTATION, l.orientation);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, l.planar);
  if (l.bits == 32) TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT);
  // Predictor and JPEG quality are tags of the codec, which libtiff knows only once the
  // compression is set, so these lines have to stay below that one.
  if (l.predictor != 1) TIFFSetField(tiff, TIFFTAG_PREDICTOR, l.predictor);
  // Together with flat 8 x 8 blocks, the highest quality keeps the decoded colours within the
  // small tolerance of the JPEG cases.
  if (l.compression == COMPRESSION_JPEG) TIFFSetField(tiff, TIFFTAG_JPEGQUALITY, 100);
  if (!l.icc_profile.empty()) {
    // The count travels through variable arguments, where nothing converts it: libtiff takes 32
    // bits, so the size has to be cast.
    TIFFSetField(tiff, TIFFTAG_ICCPROFILE, static_cast<std::uint32_t>(l.icc_profile.size()),
                 l.icc_profile.data());
  }
  if (l.alpha) {
    // One extra sample is declared, the last of l.samples; without the tag the reader could not
    // tell which kind of alpha it is.
    const std::uint16_t extra[] = {l.alpha_kind};
    TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra);
  }
  if (palette) {
    TIFFSetField(tiff, TIFFTAG_COLORMAP, palette->red.data(), palette->green.data(),
                 palette->blue.data());
  }
  // Contiguous samples are written as a single plane, separate ones as one plane per sample.
  const int planes = l.planar == PLANARCONFIG_CONTIG ? 1 : l.samples;
  if (l.tile) {
    // TIFF wants tile sides in multiples of 16, and the layouts here use 16.
    TIFFSetField(tiff, TIFFTAG_TILEWIDTH, l.tile);
    TIFFSetField(tiff, TIFFTAG_TILELENGTH, l.tile);
  } else {
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, l.rows_per_strip ? l.rows_per_strip : l.height);
  }
  for (int plane = 0; plane < planes; ++plane) {
    // Packed anew for each plane, so it does not matter if libtiff swaps or differences the
    // samples in the buffer it is given.
    std::vector<std::uint8_t> rows = PackPlane(l, sample, plane);
    const std::size_t row_bytes = rows.size() / l.height;
    if (!l.tile) {
      for (std::uint32_t y = 0; y < l.height; ++y) {
        ASSERT_EQ(TIFFWriteScanline(tiff, rows.data() + y * row_bytes, y, plane), 1);
      }
      continue;
    }
    // Tiles are copied by whole bytes per pixel, so a tiled layout needs at least 8 bits per
    // sample: an RGB row of 20 pixels gives 60 / 20 = 3, while bilevel pixels would give 0.
    const std::size_t pixel_bytes = row_bytes / l.width;
    // The buffer has the size of a full tile even at the picture's edge, because libtiff stores
    // edge tiles whole: 16 x 16 x 3 = 768 bytes for RGB.
    std::vector<std::uint8_t> tile(std::size_t{l.tile} * l.tile * pixel_bytes);
    for (std::uint32_t ty = 0; ty < l.height; ty += l.tile) {
      for (std::uint32_t tx = 0; tx < l.width; tx += l.tile) {
        // Edge tiles are filled in part, and without clearing they would carry pixels of the tile
        // before.
        std::fill(tile.begin(), tile.end(), 0);
        for (std::uint32_t y = ty; y < std::min(ty + l.tile, l.height); ++y) {
          // The last column of tiles may be narrower than a tile: in a picture 20 wide, the tile
          // at 16 takes min(16, 20 - 16) = 4 pixels per row.
          const std::uint32_t n = std::min(l.tile, l.width - tx);
          std::memcpy(tile.data() + (y - ty) * l.tile * pixel_bytes,
                      rows.data() + y * row_bytes + tx * pixel_bytes, n * pixel_bytes);
        }
        // libtiff returns the bytes written, or -1 on failure.
        ASSERT_GE(TIFFWriteTile(tiff, tile.data(), tx, ty, 0, plane), 0);
      }
    }
  }
}

// Turns an error of libtiff while writing into a test failure, so a badly made input is not
// mistaken for a fault of the reader. Returning 1 says the message is handled and keeps it from
// libtiff's global handler.
int WriterError(TIFF*, void*, const char* module, const char* format, va_list args) {
  char text[512];
  std::vsnprintf(text, sizeof text, format, args);
  ADD_FAILURE() << "writing the test file: " << (module ? module : "") << ": " << text;
  return 1;
}
// The writer's warnings (the legacy Deflate code, say) are expected.
int WriterWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// Writes a complete file, replacing what lay at the path. A second layout adds a second image,
// filled by the same sample function and without a palette.
void WriteTiff(const std::string& path, const TiffLayout& l, const SampleFn& sample,
               const Palette* palette = nullptr, const TiffLayout* second = nullptr) {
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  // The handlers belong to this one open file, so the messages of a reader under test do not reach
  // them.
  TIFFOpenOptionsSetErrorHandlerExtR(options, WriterError, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options, WriterWarning, nullptr);
  // In the mode, "b" stands for big-endian and "l" for little-endian; it is not the binary flag of
  // fopen.
  TIFF* tiff = TIFFOpenExt(path.c_str(), l.big_endian ? "wb" : "wl", options);
  // libtiff has taken what it needs from the options by now, so they can be freed whether or not
  // the open succeeded.
  TIFFOpenOptionsFree(options);
  ASSERT_NE(tiff, nullptr);
  AddDirectory(tiff, l, sample, palette);
  if (second) {
    // Ends the first image and starts an empty directory, so the second layout has to set its tags
    // from scratch.
    ASSERT_EQ(TIFFWriteDirectory(tiff), 1);
    AddDirectory(tiff, *second, sample, nullptr);
  }
  // Closing writes the last directory, which therefore lies after the rows; the test that cuts a
  // file after its rows depends on this order.
  TIFFClose(tiff);
}

// A classic little-endian TIFF whose directory may say anything: header, one
// directory at offset 8, the entries' arrays of LONGs, then the data. An entry
// value of kDataOffset is replaced by the offset of the data.
struct IfdEntry {
  // The value is written as 32 little-endian bits, which puts a SHORT in the first half of the
  // field, where TIFF expects it. With an array, type, count and value are ignored: the entry is
  // written as LONG with the array's length.
  std::uint16_t tag, type;
  std::uint32_t count, value;
  std::vector<std::uint32_t> array = {};  // written out of line, type LONG, when not empty
};
// Replaced wherever it stands as a value or in an array, whatever the tag, so an entry cannot
// carry 0xFFFFFFFF itself.
constexpr std::uint32_t kDataOffset = 0xFFFFFFFF;
constexpr std::uint16_t kShort = 3;
constexpr std::uint16_t kLong = 4;

std::vector<std::uint8_t> HandTiff(std::vector<IfdEntry> entries,
                                   const std::vector<std::uint8_t>& data) {
  // TIFF wants a directory's entries in ascending tag order. Sorting comes first because the array
  // offsets below are matched to the entries by position.
  std::sort(entries.begin(), entries.end(),
            [](const IfdEntry& a, const IfdEntry& b) { return a.tag < b.tag; });
  // The first byte after the directory: header (8), entry count (2), 12 per entry and the offset
  // of the next directory (4). The nine entries of HandGray give 8 + 2 + 108 + 4 = 122.
  std::uint32_t next = 8 + 2 + 12 * static_cast<std::uint32_t>(entries.size()) + 4;
  std::vector<std::uint32_t> array_offsets;
  // An entry without an array records an offset too but adds nothing to it, which keeps the two
  // vectors in step.
  for (const IfdEntry& e : entries) {
    array_offsets.push_back(next);
    next += 4 * static_cast<std::uint32_t>(e.array.size());
  }
  const std::uint32_t data_offset = next;
  auto resolve = [&](std::uint32_t v) { return v == kDataOffset ? data_offset : v; };
  test::ByteBuilder b;
  // The byte order, the magic 42 and the directory's offset 8, right behind this header.
  b.Text("II").Le16(42).Le32(8).Le16(static_cast<std::uint32_t>(entries.size()));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const IfdEntry& e = entries[i];
    if (e.array.empty()) {
      b.Le16(e.tag).Le16(e.type).Le32(e.count).Le32(resolve(e.value));
    } else {
      // The field holds an offset here. TIFF keeps up to four bytes in the field itself, so an
      // array needs at least two LONGs to be read from where it is written.
      b.Le16(e.tag)
          .Le16(kLong)
          .Le32(static_cast<std::uint32_t>(e.array.size()))
          .Le32(array_offsets[i]);
    }
  }
  // A next-directory offset of zero ends the chain: the file has one image.
  b.Le32(0);
  // Has to follow the order in which the offsets were handed out above, or the entries would point
  // at each other's arrays.
  for (const IfdEntry& e : entries) {
    for (std::uint32_t v : e.array) b.Le32(resolve(v));
  }
  b.Append(data);
  return b.Bytes();
}

// An 8-bit grayscale picture in one strip, with the entries given replacing or
// adding to the usual ones.
std::vector<std::uint8_t> HandGray(std::uint32_t width, std::uint32_t height,
                                   std::vector<std::uint8_t> data,
                                   std::vector<IfdEntry> changes = {}) {
  // Baseline tags: size, 8 bits, no compression, black is zero, one strip at the data, one sample.
  // The strip's byte count is that of the data given, not width x height, so a header can promise
  // rows that are not there.
  std::vector<IfdEntry> entries = {
      {256, kLong, 1, width},
      {257, kLong, 1, height},
      {258, kShort, 1, 8},
      {259, kShort, 1, 1},
      {262, kShort, 1, 1},
      {273, kLong, 1, kDataOffset},
      {277, kShort, 1, 1},
      {278, kLong, 1, height},
      {279, kLong, 1, static_cast<std::uint32_t>(data.size())},
  };
  // A change replaces the whole entry of its tag, or is appended if the tag is new; the position
  // does not matter, since HandTiff sorts.
  for (const IfdEntry& change : changes) {
    auto same = std::find_if(entries.begin(), entries.end(),
                             [&](const IfdEntry& e) { return e.tag == change.tag; });
    if (same != entries.end()) {
      *same = change;
    } else {
      entries.push_back(change);
    }
  }
  return HandTiff(entries, data);
}

// The colour of picture pixel (x, y), y from the top, in the colour tests.
std::uint32_t Red(int x, int y) { return (x * 37 + y * 11) & 0xFF; }
std::uint32_t Green(int x, int y) { return (x * 5 + y * 71 + 20) & 0xFF; }
std::uint32_t Blue(int x, int y) { return (x * y * 13 + 200) & 0xFF; }
// Samples 0 to 2 are the colour; any further one serves as alpha. All stay within 0 to 255.
std::uint32_t Channel(int x, int y, int s) {
  return s == 0 ? Red(x, y) : s == 1 ? Green(x, y) : s == 2 ? Blue(x, y) : (x * 31 + y) & 0xFF;
}
Rgb Colour(int x, int y) {
  return {static_cast<std::uint8_t>(Red(x, y)), static_cast<std::uint8_t>(Green(x, y)),
          static_cast<std::uint8_t>(Blue(x, y))};
}
Rgb Gray(std::uint32_t v) {
  const auto g = static_cast<std::uint8_t>(v);
  return {g, g, g};
}

// Channel's colour under its associated alpha sample, over white.
Rgb AssociatedOnWhite(int x, int y) {
  // Associated colour already holds its share of alpha, so white adds 255 - alpha. Channel does
  // not keep the colour below the alpha, hence the clamp. At (6, 0) green 50 with alpha 186 gives
  // 50 + 69 = 119; at (1, 0) red 37 with alpha 31 gives 261, clamped to 255.
  Rgb rgb;
  for (int s = 0; s < 3; ++s) {
    rgb[s] = static_cast<std::uint8_t>(std::min<std::uint32_t>(255, Channel(x, y, s) + 255 -
                                                                        Channel(x, y, 3)));
  }
  return rgb;
}

// CMYK inks; libtiff's RGBA interface gives r = (255 - k) * (255 - c) / 255, truncated.
std::uint32_t Ink(int x, int y, int s) { return (x * 40 + y * 17 + s * 60) & 0xFF; }
// At (0, 0) the inks are 0, 60, 120 and 180. That leaves k = 75 and the colour 75, 75 x 195 / 255
// = 57 and 75 x 135 / 255 = 39, each division truncated.
Rgb PlainInkColour(int x, int y) {
  const std::uint32_t k = 255 - Ink(x, y, 3);
  return Rgb{static_cast<std::uint8_t>(k * (255 - Ink(x, y, 0)) / 255),
             static_cast<std::uint8_t>(k * (255 - Ink(x, y, 1)) / 255),
             static_cast<std::uint8_t>(k * (255 - Ink(x, y, 2)) / 255)};
}

// The input's bytes read as type under the file's name.
test::PictureRead Read(const std::string& path, const std::vector<std::uint8_t>& input,
                       ImageFileType type = ImageFileType::Tiff,
                       std::int64_t max_megapixels = kDefaultMaxMegapixels) {
  return test::ReadWhole(input, type, path, max_megapixels);
}

// Compares the loaded bitmap with pixel, which is given picture coordinates with row 0 at the top.
// The fatal checks come first, so pixel is not called for a failed read or a wrong size.
void ExpectPicture(const test::PictureRead& read, int width, int height,
                   const std::function<Rgb(int, int)>& pixel) {
  ASSERT_TRUE(read.read) << read.failure_text;
  const Bitmap& bitmap = read.bitmap;
  ASSERT_EQ(bitmap.Width(), width);
  ASSERT_EQ(bitmap.Height(), height);
  EXPECT_EQ(read.width, width);
  EXPECT_EQ(read.height, height);
  int wrong = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // The counter rises at each wrong pixel but only the first three are printed; the total is
      // checked at the end.
      if (bitmap.PixelRgb(x, y) != pixel(x, y) && ++wrong <= 3) {
        ADD_FAILURE() << "pixel " << x << "," << y << ": " << int{bitmap.PixelRgb(x, y)[0]} << " "
                      << int{bitmap.PixelRgb(x, y)[1]} << " " << int{bitmap.PixelRgb(x, y)[2]};
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

TEST(TiffReader, ReadsUncompressedLayouts) {
  // A palette whose 16-bit entries differ in their two bytes, so that taking the
  // wrong byte shows.
  Palette palette;
  for (int i = 0; i < 256; ++i) {
    palette.red.push_back(static_cast<std::uint16_t>(i << 8 | 0x80));
    palette.green.push_back(static_cast<std::uint16_t>((255 - i) << 8 | 0x80));
    palette.blue.push_back(static_cast<std::uint16_t>(((i * 7) & 0xFF) << 8 | 0x80));
  }
  auto from_palette = [&](std::uint32_t i) {
    return Rgb{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
               static_cast<std::uint8_t>((i * 7) & 0xFF)};
  };
  // The index stays below the palette's size: 16 values for 4 bits, 256 for 8.
  auto index = [](int x, int y, int bits) {
    return static_cast<std::uint32_t>(x * 3 + y * 5) % (1u << bits);
  };
  // 16-bit samples whose low byte is not the high byte: (c << 8 | 0x80) scales to c.
  auto wide = [](int x, int y, int s) { return Channel(x, y, s) << 8 | 0x80; };

  struct Case {
    const char* name;
    TiffLayout layout;
    // What the file holds at a storage position, while expected speaks of the upright picture.
    // With bottom-left orientation and five rows, file row 0 holds picture row 4, hence the 4 - y;
    // top-right mirrors seven columns with 6 - x.
    SampleFn stored;
    std::function<Rgb(int, int)> expected;
    const Palette* palette = nullptr;
  } cases[] = {
      {"rgb 8-bit", {}, Channel, Colour},
      {"rgb 8-bit big-endian", {.big_endian = true}, Channel, Colour},
      {"rgb 16-bit", {.bits = 16}, wide, Colour},
      {"rgb 16-bit big-endian", {.bits = 16, .big_endian = true}, wide, Colour},
      {"rgb with alpha", {.samples = 4, .alpha = true}, Channel, AssociatedOnWhite},
      {"rgb in separate planes", {.planar = PLANARCONFIG_SEPARATE}, Channel, Colour},
      {"rgb in strips of two rows", {.rows_per_strip = 2}, Channel, Colour},
      {"rgb in 16 x 16 tiles", {.width = 20, .height = 19, .tile = 16}, Channel, Colour},
      {"gray 8-bit",
       {.samples = 1, .photometric = PHOTOMETRIC_MINISBLACK},
       [](int x, int y, int) { return Red(x, y); },
       [](int x, int y) { return Gray(Red(x, y)); }},
      {"gray 8-bit, white is zero",
       {.samples = 1, .photometric = PHOTOMETRIC_MINISWHITE},
       [](int x, int y, int) { return Red(x, y); },
       [](int x, int y) { return Gray(255 - Red(x, y)); }},
      {"bilevel",
       {.width = 11, .samples = 1, .bits = 1, .photometric = PHOTOMETRIC_MINISBLACK},
       [](int x, int y, int) { return static_cast<std::uint32_t>((x + y) % 3 == 0); },
       [](int x, int y) { return Gray((x + y) % 3 == 0 ? 255 : 0); }},
      {"palette 8-bit",
       {.samples = 1, .photometric = PHOTOMETRIC_PALETTE},
       [&](int x, int y, int) { return index(x, y, 8); },
       [&](int x, int y) { return from_palette(index(x, y, 8)); },
       &palette},
      {"palette 4-bit",
       {.samples = 1, .bits = 4, .photometric = PHOTOMETRIC_PALETTE},
       [&](int x, int y, int) { return index(x, y, 4); },
       [&](int x, int y) { return from_palette(index(x, y, 4)); },
       &palette},
      {"bottom-left orientation",
       {.orientation = ORIENTATION_BOTLEFT},
       [](int x, int y, int s) { return Channel(x, 4 - y, s); },
       Colour},
      {"top-right orientation",
       {.orientation = ORIENTATION_TOPRIGHT},
       [](int x, int y, int s) { return Channel(6 - x, y, s); },
       Colour},
  };
  TempFolder dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Palette small;
    const Palette* palette_used = c.palette;
    // The 4-bit case gets the first 16 entries of the shared palette. Its indices stay below 16,
    // so the colours expected from the full palette still hold.
    if (c.palette && c.layout.bits < 8) {
      const std::size_t n = std::size_t{1} << c.layout.bits;
      small = {{c.palette->red.begin(), c.palette->red.begin() + n},
               {c.palette->green.begin(), c.palette->green.begin() + n},
               {c.palette->blue.begin(), c.palette->blue.begin() + n}};
      palette_used = &small;
    }
    const std::string path = dir.File("picture.tif");
    WriteTiff(path, c.layout, c.stored, palette_used);
    const test::PictureRead got = Read(path, ReadFile(path));
    EXPECT_TRUE(got.read);
    // A well-formed file has to open without a word, so any message shown is a failure.
    for (const test::SinkMessage& m : got.messages) ADD_FAILURE() << m.caption << ": " << m.text;
    ExpectPicture(got, static_cast<int>(c.layout.width), static_cast<int>(c.layout.height),
                  c.expected);
  }
}

// What libtiff decodes beyond uncompressed files, each compared with the samples written.
TEST(TiffReader, ReadsCompressedLayouts) {
  Palette palette;
  for (int i = 0; i < 256; ++i) {
    // Multiplying by 257 repeats the byte, 0x12 becoming 0x1212, so the high byte and a scaled
    // value agree.
    palette.red.push_back(static_cast<std::uint16_t>(i * 257));
    palette.green.push_back(static_cast<std::uint16_t>((255 - i) * 257));
    palette.blue.push_back(static_cast<std::uint16_t>(((i * 7) & 0xFF) * 257));
  }
  auto index = [](int x, int y) { return static_cast<std::uint32_t>(x * 3 + y * 5) % 256; };
  // c x 256 + 128 divided by 257 is c + (128 - c) / 257, less than half a level away from c, so
  // rounding gives c back over the whole range.
  auto wide = [](int x, int y, int s) { return Channel(x, y, s) << 8 | 0x80; };
  auto from_inks = [](int x, int y) { return PlainInkColour(x, y); };
  // Flat 8 x 8 blocks, which JPEG at quality 100 keeps to within a level or two.
  auto block = [](int x, int y, int s) { return Channel(x / 8 * 8, y / 8 * 8, s); };
  // Integer division takes a position to the corner of its block, x = 13 to 8, just as the stored
  // samples do.
  auto block_colour = [](int x, int y) { return Colour(x / 8 * 8, y / 8 * 8); };

  struct Case {
    const char* name;
    TiffLayout layout;
    SampleFn stored;
    std::function<Rgb(int, int)> expected;
    const Palette* palette = nullptr;
    // The largest difference allowed per channel. The lossless cases leave it at 0 and have to
    // match exactly.
    int tolerance = 0;
  } cases[] = {
      {"LZW", {.compression = COMPRESSION_LZW}, Channel, Colour},
      {"LZW with predictor", {.compression = COMPRESSION_LZW, .predictor = 2}, Channel, Colour},
      {"Deflate", {.compression = COMPRESSION_ADOBE_DEFLATE}, Channel, Colour},
      {"PackBits", {.compression = COMPRESSION_PACKBITS}, Channel, Colour},
      {"LZW in strips of two rows",
       {.compression = COMPRESSION_LZW, .rows_per_strip = 2},
       Channel,
       Colour},
      {"LZW in 16 x 16 tiles",
       {.width = 20, .height = 19, .compression = COMPRESSION_LZW, .tile = 16},
       Channel,
       Colour},
      {"Deflate 16-bit big-endian",
       {.bits = 16, .compression = COMPRESSION_ADOBE_DEFLATE, .big_endian = true},
       wide,
       Colour},
      {"LZW in separate planes",
       {.compression = COMPRESSION_LZW, .planar = PLANARCONFIG_SEPARATE},
       Channel,
       Colour},
      {"LZW with alpha", {.samples = 4, .compression = COMPRESSION_LZW, .alpha = true}, Channel,
       AssociatedOnWhite},
      {"LZW palette",
       {.samples = 1, .photometric = PHOTOMETRIC_PALETTE, .compression = COMPRESSION_LZW},
       [&](int x, int y, int) { return index(x, y); },
       [&](int x, int y) {
         const std::uint32_t i = index(x, y);
         return Rgb{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                    static_cast<std::uint8_t>((i * 7) & 0xFF)};
       },
       &palette},
      {"LZW CMYK",
       {.samples = 4, .photometric = PHOTOMETRIC_SEPARATED, .compression = COMPRESSION_LZW},
       Ink,
       from_inks},
      {"Deflate gray",
       {.samples = 1, .photometric = PHOTOMETRIC_MINISBLACK,
        .compression = COMPRESSION_ADOBE_DEFLATE},
       [](int x, int y, int) { return Red(x, y); },
       [](int x, int y) { return Gray(Red(x, y)); }},
      {"CCITT Group 4 bilevel",
       {.width = 11, .samples = 1, .bits = 1, .photometric = PHOTOMETRIC_MINISWHITE,
        .compression = COMPRESSION_CCITTFAX4},
       [](int x, int y, int) { return static_cast<std::uint32_t>((x + y) % 3 == 0); },
       [](int x, int y) { return Gray((x + y) % 3 == 0 ? 0 : 255); }},
      {"JPEG", {.width = 16, .height = 16, .compression = COMPRESSION_JPEG}, block, block_colour,
       nullptr, 3},
      {"JPEG in 16 x 16 tiles",
       {.width = 32, .height = 16, .compression = COMPRESSION_JPEG, .tile = 16},
       block,
       block_colour,
       nullptr,
       3},
  };
  TempFolder dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.File("picture.tif");
    WriteTiff(path, c.layout, c.stored, c.palette);
    const test::PictureRead got = Read(path, ReadFile(path));
    EXPECT_TRUE(got.read);
    for (const test::SinkMessage& m : got.messages) ADD_FAILURE() << m.caption << ": " << m.text;
    const int tolerance = c.tolerance;
    // ExpectPicture tests for equality, so the tolerance is put into the expected colour: a pixel
    // close enough is expected to be what it is, and any other is expected to be the wanted colour
    // and so gets reported.
    ExpectPicture(got, static_cast<int>(c.layout.width), static_cast<int>(c.layout.height),
                  [&](int x, int y) {
                    const Rgb want = c.expected(x, y);
                    const Rgb have = got.bitmap.PixelRgb(x, y);
                    for (int i = 0; i < 3; ++i) {
                      if (std::abs(int{want[i]} - int{have[i]}) > tolerance) return want;
                    }
                    return have;
                  });
  }
}

// Little CMS's own conversion of CMYK inks (0 for none) of 8 or 16 bits through a
// profile to sRGB, built here for the tests to compare with.
class ProfileConversion {
 public:
  // The profiles can be closed once the transform exists, since Little CMS keeps in it what it
  // needs. A profile it cannot use leaves transform_ null, which is reported at the first
  // conversion.
  ProfileConversion(const std::vector<std::uint8_t>& profile, int bits) : bits_(bits) {
    cmsHPROFILE cmyk =
        cmsOpenProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(profile.size()));
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    transform_ = cmsCreateTransform(cmyk, bits == 16 ? TYPE_CMYK_16 : TYPE_CMYK_8, srgb,
                                    TYPE_RGB_8, INTENT_PERCEPTUAL, 0);
    cmsCloseProfile(srgb);
    cmsCloseProfile(cmyk);
  }
  ~ProfileConversion() {
    if (transform_) cmsDeleteTransform(transform_);
  }
  // The object owns its transform; a copy would delete it a second time.
  ProfileConversion(const ProfileConversion&) = delete;
  ProfileConversion& operator=(const ProfileConversion&) = delete;

  // A missing transform is recorded as a failure and gives black, so the comparison goes on
  // without a null handle.
  Rgb operator()(const std::array<std::uint32_t, 4>& inks) const {
    Rgb rgb{};
    EXPECT_NE(transform_, nullptr);
    if (!transform_) return rgb;
    // The samples' width has to match the format chosen in the constructor: inks up to 65535 for
    // 16 bits, up to 255 otherwise.
    if (bits_ == 16) {
      const std::uint16_t in[4] = {static_cast<std::uint16_t>(inks[0]),
                                   static_cast<std::uint16_t>(inks[1]),
                                   static_cast<std::uint16_t>(inks[2]),
                                   static_cast<std::uint16_t>(inks[3])};
      cmsDoTransform(transform_, in, rgb.data(), 1);
    } else {
      const std::uint8_t in[4] = {
          static_cast<std::uint8_t>(inks[0]), static_cast<std::uint8_t>(inks[1]),
          static_cast<std::uint8_t>(inks[2]), static_cast<std::uint8_t>(inks[3])};
      cmsDoTransform(transform_, in, rgb.data(), 1);
    }
    return rgb;
  }

 private:
  int bits_;
  cmsHTRANSFORM transform_ = nullptr;
};

// A CMYK picture with a CMYK profile comes converted through the profile as Little
// CMS converts its inks, in every layout of its samples, any alpha composed over
// white after. The test profile turns the channels round, far from the plain ink
// formula (which 8-bit files would get otherwise; 16-bit and alpha beside separate
// planes were not read at all).
TEST(TiffReader, ConvertsCmykThroughItsProfile) {
  const std::vector<std::uint8_t> profile = test::CmykProfile();
  // Inks in steps of 15 and alpha values 255 divides by, so that inks stored
  // multiplied by their alpha divide back exactly.
  auto ink = [](int x, int y, int s) -> std::uint32_t { return (x * 4 + y * 7 + s * 5) % 18 * 15; };
  // 255 divided by 85 is 3 and by 51 is 5, both divisors of 15. Ink 240 under alpha 51 is stored
  // as 48 and divides back to 240. Alpha 0 loses its ink, but such a pixel is plain white.
  auto alpha = [](int x, int y) -> std::uint32_t {
    return std::array{0u, 255u, 85u, 51u, 255u}[(x + 2 * y) % 5];
  };
  // Completes a case's layout: four inks, one more sample for alpha, the CMYK photometric and the
  // profile. Whatever the case sets for these fields is overwritten.
  auto cmyk = [&](TiffLayout l) {
    l.samples = l.alpha ? 5 : 4;
    l.photometric = PHOTOMETRIC_SEPARATED;
    l.icc_profile = profile;
    return l;
  };
  struct Case {
    const char* name;
    TiffLayout layout;
  } cases[] = {
      {"8-bit in one strip", cmyk({})},
      {"8-bit LZW in strips of two rows",
       cmyk({.compression = COMPRESSION_LZW, .rows_per_strip = 2})},
      {"8-bit in separate planes", cmyk({.planar = PLANARCONFIG_SEPARATE})},
      {"8-bit in 16 x 16 tiles", cmyk({.width = 20, .height = 19, .tile = 16})},
      {"16-bit", cmyk({.bits = 16})},
      {"16-bit big-endian Deflate in separate planes of tiles",
       cmyk({.width = 20, .height = 19, .bits = 16, .compression = COMPRESSION_ADOBE_DEFLATE,
             .planar = PLANARCONFIG_SEPARATE, .tile = 16, .big_endian = true})},
      {"unassociated alpha", cmyk({.alpha = true, .alpha_kind = EXTRASAMPLE_UNASSALPHA})},
      {"associated alpha in separate planes",
       cmyk({.planar = PLANARCONFIG_SEPARATE, .alpha = true})},
      {"16-bit associated alpha in tiles",
       cmyk({.width = 20, .height = 19, .bits = 16, .tile = 16, .alpha = true})},
      {"bottom-right orientation", cmyk({.orientation = ORIENTATION_BOTRIGHT})},
      {"right-top orientation (taken as top-right)",
       cmyk({.orientation = ORIENTATION_RIGHTTOP, .rows_per_strip = 2})},
  };
  TempFolder dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TiffLayout& l = c.layout;
    const int w = static_cast<int>(l.width);
    const int h = static_cast<int>(l.height);
    // Right-top is expected as a plain left-right mirror, with width and height not exchanged.
    const bool flip_x = l.orientation == ORIENTATION_BOTRIGHT ||
                        l.orientation == ORIENTATION_RIGHTTOP;
    const bool flip_y = l.orientation == ORIENTATION_BOTRIGHT;
    // Widens 8-bit values to 16 bits without error, 255 x 257 being 65535.
    const std::uint32_t scale = l.bits == 16 ? 257 : 1;
    const bool associated = l.alpha && l.alpha_kind == EXTRASAMPLE_ASSOCALPHA;
    // Storage order to picture order, then each sample as stored.
    auto stored = [&](int x, int y, int s) {
      // A mirror is its own inverse, so the same formula takes a file position to the picture
      // position whose inks belong there.
      const int px = flip_x ? w - 1 - x : x;
      const int py = flip_y ? h - 1 - y : y;
      const std::uint32_t a = alpha(px, py);
      if (s == 4) return a * scale;
      const std::uint32_t v = ink(px, py, s);
      // Multiplied by alpha while still in 8 bits, where the division is exact, and widened after.
      return (associated ? v * a / 255 : v) * scale;
    };
    const ProfileConversion through(profile, l.bits);
    auto expected = [&](int x, int y) {
      // Starts from the inks before any multiplication: the reader has to divide associated inks
      // by their alpha before the profile sees them.
      const Rgb rgb = through(
          {ink(x, y, 0) * scale, ink(x, y, 1) * scale, ink(x, y, 2) * scale, ink(x, y, 3) * scale});
      // A picture without alpha counts as opaque, and OverWhite then has to leave its colour
      // alone.
      const std::uint32_t a = l.alpha ? alpha(x, y) : 255;
      return Rgb{OverWhite(rgb[0], a), OverWhite(rgb[1], a), OverWhite(rgb[2], a)};
    };
    const std::string path = dir.File("picture.tif");
    WriteTiff(path, l, stored);
    const test::PictureRead got = Read(path, ReadFile(path));
    for (const test::SinkMessage& m : got.messages) ADD_FAILURE() << m.caption << ": " << m.text;
    ExpectPicture(got, w, h, expected);
    // Handed on; only a CMYK output could carry it, and a TIFF has none.
    EXPECT_EQ(got.icc_profile, profile);
  }
}

// Without a usable CMYK profile a CMYK picture keeps the plain ink formula, and
// a profile of another colour space, saying nothing of its samples, is left out.
TEST(TiffReader, KeepsTheInkFormulaForCmykWithoutAUsableProfile) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> profile;
  } cases[] = {
      {"no profile", {}},
      {"RGB profile", test::RgbProfile()},
      {"gray profile", test::GrayProfile()},
      {"tagless CMYK header", [] {
         std::vector<std::uint8_t> p = test::TaglessProfile();
         // Bytes 16 to 19 of an ICC header name the colour space. The profile now claims CMYK but
         // has no tags to convert with, so trusting the header alone would not do.
         std::copy_n("CMYK", 4, p.begin() + 16);
         return p;
       }()},
      {"CMYK profile cut short", [] {
         std::vector<std::uint8_t> p = test::CmykProfile();
         // The header still says CMYK while half of the data is gone.
         p.resize(p.size() / 2);
         return p;
       }()},
  };
  TempFolder dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TiffLayout layout = {
        .samples = 4, .photometric = PHOTOMETRIC_SEPARATED, .icc_profile = c.profile};
    const std::string path = dir.File("picture.tif");
    WriteTiff(path, layout, Ink);
    const test::PictureRead got = Read(path, ReadFile(path));
    ExpectPicture(got, 7, 5, PlainInkColour);
    // A profile that was not used is not handed on either, unlike the good one of the test above.
    EXPECT_TRUE(got.icc_profile.empty());
  }
}

// Transparent pixels are shown over white, as from the other readers: associated
// alpha (colour stored multiplied by it) and unassociated alpha, for every layout
// libtiff gives alpha for. libtiff hands unassociated RGB over multiplied, and a
// gray sample beside its alpha as stored.
TEST(TiffReader, ComposesAlphaOverWhite) {
  // Fully transparent, opaque and between, in every row and column.
  auto alpha = [](int x, int y) {
    // Seven values over seven columns: each row of the default layout meets all of them, and each
    // row starts two further on than the one before.
    return static_cast<std::uint32_t>(std::array{0, 255, 128, 1, 254, 77, 200}[(x + 2 * y) % 7]);
  };
  auto colour = [](int x, int y, int s) { return s < 3 ? Channel(x, y, s) : 0u; };
  auto unassociated = [&](int x, int y, int s) { return s == 3 ? alpha(x, y) : colour(x, y, s); };
  // Rounded to the nearest level: colour 200 under alpha 128 is stored as (25600 + 127) / 255 =
  // 100.
  auto associated = [&](int x, int y, int s) {
    return s == 3 ? alpha(x, y) : (colour(x, y, s) * alpha(x, y) + 127) / 255;
  };
  auto over_white = [&](int x, int y) {
    const Rgb c = Colour(x, y);
    return Rgb{OverWhite(c[0], alpha(x, y)), OverWhite(c[1], alpha(x, y)),
               OverWhite(c[2], alpha(x, y))};
  };
  // No clamp is needed, because a rounded product is at most its alpha: 100 under alpha 128 gives
  // 100 + 127 = 227.
  auto associated_over_white = [&](int x, int y) {
    Rgb rgb;
    for (int s = 0; s < 3; ++s) {
      rgb[s] = static_cast<std::uint8_t>(associated(x, y, s) + 255 - alpha(x, y));
    }
    return rgb;
  };
  // Gray and its alpha: the gray is the red channel.
  auto gray = [&](int x, int y, int s) { return s == 0 ? Red(x, y) : alpha(x, y); };
  auto gray_associated = [&](int x, int y, int s) {
    return s == 0 ? (Red(x, y) * alpha(x, y) + 127) / 255 : alpha(x, y);
  };
  auto gray_over_white = [&](int x, int y) { return Gray(OverWhite(Red(x, y), alpha(x, y))); };
  auto gray_associated_over_white = [&](int x, int y) {
    return Gray(gray_associated(x, y, 0) + 255 - alpha(x, y));
  };
  // Makes a 16-bit version of an 8-bit sample function, with a low byte that must not show in the
  // result. The function is captured by value because the parameter is gone by the time a case
  // calls the result.
  auto wide = [](const SampleFn& f) {
    return [f](int x, int y, int s) { return f(x, y, s) << 8 | 0x80; };
  };
  const TiffLayout rgba = {.samples = 4, .alpha = true};
  const TiffLayout gray_alpha = {
      .samples = 2, .photometric = PHOTOMETRIC_MINISBLACK, .alpha = true};
  // Takes the layout by value, so the shared ones stay as they are and can serve both kinds of
  // alpha.
  auto with = [](TiffLayout l, std::uint16_t kind) {
    l.alpha_kind = kind;
    return l;
  };
  TiffLayout rgba_16 = rgba;
  rgba_16.bits = 16;
  TiffLayout rgba_planes = rgba;
  rgba_planes.planar = PLANARCONFIG_SEPARATE;
  TiffLayout rgba_lzw_tiles = {.width = 20, .height = 19, .samples = 4,
                               .compression = COMPRESSION_LZW, .tile = 16, .alpha = true};
  TiffLayout gray_alpha_16 = gray_alpha;
  gray_alpha_16.bits = 16;
  // Copied from the 16-bit layout, and so keeps its depth; size, compression and tiles are changed
  // below.
  TiffLayout gray_alpha_16_tiles = gray_alpha_16;
  gray_alpha_16_tiles.width = 20;
  gray_alpha_16_tiles.height = 19;
  gray_alpha_16_tiles.compression = COMPRESSION_LZW;
  gray_alpha_16_tiles.tile = 16;
  TiffLayout gray_alpha_planes = gray_alpha;
  gray_alpha_planes.planar = PLANARCONFIG_SEPARATE;

  struct Case {
    const char* name;
    TiffLayout layout;
    SampleFn stored;
    std::function<Rgb(int, int)> expected;
  } cases[] = {
      {"rgb, associated", with(rgba, EXTRASAMPLE_ASSOCALPHA), associated, associated_over_white},
      {"rgb, unassociated", with(rgba, EXTRASAMPLE_UNASSALPHA), unassociated, over_white},
      {"rgb 16-bit, associated", with(rgba_16, EXTRASAMPLE_ASSOCALPHA), wide(associated),
       associated_over_white},
      {"rgb 16-bit, unassociated", with(rgba_16, EXTRASAMPLE_UNASSALPHA), wide(unassociated),
       over_white},
      {"rgb in separate planes, associated", with(rgba_planes, EXTRASAMPLE_ASSOCALPHA), associated,
       associated_over_white},
      {"rgb in separate planes, unassociated", with(rgba_planes, EXTRASAMPLE_UNASSALPHA),
       unassociated, over_white},
      {"rgb in LZW tiles, unassociated", with(rgba_lzw_tiles, EXTRASAMPLE_UNASSALPHA),
       unassociated, over_white},
      {"gray, associated", with(gray_alpha, EXTRASAMPLE_ASSOCALPHA), gray_associated,
       gray_associated_over_white},
      {"gray, unassociated", with(gray_alpha, EXTRASAMPLE_UNASSALPHA), gray, gray_over_white},
      {"gray 16-bit, associated", with(gray_alpha_16, EXTRASAMPLE_ASSOCALPHA),
       wide(gray_associated), gray_associated_over_white},
      {"gray 16-bit, unassociated", with(gray_alpha_16, EXTRASAMPLE_UNASSALPHA), wide(gray),
       gray_over_white},
      {"gray 16-bit in LZW tiles, unassociated", with(gray_alpha_16_tiles, EXTRASAMPLE_UNASSALPHA),
       wide(gray), gray_over_white},
      {"gray in separate planes, unassociated", with(gray_alpha_planes, EXTRASAMPLE_UNASSALPHA),
       gray, gray_over_white},
  };
  TempFolder dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.File("alpha.tif");
    WriteTiff(path, c.layout, c.stored);
    const test::PictureRead got = Read(path, ReadFile(path));
    // Alpha is no reason for a message: none of these layouts may make the reader show one.
    for (const test::SinkMessage& m : got.messages) ADD_FAILURE() << m.caption << ": " << m.text;
    ExpectPicture(got, static_cast<int>(c.layout.width), static_cast<int>(c.layout.height),
                  c.expected);
  }
}

TEST(TiffReader, AutoDetectReadsBothByteOrders) {
  TempFolder dir;
  // The type is left to be found from the content, so both byte-order marks, "II" and "MM", have
  // to be recognised as TIFF.
  for (const bool big_endian : {false, true}) {
    SCOPED_TRACE(big_endian ? "MM" : "II");
    const std::string path = dir.File("picture.tif");
    WriteTiff(path, {.big_endian = big_endian}, Channel);
    const test::PictureRead got = Read(path, ReadFile(path), ImageFileType::AutoDetect);
    EXPECT_TRUE(got.read);
    EXPECT_TRUE(got.messages.empty());
    ExpectPicture(got, 7, 5, Colour);
  }
}

TEST(TiffReader, MultiImageFileGivesItsFirstImage) {
  TempFolder dir;
  const std::string path = dir.File("pages.tif");
  // Differs from the first image in size and in kind, so that reading the wrong one, or mixing the
  // two, fails the comparison.
  const TiffLayout second = {
      .width = 3, .height = 3, .samples = 1, .photometric = PHOTOMETRIC_MINISBLACK};
  WriteTiff(path, {}, Channel, nullptr, &second);
  const test::PictureRead got = Read(path, ReadFile(path));
  EXPECT_TRUE(got.read);
  ExpectPicture(got, 7, 5, Colour);
}

// One failure, ending the read; only libtiff's warnings are shown before it, so the
// front end's error box is the only one.
void ExpectRefusal(const test::PictureRead& got, const std::string& text, const std::string& path) {
  // The path is needed for the caption, which ReadWhole makes from the name it was given; the text
  // has to match exactly.
  EXPECT_FALSE(got.read);
  for (const test::SinkMessage& m : got.messages) EXPECT_EQ(m.icon, MessageIcon::Information);
  EXPECT_EQ(got.failure_text, text);
  EXPECT_EQ(got.failure_caption, "Error Opening File - " + path);
}

TEST(TiffReader, RefusesWithOneMessage) {
  TempFolder dir;
  const std::string name = dir.File("bad.tif");
  // Both helpers return a function that makes the file later, when its case runs, since all cases
  // share one path. The layout and the bytes are captured by copy because the parameters end with
  // the call.
  auto write = [&](const TiffLayout& layout) {
    return [&, layout] { WriteTiff(name, layout, Channel); };
  };
  auto hand = [&](std::vector<std::uint8_t> bytes) {
    return [&, bytes] { WriteFile(name, bytes); };
  };
  // One byte for each of the 7 x 5 gray pixels; the cases that declare more are short of data on
  // purpose.
  const std::vector<std::uint8_t> pixels(35, 0x55);

  struct Case {
    const char* name;
    std::function<void()> make;
    // Compared whole, numbers included: a tile of 65536 x 65536 is 4294967296 bytes, and a BMP's
    // "BM" read as a little-endian number is 0x4d42, or 19778.
    std::string message;
    // Lowered to 1 by the case of 2000 x 1000 pixels, a picture the usual limit would let through.
    std::int64_t max_megapixels = kDefaultMaxMegapixels;
  } cases[] = {
      // LZW whose data is a few bytes for a large picture.
      {"LZW rows not in the file",
       hand(HandGray(4000, 4000, {0x80, 0x00}, {{259, kShort, 1, 5}})),
       "LZWDecode: Strip 0 not terminated with EOI code"},
      // One 65536 x 65536 compressed tile for one pixel.
      {"compressed tile far larger than the picture",
       hand(HandGray(1, 1, pixels,
                     {{259, kShort, 1, 5},
                      {322, kLong, 1, 65536},
                      {323, kLong, 1, 65536},
                      {324, kLong, 1, kDataOffset},
                      {325, kLong, 1, 35}})),
       "Likely invalid tile byte count for tile 0. Uncompressed tile size is 4294967296, "
       "compressed one is 35"},
      {"scheme libtiff does not know", hand(HandGray(7, 5, pixels, {{259, kShort, 1, 40000}})),
       "Compression scheme 40000 strip decoding is not implemented"},
      {"32-bit samples", write({.samples = 1, .bits = 32, .photometric = PHOTOMETRIC_MINISBLACK}),
       "Sorry, can not handle images with 32-bit samples"},
      // libtiff refuses empty pictures itself, in its own words.
      {"zero width", hand(HandGray(0, 5, pixels)), "Computed scanline size is zero"},
      {"zero height", hand(HandGray(7, 0, pixels, {{278, kLong, 1, 1}})),
       "Cannot handle zero number of strips"},
      {"width above 65500", hand(HandGray(65501, 1, pixels)),
       "Maximum supported image dimension is 65500 pixels"},
      {"height above 65500", hand(HandGray(1, 70000, pixels)),
       "Maximum supported image dimension is 65500 pixels"},
      {"above the pixel limit", hand(HandGray(20000, 20000, pixels)),
       "Picture too large: 20000 x 20000 pixels (limit 256 megapixels)"},
      {"above a lowered pixel limit", hand(HandGray(2000, 1000, pixels)),
       "Picture too large: 2000 x 1000 pixels (limit 1 megapixels)", 1},
      {"rows not in the file", hand(HandGray(4000, 4000, pixels)), "Premature end of input file"},
      // One plane of three is there.
      {"rows of separate planes not in the file",
       hand(HandGray(40, 30, std::vector<std::uint8_t>(1300, 1),
                     {{258, kShort, 3, 0, {8, 8, 8}},
                      {262, kShort, 1, 2},
                      {273, kLong, 3, 0, {kDataOffset, kDataOffset, kDataOffset}},
                      {277, kShort, 1, 3},
                      {279, kLong, 3, 0, {1200, 1200, 1200}},
                      {284, kShort, 1, 2}})),
       "Premature end of input file"},
      // A 4 GB tile for one pixel: libtiff gives up without a word, the import
      // still ends with a message.
      {"tile far larger than the picture",
       hand(HandGray(1, 1, pixels,
                     {{322, kLong, 1, 65536},
                      {323, kLong, 1, 65536},
                      {324, kLong, 1, kDataOffset},
                      {325, kLong, 1, 0xFFFFFFFF}})),
       "The TIFF library could not read the picture"},
      {"not a TIFF file", hand(test::MakeBmp24(3, 2, [](int, int) { return 0u; })),
       "Not a TIFF or MDI file, bad magic number 19778 (0x4d42)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.make();
    const test::PictureRead got = Read(name, ReadFile(name), ImageFileType::Tiff, c.max_megapixels);
    ExpectRefusal(got, c.message, name);

    // The reader alone shows only libtiff's warnings, the ones the import shows;
    // its failure carries the caption and text the import ends with.
    ImportContext context;
    // RunReader uses the context as it is, while ReadWhole makes the caption itself, so the same
    // caption has to be set here for the two failures to compare equal.
    context.caption = "Error Opening File - " + name;
    context.max_megapixels = c.max_megapixels;
    // A reader of its own for each case, so nothing is carried over from a read that failed.
    const auto reader = MakeTiffReader(name);
    const test::ReaderRun run = test::RunReader(*reader, ReadFile(name), context);
    EXPECT_FALSE(run.read);
    for (const test::SinkMessage& m : run.messages) EXPECT_EQ(m.icon, MessageIcon::Information);
    EXPECT_EQ(run.failure_text, c.message);
    EXPECT_EQ(run.failure_caption, context.caption);
    // The import adds no message to those of the reader, and drops none.
    EXPECT_EQ(run.messages.size(), got.messages.size());
  }
}

TEST(TiffReader, DamagedOrMissingFiles) {
  TempFolder dir;
  const std::string good = dir.File("good.tif");
  WriteTiff(good, {}, Channel);
  // Eight bytes of header and 7 x 5 x 3 = 105 of rows come before the directory, so the first 113
  // bytes are a file with all its pixels and no directory.
  const std::vector<std::uint8_t> good_bytes = ReadFile(good);
  const std::string name = dir.File("bad.tif");

  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    // The huge number of the last case is file length minus strip offset in unsigned 64 bits. Nine
    // entries end at 122, two arrays of two LONGs make 138 and the data 140; 140 - 60000 = -59860
    // wraps to 18446744073709491756. Any change to the layout HandTiff writes changes this text.
    std::string message;
  } cases[] = {
      {"empty file", {}, "Cannot read TIFF header"},
      // libtiff writes the directory after the rows, so a cut loses it.
      {"cut after the rows",
       std::vector<std::uint8_t>(good_bytes.begin(), good_bytes.begin() + 8 + 7 * 5 * 3),
       "Can not read TIFF directory count"},
      {"cut inside the header",
       std::vector<std::uint8_t>(good_bytes.begin(), good_bytes.begin() + 5),
       "Cannot read TIFF header"},
      // The second strip lies past the end; the first reads, so the library call
      // itself reports success.
      {"strip beyond the end",
       HandGray(2, 2, {1, 2},
                {{273, kLong, 2, 0, {kDataOffset, 60000}},
                 {278, kLong, 1, 1},
                 {279, kLong, 2, 0, {2, 2}}}),
       "Read error on strip 1; got 18446744073709491756 bytes, expected 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(name, c.bytes);
    ExpectRefusal(Read(name, c.bytes), c.message, name);
  }
}

// Damaged samples of a CMYK picture read through its profile are refused in the
// words the RGBA interface refuses them in without one, in strips and in tiles.
TEST(TiffReader, RefusesDamagedCmykReadThroughItsProfile) {
  TempFolder dir;
  const std::string name = dir.File("bad.tif");
  struct Case {
    const char* name;
    TiffLayout layout;
  } cases[] = {
      {"LZW strips", {.width = 40, .height = 30, .compression = COMPRESSION_LZW}},
      {"LZW tiles", {.width = 40, .height = 30, .compression = COMPRESSION_LZW, .tile = 16}},
  };
  // Not const, since the layout is completed here and its profile changes between the two rounds.
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.layout.samples = 4;
    c.layout.photometric = PHOTOMETRIC_SEPARATED;
    // Indexed by with_profile: 0 is the refusal without a profile, 1 the one through it.
    std::string refusal[2];
    for (const bool with_profile : {false, true}) {
      c.layout.icc_profile = with_profile ? test::CmykProfile() : std::vector<std::uint8_t>{};
      WriteTiff(name, c.layout, Ink);
      // The damage is done to the loaded copy, while the file under that name stays whole; the
      // refusal therefore has to come from the bytes handed over.
      std::vector<std::uint8_t> bytes = ReadFile(name);
      // The first strip or tile follows the header: its codes turned to garbage.
      for (std::size_t i = 8; i < 60; ++i) bytes[i] = static_cast<std::uint8_t>(0xFF - i);
      const test::PictureRead got = Read(name, bytes);
      EXPECT_FALSE(got.read);
      refusal[with_profile] = got.failure_text;
    }
    // Two empty texts would also be equal, so the first has to say something.
    EXPECT_FALSE(refusal[0].empty());
    EXPECT_EQ(refusal[1], refusal[0]);
  }
}

// The picture is read from the bytes the import loaded, never from the file by its
// name again: whatever happened to the file since, and whatever lies under that name.
TEST(TiffReader, ReadsTheLoadedBytesNotTheFile) {
  TempFolder dir;
  const std::string path = dir.File("picture.tif");
  struct Case {
    const char* name;
    // Runs after the bytes are loaded and before they are read.
    std::function<void()> after_load;
  } cases[] = {
      {"file unchanged", [] {}},
      {"file gone", [&] { fs::remove(path); }},
      {"file replaced by another picture",
       [&] {
         // Another size and kind, so a single pixel taken from this file would fail the comparison
         // with the 7 x 5 colour picture.
         WriteTiff(path,
                   {.width = 3, .height = 2, .samples = 1, .photometric = PHOTOMETRIC_MINISBLACK},
                   Channel);
       }},
      {"file cut inside its header",
       [&] {
         WriteFile(path, {'I', 'I', 42, 0});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Written again for each case, since the one before may have removed or replaced the file.
    WriteTiff(path, {}, Channel);
    const std::vector<std::uint8_t> loaded = ReadFile(path);
    c.after_load();
    const test::PictureRead got = Read(path, loaded, ImageFileType::AutoDetect);
    EXPECT_TRUE(got.messages.empty());
    ExpectPicture(got, 7, 5, Colour);
  }

  // Only the byte-order mark loaded, the whole picture in the file: what was loaded
  // is all there is.
  WriteTiff(path, {}, Channel);
  // A reader that went back to the path would find a complete picture there and succeed.
  ExpectRefusal(Read(path, {'I', 'I'}, ImageFileType::AutoDetect), "Cannot read TIFF header", path);
}

// Where the first strip of a file written here lies, and how long it is.
std::pair<std::uint64_t, std::uint64_t> FirstStrip(const std::string& path) {
  // A file that does not open gives {0, 0}, which the caller's check of the length turns into a
  // failure.
  TIFF* tiff = TIFFOpen(path.c_str(), "r");
  if (!tiff) return {0, 0};
  // The arrays belong to the open file, so the first elements are copied out before TIFFClose. A
  // tag that is absent leaves its pointer null and counts as 0.
  std::uint64_t* offsets = nullptr;
  std::uint64_t* counts = nullptr;
  TIFFGetField(tiff, TIFFTAG_STRIPOFFSETS, &offsets);
  TIFFGetField(tiff, TIFFTAG_STRIPBYTECOUNTS, &counts);
  const std::pair<std::uint64_t, std::uint64_t> strip = {offsets ? offsets[0] : 0,
                                                         counts ? counts[0] : 0};
  TIFFClose(tiff);
  return strip;
}

// A warning while the pixels are decoded says their data is damaged: the import
// ends with it, as a JPEG file's first warning ends its import, and nothing is
// shown before. The same files undamaged open without a word.
TEST(TiffReader, DamagedPixelDataIsRefused) {
  // Varies from pixel to pixel, so the compressed strip stays long enough to be damaged in its
  // middle.
  auto texture = [](int x, int y, int s) {
    return static_cast<std::uint32_t>((x * 37 + y * 91 + (x * y) % 53 + s * 70) & 0xFF);
  };
  auto bilevel = [](int x, int y, int) { return static_cast<std::uint32_t>((x * y + x) % 5 < 2); };
  // Overwrites 30 bytes from the middle of the strip on, leaving its beginning, and with it the
  // start of the coded data, intact. The strip has to be longer than 60 bytes for the range to
  // stay inside: with 61 it covers bytes 30 to 59.
  auto zero_middle = [](std::vector<std::uint8_t>& file, std::uint64_t offset,
                        std::uint64_t count) {
    std::fill_n(file.begin() + static_cast<std::ptrdiff_t>(offset + count / 2), 30, 0);
  };
  struct Case {
    const char* name;
    TiffLayout layout;
    SampleFn stored;
    std::function<void(std::vector<std::uint8_t>&, std::uint64_t, std::uint64_t)> damage;
    // Only the beginning is compared; what follows it depends on where the decoder met the damage.
    std::string message_start;
  } cases[] = {
      {"JPEG, thirty bytes zeroed",
       {.width = 47, .height = 33, .compression = COMPRESSION_JPEG},
       texture,
       zero_middle,
       "Corrupt JPEG data: "},
      {"JPEG gray, thirty bytes zeroed",
       {.width = 47, .height = 33, .samples = 1, .photometric = PHOTOMETRIC_MINISBLACK,
        .compression = COMPRESSION_JPEG},
       texture,
       zero_middle,
       "Corrupt JPEG data: "},
      {"CCITT Group 4, thirty bytes zeroed",
       {.width = 200, .height = 60, .samples = 1, .bits = 1,
        .photometric = PHOTOMETRIC_MINISWHITE, .compression = COMPRESSION_CCITTFAX4},
       bilevel,
       zero_middle,
       "Premature EOL at line "},
  };
  TempFolder dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.File("damaged.tif");
    WriteTiff(path, c.layout, c.stored);
    // The same file is read undamaged first, so the refusal below can be put down to the damage
    // alone.
    const test::PictureRead good = Read(path, ReadFile(path));
    EXPECT_TRUE(good.read) << good.failure_text;
    EXPECT_TRUE(good.messages.empty());

    // These layouts leave rows_per_strip at 0, so the first strip holds the whole picture.
    const auto [offset, count] = FirstStrip(path);
    ASSERT_GT(count, 60u);
    std::vector<std::uint8_t> file = ReadFile(path);
    c.damage(file, offset, count);
    WriteFile(path, file);
    const test::PictureRead got = Read(path, file);
    EXPECT_FALSE(got.read);
    // The streamed text is evaluated only if the check fails, that is when there is a message, so
    // the index is valid.
    EXPECT_TRUE(got.messages.empty()) << got.messages[0].caption << ": " << got.messages[0].text;
    EXPECT_TRUE(got.failure_text.starts_with(c.message_start)) << got.failure_text;
    EXPECT_EQ(got.failure_caption, "Error Opening File - " + path);
  }
}

TEST(TiffReader, OnlyTheFirstWarningIsShownAndReadingGoesOn) {
  TempFolder dir;
  const std::string name = dir.File("tags.tif");
  // Three private tags libtiff does not know, each worth a warning; HandGray appends them after
  // the usual entries.
  WriteFile(name, HandGray(7, 5, std::vector<std::uint8_t>(35, 0x55),
                           {{65000, kShort, 1, 7}, {65001, kShort, 1, 9}, {65002, kShort, 1, 9}}));
  const test::PictureRead got = Read(name, ReadFile(name));
  EXPECT_TRUE(got.read);
  // Fatal, since the lines below take the first element.
  ASSERT_EQ(got.messages.size(), 1u);
  EXPECT_EQ(got.messages[0].caption, "TIFFReadDirectory Warning");
  EXPECT_EQ(got.messages[0].text, "Unknown field with tag 65000 (0xfde8) encountered");
  EXPECT_EQ(got.messages[0].icon, MessageIcon::Information);
  // The warning costs nothing of the picture: all 35 bytes of 0x55 come out as the gray 85.
  ExpectPicture(got, 7, 5, [](int, int) { return Gray(0x55); });

  // The reader alone shows the warning through the context's sink as it reads.
  const auto reader = MakeTiffReader(name);
  // The context has no sink of its own; RunReader puts in the one that records.
  const test::ReaderRun run = test::RunReader(*reader, ReadFile(name), ImportContext{});
  ASSERT_TRUE(run.read) << run.failure_text;
  ASSERT_EQ(run.messages.size(), 1u);
  EXPECT_EQ(run.messages[0].caption, "TIFFReadDirectory Warning");
  EXPECT_EQ(run.messages[0].text, "Unknown field with tag 65000 (0xfde8) encountered");
  EXPECT_EQ(run.messages[0].icon, MessageIcon::Information);
  EXPECT_EQ(run.start.width, 7);
  EXPECT_EQ(run.start.height, 5);
  ASSERT_EQ(run.rows.size(), 5u);
  // A row is 7 pixels of red, green and blue, so 21 bytes: the reader gives gray pictures as RGB
  // as well.
  for (const auto& row : run.rows) EXPECT_EQ(row, std::vector<std::uint8_t>(21, 0x55));
}

}  // namespace
}  // namespace zentrik
