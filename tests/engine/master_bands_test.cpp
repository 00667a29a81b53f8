// The master built in bands on any number of threads against the plain master: one
// compressor over the whole picture at quality 100, read back by the library. The
// decoder's master blocks, the master's stream, the first pass's file and its
// preview are those of the plain master, in every mode and on odd sizes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/preview_decoder.h"
#include "engine/preview_decoder_object.h"
#include "engine/worker_pool.h"
#include "engine_test_support.h"
#include "import/report_error.h"

namespace zentrik::test {
namespace {

// The plain master of width x height pixels in the mode, from RGB rows.
std::vector<std::uint8_t> PlainMaster(int width, int height, ColorModeValue mode,
                                      const std::function<std::uint32_t(int, int)>& pixel) {
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  err.error_exit = Decoder::Fail;
  jpeg_create_compress(&c);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &buffer, &size);
  c.image_width = static_cast<JDIMENSION>(width);
  c.image_height = static_cast<JDIMENSION>(height);
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  c.dct_method = JDCT_ISLOW;
  if (mode == ColorModeValue::Grayscale) jpeg_set_colorspace(&c, JCS_GRAYSCALE);
  if (mode == ColorModeValue::ExtraColor)
    c.comp_info[0].h_samp_factor = c.comp_info[0].v_samp_factor = 1;
  jpeg_set_quality(&c, 100, TRUE);
  jpeg_start_compress(&c, TRUE);
  std::vector<std::uint8_t> row(3 * static_cast<std::size_t>(width));
  while (c.next_scanline < c.image_height) {
    const int y = static_cast<int>(c.next_scanline);
    for (int x = 0; x < width; ++x) {
      const std::uint32_t rgb = pixel(x, y);
      row[3 * x] = static_cast<std::uint8_t>(rgb >> 16);
      row[3 * x + 1] = static_cast<std::uint8_t>(rgb >> 8);
      row[3 * x + 2] = static_cast<std::uint8_t>(rgb);
    }
    JSAMPROW p = row.data();
    jpeg_write_scanlines(&c, &p, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::vector<std::uint8_t> out(buffer, buffer + size);
  std::free(buffer);
  return out;
}

// The number of blocks of the decoder's master (what every pass reads) that
// differ from the plain master's.
int DifferingMasterBlocks(PictureState& state, const Coefficients& plain) {
  const PassSweep& sweep = PreviewSweep(*state.Master.PreviewDecoder);
  EXPECT_EQ(sweep.components, static_cast<int>(plain.blocks.size()));
  int differing = 0;
  for (int ci = 0; ci < sweep.components; ++ci) {
    const ComponentLayout& c = sweep.layout[ci];
    EXPECT_EQ(static_cast<int>(c.width_in_blocks), plain.width_in_blocks[ci]);
    EXPECT_EQ(static_cast<int>(c.height_in_blocks), plain.height_in_blocks[ci]);
    for (JDIMENSION by = 0; by < c.height_in_blocks; ++by) {
      for (JDIMENSION bx = 0; bx < c.width_in_blocks; ++bx) {
        const JCOEF* block = sweep.master_rows[ci][by] + std::size_t{bx} * DCTSIZE2;
        const JCOEF* expected =
            plain.blocks[ci].data() + (std::size_t{by} * c.width_in_blocks + bx) * DCTSIZE2;
        if (!std::equal(block, block + DCTSIZE2, expected)) ++differing;
      }
    }
  }
  return differing;
}

// A picture kept as palette indices, as an 8-bit display keeps it: its colour at
// (x, y) and the bitmap.
std::uint32_t PaletteColor(int i) {
  return static_cast<std::uint32_t>((i * 37) & 0xFF) << 16 |
         static_cast<std::uint32_t>((255 - i * 11) & 0xFF) << 8 |
         static_cast<std::uint32_t>((i * i) & 0xFF);
}
int PaletteIndex(int x, int y) { return (x * 5 + y * 3 + (x * y) % 7) % 40; }
std::unique_ptr<Bitmap> PaletteBitmap(int width, int height) {
  auto bitmap = std::make_unique<Bitmap>();
  bitmap->Reset(width, height, 8);
  std::vector<PaletteEntry> palette;
  for (int i = 0; i < 40; ++i) {
    const std::uint32_t rgb = PaletteColor(i);
    palette.push_back({static_cast<std::uint8_t>(rgb), static_cast<std::uint8_t>(rgb >> 8),
                       static_cast<std::uint8_t>(rgb >> 16), 0});
  }
  bitmap->SetPalette(palette);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      bitmap->TopDownRow(y)[x] = static_cast<std::uint8_t>(PaletteIndex(x, y));
  return bitmap;
}

enum class Source { View, DisplayBitmap, PaletteDisplayBitmap };

struct PictureCase {
  const char* name;
  int width, height;
  Source source;
};

// Odd sizes, widths off the MCU, pictures of one iMCU row and of many, and the
// display bitmaps of 8-bit displays (true colour and palette).
const PictureCase kPictures[] = {
    {"1x1", 1, 1, Source::View},
    {"17x9", 17, 9, Source::View},
    {"33x47", 33, 47, Source::View},
    {"250x130", 250, 130, Source::View},
    {"21x333", 21, 333, Source::View},
    {"51x37 low colour", 51, 37, Source::DisplayBitmap},
    {"45x70 palette", 45, 70, Source::PaletteDisplayBitmap},
};

// Opens the picture of the case in the mode; the pass is the first one.
void OpenCase(EngineFixture& f, const PictureCase& c, ColorModeValue mode) {
  const bool low_color = c.source != Source::View;
  f.Load(c.width, c.height, low_color ? 8 : 24);
  if (c.source == Source::PaletteDisplayBitmap)
    f.state.DisplayBitmap = PaletteBitmap(c.width, c.height);
  f.SetMode(mode);
  NewPicture(f.state, f.Settings());
}

TEST(MasterBands, SameMasterPassAndPreviewAsOneCompressorOnAnyNumberOfThreads) {
  const ColorModeValue modes[] = {ColorModeValue::Grayscale, ColorModeValue::ExtraColor,
                                  ColorModeValue::Standard};
  for (int threads : {1, 2, 3, 16}) {
    ResetPassPool(threads);
    for (ColorModeValue mode : modes) {
      for (const PictureCase& c : kPictures) {
        SCOPED_TRACE(std::to_string(threads) + " threads " + ColorModeName(mode) + " " + c.name);
        const auto pixel = c.source == Source::PaletteDisplayBitmap
                               ? std::function<std::uint32_t(int, int)>(
                                     [](int x, int y) { return PaletteColor(PaletteIndex(x, y)); })
                               : std::function<std::uint32_t(int, int)>(PhotoPixel);
        const std::vector<std::uint8_t> plain_jpeg = PlainMaster(c.width, c.height, mode, pixel);
        const Coefficients plain = ReadCoefficients(plain_jpeg);

        EngineFixture f;
        OpenCase(f, c, mode);
        ASSERT_TRUE(f.state.PictureLoaded);
        EXPECT_EQ(DifferingMasterBlocks(f.state, plain), 0);
        const Coefficients stored = ReadCoefficients(f.state.Master.MasterStream->Bytes());
        EXPECT_EQ(stored.blocks, plain.blocks) << "the master's stream";
        EXPECT_EQ(stored.tables, plain.tables);
        const std::vector<std::uint8_t> output = f.Output();

        // The same pass on a decoder opened on the plain master.
        EngineFixture reference;
        OpenCase(reference, c, mode);
        reference.state.Master.Close();
        reference.state.Master.MasterStream = std::make_unique<MemoryStream>(plain_jpeg);
        reference.state.Master.ReopenPreviewDecoder = true;
        Recompress(reference.state, f.state.Quality);
        EXPECT_TRUE(reference.Output() == output) << "first pass's file";
        // A low-colour decoder keeps the palette of its first pass, which differs.
        if (c.source == Source::View)
          EXPECT_TRUE(reference.Preview().Pixels() == f.Preview().Pixels()) << "preview";

        // A decoder opened again after a failed pass reads the master's stream.
        f.state.Master.Close();
        f.state.Master.ReopenPreviewDecoder = true;
        Recompress(f.state, f.state.Quality);
        EXPECT_TRUE(f.Output() == output) << "pass after reopening";

        // Without the joined stream, as the window keeps it, the decoder opened
        // again encodes the master from the source anew.
        EngineFixture unjoined;
        unjoined.state.KeepMasterStream = false;
        OpenCase(unjoined, c, mode);
        EXPECT_TRUE(unjoined.Output() == output) << "first pass without the joined stream";
        unjoined.state.Master.Close();
        unjoined.state.Master.ReopenPreviewDecoder = true;
        Recompress(unjoined.state, unjoined.state.Quality);
        EXPECT_TRUE(unjoined.Output() == output) << "pass after reopening from the source";
        if (c.source == Source::View)
          EXPECT_TRUE(unjoined.Preview().Pixels() == f.Preview().Pixels()) << "preview";
      }
    }
  }
  ResetPassPool(PassThreadsFromEnvironment());
}

// A picture the library refuses fails with the library's message whether its
// master is one stream or bands, and leaves no picture open and nothing in the way
// of the next one.
TEST(MasterBands, RefusedPictureFailsWithTheLibrarysMessageOnAnyNumberOfThreads) {
  for (int threads : {1, 3}) {
    ResetPassPool(threads);
    for (int height : {1, 40}) {
      SCOPED_TRACE(std::to_string(threads) + " threads, height " + std::to_string(height));
      EngineFixture f;
      f.Load(65501, height);
      try {
        NewPicture(f.state, f.Settings());
        ADD_FAILURE() << "no failure";
      } catch (const FatalLibraryError& e) {
        EXPECT_EQ(std::string(e.what()), "Maximum supported image dimension is 65500 pixels");
      }
      EXPECT_TRUE(f.shell.messages.empty());
      EXPECT_FALSE(f.state.PictureLoaded);
      EXPECT_FALSE(f.state.Master.PreviewDecoder);
      EXPECT_EQ(Recompress(f.state, 50).ran, false);
      f.Load(40, 40);
      NewPicture(f.state, f.Settings());
      EXPECT_TRUE(f.state.PictureLoaded);
    }
  }
  ResetPassPool(PassThreadsFromEnvironment());
}

}  // namespace
}  // namespace zentrik::test
