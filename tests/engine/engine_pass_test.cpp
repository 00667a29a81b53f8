// The compression pass checked against the library itself: the file's tables
// against jpeg_set_quality, its coefficients (read back) against the rule applied
// to the master's, the preview against a fresh standard decode of the file.
#include <gtest/gtest.h>

#include <array>
#include <new>
#include <string>

#include "engine/block_requantizer.h"
#include "engine/preview_decoder.h"
#include "engine/preview_decoder_object.h"
#include "engine/quality_search.h"
#include "engine/worker_pool.h"
#include "engine_test_support.h"

namespace zentrik::test {
namespace {

// jpeg_set_quality's tables in slots 0 and 1, from a compressor of our own.
std::array<std::array<std::uint16_t, 64>, 2> LibraryTables(int quality, bool gray) {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr err{};
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  cinfo.input_components = gray ? 1 : 3;
  cinfo.in_color_space = gray ? JCS_GRAYSCALE : JCS_YCbCr;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  std::array<std::array<std::uint16_t, 64>, 2> tables{};
  for (int t = 0; t < 2; ++t)
    for (int k = 0; k < 64; ++k) tables[t][k] = cinfo.quant_tbl_ptrs[t]->quantval[k];
  jpeg_destroy_compress(&cinfo);
  return tables;
}

// The level of a block straight from the grids, by the mode's rule.
int ExpectedLevel(const PictureState& s, int ci, int bx, int by) {
  const int g = s.Levels.BlockLevelGrid[by * (s.PictureWidth / 8 + 1) + bx];
  switch (s.ColorMode) {
    case ColorModeValue::Grayscale:
      return g;
    case ColorModeValue::ExtraColor:
      return ci == 0 ? (g > 0 ? g - 1 : 0) : g;
    default:
      return ci == 0 ? g : s.Levels.ChromaLevelGrid[by * (s.PictureWidth / 16 + 1) + bx];
  }
}

void PaintPattern(PictureState& s) {
  for (std::size_t i = 0; i < s.Levels.BlockLevelGrid.size(); ++i)
    s.Levels.BlockLevelGrid[i] = static_cast<std::uint8_t>((i * 5 + i / 3) % 4);
  for (std::size_t i = 0; i < s.Levels.ChromaLevelGrid.size(); ++i)
    s.Levels.ChromaLevelGrid[i] = static_cast<std::uint8_t>((i * 3 + 1) % 4);
}

// Where the preview's band decoders keep their blocks.
std::vector<const void*> BandArrays(const PreviewDecoderObject& decoder) {
  std::vector<const void*> arrays;
  for (const std::unique_ptr<PreviewBand>& band : decoder.bands) arrays.push_back(band->arrays);
  return arrays;
}

void ExpectPassMatchesLibrary(EngineFixture& f) {
  const PictureState& s = f.state;
  const bool gray = s.ColorMode == ColorModeValue::Grayscale;
  const std::vector<std::uint8_t> output = f.Output();
  const Coefficients out = ReadCoefficients(output);
  const Coefficients master = ReadCoefficients(s.Master.MasterStream->Bytes());
  const auto tables = LibraryTables(s.Quality, gray);

  ASSERT_EQ(out.blocks.size(), gray ? 1u : 3u);
  for (std::size_t ci = 0; ci < out.blocks.size(); ++ci) {
    const int t = ci == 0 ? 0 : 1;
    EXPECT_EQ(out.table_numbers[ci], t);
    EXPECT_TRUE(std::equal(tables[t].begin(), tables[t].end(), out.tables[ci].begin()))
        << "table of component " << ci;
    ASSERT_EQ(out.blocks[ci].size(), master.blocks[ci].size());
    int mismatches = 0;
    for (int by = 0; by < out.height_in_blocks[ci]; ++by) {
      for (int bx = 0; bx < out.width_in_blocks[ci]; ++bx) {
        const std::size_t at = (std::size_t(by) * out.width_in_blocks[ci] + bx) * 64;
        JBLOCK expected;
        std::copy_n(master.blocks[ci].begin() + at, 64, expected);
        RequantizeBlock(expected, tables[t].data());
        ApplyLevelThreshold(expected, ExpectedLevel(s, static_cast<int>(ci), bx, by));
        if (!std::equal(expected, expected + 64, out.blocks[ci].begin() + at)) ++mismatches;
      }
    }
    EXPECT_EQ(mismatches, 0) << "blocks of component " << ci;
  }

  // Written in one sweep with counted tables, the file is still byte for byte the
  // library's optimised coding of the same blocks.
  EXPECT_TRUE(LibraryOptimisedCopy(output) == output)
      << "differs from the library's optimised file";

  int components = 0;
  const std::vector<std::uint8_t> pixels = DecodePixels(output, &components);
  const Bitmap& preview = f.Preview();
  ASSERT_EQ(preview.Width(), s.PictureWidth);
  ASSERT_EQ(preview.Height(), s.PictureHeight);
  int differing = 0;
  for (int y = 0; y < s.PictureHeight; ++y) {
    for (int x = 0; x < s.PictureWidth; ++x) {
      const auto rgb = preview.PixelRgb(x, y);
      const std::size_t at = (std::size_t(y) * s.PictureWidth + x) * components;
      for (int c = 0; c < 3; ++c)
        if (rgb[c] != pixels[at + (components == 1 ? 0 : c)]) ++differing;
    }
  }
  EXPECT_EQ(differing, 0) << "preview samples differing from a standard decode";

  const std::int64_t bmp_size =
      54 + std::int64_t((3 * s.PictureWidth + 3) / 4 * 4) * s.PictureHeight;
  const std::int64_t reference = gray ? bmp_size / 3 + 818 : bmp_size + 50;
  EXPECT_EQ(f.shell.Compressed()->caption,
            CompressedCaption(std::int64_t(output.size()), reference));
}

TEST(CompressionPass, MatchesTheLibraryInEveryModeSizeQualityAndLevel) {
  const ColorModeValue modes[] = {ColorModeValue::Grayscale, ColorModeValue::ExtraColor,
                                  ColorModeValue::Standard};
  // Odd sizes, and one tall enough that the sweep's rows are shared by both
  // threads and their Huffman counts joined.
  const std::pair<int, int> sizes[] = {{1, 1}, {17, 17}, {37, 23}, {48, 32}, {203, 171}};
  const int qualities[] = {1, 30, 50, 70, 100};
  for (ColorModeValue mode : modes) {
    for (auto [w, h] : sizes) {
      EngineFixture f;
      f.Open(w, h, mode);
      for (int quality : qualities) {
        for (bool levels : {false, true}) {
          SCOPED_TRACE(std::string(ColorModeName(mode)) + " " + std::to_string(w) + "x" +
                       std::to_string(h) + " q" + std::to_string(quality) +
                       (levels ? " with levels" : ""));
          std::fill(f.state.Levels.BlockLevelGrid.begin(), f.state.Levels.BlockLevelGrid.end(), 0);
          if (levels) PaintPattern(f.state);
          f.state.Quality = quality;
          Recompress(f.state, f.state.Quality);
          ExpectPassMatchesLibrary(f);
        }
      }
    }
  }
}

// Split over any number of threads (the sweep in bands, the file in entropy
// stripes joined at their bit offsets, the preview beside them), the pass still
// gives the library's own single-threaded file and a standard decode's pixels.
// On one thread the file is coded from the decoder's own arrays, whose IDCT then
// multiplies by the pass's divisors; on more, from the arrays of the preview's
// band decoders, which then receive the quantized blocks (the rows two bands
// decode in both). A decoder or a band whose IDCT tables are not as expected
// gets dequantized blocks and the output a set of arrays of its own instead.
// Passes in bands sweep each band again into a band decoder of their thread and
// code and render it from there; a band decoder whose IDCT tables are not as
// expected sends them back to the passes above. Either way the band decoders are
// opened with the picture and kept from pass to pass.
TEST(CompressionPass, MatchesTheLibraryOnAnyNumberOfThreads) {
  const ColorModeValue modes[] = {ColorModeValue::Grayscale, ColorModeValue::ExtraColor,
                                  ColorModeValue::Standard};
  // 33x65 in Standard has five iMCU rows: with bands two rows apart at least,
  // the last band is the longer one.
  const std::pair<int, int> sizes[] = {{1, 1}, {17, 9}, {33, 65}, {1921, 1081}};
  struct Setup {
    int threads;
    bool unexpected_idct_tables;
    int unexpected_in_band;
    bool in_bands = false;
  };
  const Setup setups[] = {{1, false, -1},       {1, true, -1},        {2, false, -1},
                          {2, true, -1},        {3, false, -1},       {3, false, 1},
                          {16, false, -1},      {16, true, -1},       {16, false, 0},
                          {16, false, 15},      {1, false, -1, true}, {2, false, -1, true},
                          {3, false, -1, true}, {3, false, 3, true},  {16, false, -1, true},
                          {16, true, -1, true}, {16, false, 5, true}, {16, false, 16, true}};
  for (const Setup& setup : setups) {
    const int threads = setup.threads;
    ResetPassPool(threads);
    PassFaults faults;
    faults.unexpected_idct_tables = setup.unexpected_idct_tables;
    faults.unexpected_idct_tables_in_band = setup.unexpected_in_band;
    ScopedPassFaults installed(faults);
    const bool expected_tables = !setup.unexpected_idct_tables && setup.unexpected_in_band < 0;
    for (ColorModeValue mode : modes) {
      for (auto [w, h] : sizes) {
        EngineFixture f;
        f.state.PassesInBands = setup.in_bands;
        f.Open(w, h, mode);
        const PreviewDecoderObject& decoder = *f.state.Master.PreviewDecoder;
        if (threads == 1) EXPECT_EQ(decoder.file_from_decoder, expected_tables);
        const bool large = w > 1000;
        if (threads > 1 && large) {
          EXPECT_EQ(decoder.in_bands, setup.in_bands && expected_tables);
          EXPECT_EQ(decoder.stripes_in_bands, !setup.in_bands && expected_tables);
          EXPECT_GT(decoder.bands.size(), 1u);
        }
        const std::vector<const void*> band_arrays = BandArrays(decoder);
        for (int quality : {30, 90}) {
          if (large && quality != 30) continue;
          for (bool levels : {false, true}) {
            if (large && !levels) continue;
            SCOPED_TRACE(
                std::to_string(threads) + " threads " + (setup.in_bands ? "in bands " : "") +
                (setup.unexpected_idct_tables ? "unexpected IDCT tables " : "") +
                (setup.unexpected_in_band >= 0 ? "unexpected IDCT tables in band " +
                                                     std::to_string(setup.unexpected_in_band) + " "
                                               : "") +
                ColorModeName(mode) + " " + std::to_string(w) + "x" + std::to_string(h) + " q" +
                std::to_string(quality) + (levels ? " with levels" : ""));
            std::fill(f.state.Levels.BlockLevelGrid.begin(), f.state.Levels.BlockLevelGrid.end(),
                      0);
            if (levels) PaintPattern(f.state);
            f.state.Quality = quality;
            Recompress(f.state, f.state.Quality);
            ExpectPassMatchesLibrary(f);
          }
        }
        EXPECT_EQ(BandArrays(*f.state.Master.PreviewDecoder), band_arrays)
            << "band decoders not the ones the picture opened";
      }
    }
  }
  ResetPassPool(PassThreadsFromEnvironment());
}

// Without a preview (the command-line tool's economy) a pass makes the same file,
// ReferenceSize and caption on any number of threads, in every mode, with levels
// and in the size-optimising search; the compressed view's bitmap is never sized,
// the source view's pixels go once the master is made, and the decoder keeps no
// copy of the master and no band decoders; a standard decode of the output gives
// the preview afterwards. A pass that wants the preview again gets the exact one;
// on a low-colour display the preview is always decoded.
TEST(CompressionPass, SkippingThePreviewChangesNoOutputByte) {
  struct Case {
    int threads;
    int screen_bits;
    int width, height;
  };
  const Case cases[] = {{1, 24, 1, 1},     {1, 24, 33, 65},   {2, 24, 17, 9},
                        {2, 24, 203, 171}, {3, 24, 203, 171}, {16, 24, 33, 65},
                        {16, 24, 1, 1},    {16, 8, 37, 23},   {1, 8, 37, 23}};
  for (const Case& c : cases) {
    ResetPassPool(c.threads);
    for (ColorModeValue mode :
         {ColorModeValue::Grayscale, ColorModeValue::ExtraColor, ColorModeValue::Standard}) {
      for (bool optimize : {false, true}) {
        SCOPED_TRACE(std::to_string(c.threads) + " threads " + std::to_string(c.screen_bits) +
                     " bits " + ColorModeName(mode) + " " + std::to_string(c.width) + "x" +
                     std::to_string(c.height) + (optimize ? " optimised" : ""));
        EngineFixture decoded, skipped;
        for (EngineFixture* f : {&decoded, &skipped}) {
          f->state.OptimizeSize = optimize;
          f->Load(c.width, c.height, c.screen_bits);
        }
        skipped.state.SkipPreview = true;
        skipped.state.DropSourcePixels = true;
        for (EngineFixture* f : {&decoded, &skipped}) {
          f->SetMode(mode);
          NewPicture(f->state, f->Settings());
        }
        const bool low_color = c.screen_bits <= 8;
        const PreviewDecoderObject& decoder = *skipped.state.Master.PreviewDecoder;
        if (!low_color) {
          EXPECT_TRUE(decoder.bands.empty());
          for (int ci = 0; ci < MAX_COMPONENTS; ++ci)
            EXPECT_FALSE(decoder.sweep.pristine[ci]);
          EXPECT_EQ(skipped.shell.Source()->bitmap.Pixels().size(), 0u);
        }
        for (int quality : {30, 90}) {
          for (bool levels : {false, true}) {
            SCOPED_TRACE("q" + std::to_string(quality) + (levels ? " with levels" : ""));
            for (EngineFixture* f : {&decoded, &skipped}) {
              std::fill(f->state.Levels.BlockLevelGrid.begin(),
                        f->state.Levels.BlockLevelGrid.end(), 0);
              if (levels) PaintPattern(f->state);
              Recompress(f->state, quality);
            }
            EXPECT_EQ(skipped.Output(), decoded.Output());
            EXPECT_EQ(skipped.state.ReferenceSize, decoded.state.ReferenceSize);
            EXPECT_EQ(skipped.shell.Compressed()->caption, decoded.shell.Compressed()->caption);
            if (low_color) {
              EXPECT_EQ(skipped.Preview().Pixels(), decoded.Preview().Pixels());
            } else {
              EXPECT_EQ(skipped.Preview().Pixels().size(), 0u);
              // A standard decode of the output, into a bitmap that held other
              // pixels, gives the preview the pass would have made.
              Bitmap picture;
              picture.Reset(c.width + 3, c.height, 24);
              std::fill(picture.TopDownRow(0), picture.TopDownRow(0) + picture.Stride(), 0xA5);
              DecodeOutputPreview(*skipped.state.WorkStream, JpegReporting{}, picture);
              EXPECT_EQ(picture.Pixels(), decoded.Preview().Pixels());
              EXPECT_EQ(picture.Width(), decoded.Preview().Width());
            }
          }
        }
        if (low_color) continue;
        skipped.state.SkipPreview = false;
        Recompress(skipped.state, 50);
        Recompress(decoded.state, 50);
        EXPECT_EQ(skipped.Output(), decoded.Output());
        EXPECT_EQ(skipped.Preview().Pixels(), decoded.Preview().Pixels());
      }
    }
  }
  ResetPassPool(PassThreadsFromEnvironment());
}

// A file the library cannot read is a library failure, raised as one.
TEST(CompressionPass, DecodingABrokenOutputFails) {
  MemoryStream broken(std::vector<std::uint8_t>{0xFF, 0xD8, 0xFF, 0x01, 0x02, 0x03});
  Bitmap picture;
  EXPECT_THROW(DecodeOutputPreview(broken, JpegReporting{}, picture), FatalLibraryError);
}

// Once the pass's arrays are freed, a save still writes the same bytes and the
// next pass opens the decoder again and makes the same output.
TEST(CompressionPass, ReleasedPassBuffersComeBackForTheNextPass) {
  for (bool skip : {false, true}) {
    SCOPED_TRACE(skip ? "without preview" : "with preview");
    EngineFixture kept, released;
    for (EngineFixture* f : {&kept, &released}) {
      f->state.SkipPreview = skip;
      f->Open(203, 171, ColorModeValue::Standard);
    }
    ReleasePassBuffers(released.state);
    EXPECT_FALSE(released.state.Master.PreviewDecoder);
    EXPECT_EQ(SavedOutputSize(released.state, true), SavedOutputSize(kept.state, true));
    EXPECT_EQ(released.Output(), kept.Output());
    for (EngineFixture* f : {&kept, &released}) Recompress(f->state, 40);
    EXPECT_EQ(released.Output(), kept.Output());
    EXPECT_EQ(released.shell.Compressed()->caption, kept.shell.Compressed()->caption);
  }
}

// The preview is decoded into the compressed view's own bitmap: after the first
// pass no pass allocates another picture for it, not even for a new, smaller
// picture, and the pad bytes of the reused rows are cleared of the old picture.
TEST(CompressionPass, PreviewReusesTheViewsStorage) {
  for (int screen_bits : {24, 8}) {
    SCOPED_TRACE(screen_bits);
    EngineFixture f;
    f.Load(40, 30, screen_bits);
    NewPicture(f.state, f.Settings());
    const std::uint8_t* storage = f.Preview().Pixels().data();
    f.Load(37, 23, screen_bits);
    NewPicture(f.state, f.Settings());
    EXPECT_EQ(f.Preview().Pixels().data(), storage);
    for (int quality : {5, 90, 70}) {
      f.state.Quality = quality;
      Recompress(f.state, f.state.Quality);
      EXPECT_EQ(f.Preview().Pixels().data(), storage) << "quality " << quality;
    }
    const Bitmap& preview = f.Preview();
    ASSERT_EQ(preview.Width(), 37);
    const int used = 37 * preview.BitsPerPixel() / 8;
    int pad_bytes_set = 0;
    for (int y = 0; y < preview.Height(); ++y)
      for (std::int64_t x = used; x < preview.Stride(); ++x)
        if (preview.TopDownRow(y)[x] != 0) ++pad_bytes_set;
    EXPECT_EQ(pad_bytes_set, 0);
  }
}

// The file's size is shown as soon as the file is coded, while the true-colour
// preview is still being written; the low-colour preview's reference size only
// comes with its rendering, so its caption waits for it. Either way the caption
// is the finished pass's.
TEST(CompressionPass, TheSizeIsShownBeforeThePreviewIsDone) {
  struct Case {
    int threads;
    int width, height;
    int screen_bits;
    bool early;
    bool in_bands = false;
  };
  const Case cases[] = {
      {1, 203, 171, 24, true},          {3, 203, 171, 24, true},
      {3, 1921, 1081, 24, true},        {16, 1921, 1081, 24, true},
      {1, 203, 171, 8, false},          {3, 1921, 1081, 8, false},
      {2, 203, 171, 24, true, true},    {3, 1921, 1081, 24, true, true},
      {16, 1921, 1081, 24, true, true}, {3, 1921, 1081, 8, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.threads) + " threads " + std::to_string(c.width) + "x" +
                 std::to_string(c.height) + " " + std::to_string(c.screen_bits) + " bits" +
                 (c.in_bands ? " in bands" : ""));
    ResetPassPool(c.threads);
    EngineFixture f;
    f.state.PassesInBands = c.in_bands;
    f.Load(c.width, c.height, c.screen_bits);
    NewPicture(f.state, f.Settings());
    f.state.Quality = 40;
    Recompress(f.state, f.state.Quality);
    const HeadlessView& view = *f.shell.Compressed();
    EXPECT_EQ(view.captioned_while_updating, c.early);
    EXPECT_FALSE(view.updating);
    EXPECT_EQ(view.caption, CompressedCaption(std::int64_t(f.Output().size()), f.state.ReferenceSize));
  }
  ResetPassPool(PassThreadsFromEnvironment());
}

// Passes repeat at any quality: going back reproduces the earlier file exactly.
TEST(CompressionPass, RepeatsExactlyAcrossQualities) {
  EngineFixture f;
  f.Load(37, 23);
  NewPicture(f.state, f.Settings());
  const std::vector<std::uint8_t> first = f.Output();
  f.state.Quality = 5;
  Recompress(f.state, f.state.Quality);
  EXPECT_NE(f.Output(), first);
  f.state.Quality = 70;
  Recompress(f.state, f.state.Quality);
  EXPECT_EQ(f.Output(), first);
}

// A pass that fails anywhere keeps the last good output, caption, reference
// size and preview (the compressed view's bitmap, which the failed pass had begun
// to overwrite, holds the last good pass's pixels and palette again); the next pass then gives exactly the file and preview a fresh picture
// state gives at that quality, on true-colour and low-colour displays alike, on
// one thread and on several, with the file coded from the decoded arrays or
// (IDCT tables not as expected) from an output set of its own.
TEST(CompressionPass, FailedPassLeavesThePictureReadyForTheNext) {
  struct Setup {
    int threads;
    bool own_tables;
    bool in_bands = false;
  };
  for (const Setup setup : {Setup{1, true}, Setup{3, true}, Setup{3, false}, Setup{3, true, true},
                            Setup{3, false, true}}) {
    ResetPassPool(setup.threads);
    PassFaults opening;
    opening.unexpected_idct_tables = !setup.own_tables;
    for (const PassFaultCase& c : kPassFaultCases) {
      for (int screen_bits : {24, 8}) {
        for (ColorModeValue mode : {ColorModeValue::Standard, ColorModeValue::Grayscale}) {
          SCOPED_TRACE(std::to_string(setup.threads) + " threads " +
                       (setup.in_bands ? "in bands " : "") +
                       (setup.own_tables ? "" : "unexpected IDCT tables ") + c.name + " " +
                       std::to_string(screen_bits) + " bits " + ColorModeName(mode));
          EngineFixture fresh;
          fresh.Load(203, 171, screen_bits);
          fresh.SetMode(mode);
          NewPicture(fresh.state, fresh.Settings());
          fresh.state.Quality = 30;
          Recompress(fresh.state, fresh.state.Quality);

          EngineFixture f;
          f.state.PassesInBands = setup.in_bands;
          f.Load(203, 171, screen_bits);
          f.SetMode(mode);
          {
            ScopedPassFaults tables(opening);
            NewPicture(f.state, f.Settings());
          }
          if (setup.threads > 1 && screen_bits > 8) {
            const PreviewDecoderObject& decoder = *f.state.Master.PreviewDecoder;
            EXPECT_EQ(decoder.in_bands, setup.in_bands && setup.own_tables);
            EXPECT_EQ(decoder.stripes_in_bands, !setup.in_bands && setup.own_tables);
          }
          const std::vector<std::uint8_t> last_good = f.Output();
          const std::string caption = f.shell.Compressed()->caption;
          const std::int64_t reference_size = f.state.ReferenceSize;
          const Bitmap last_good_preview = f.Preview();
          f.state.Quality = 30;
          {
            PassFaults failing = c.faults;
            failing.unexpected_idct_tables = opening.unexpected_idct_tables;
            ScopedPassFaults faults(failing);
            if (!c.fails) {
              Recompress(f.state, f.state.Quality);
              EXPECT_EQ(f.Output(), fresh.Output());
              EXPECT_EQ(f.Preview().Pixels(), fresh.Preview().Pixels());
              continue;
            }
            if (c.faults.library_error_in_half >= 0) {
              try {
                Recompress(f.state, f.state.Quality);
                ADD_FAILURE() << "no failure";
              } catch (const PassFailed& e) {
                EXPECT_EQ(e.caption, "Fatal Error, Aborting ...");
                EXPECT_EQ(std::string(e.what()), "Insufficient memory (case 99)");
              }
            } else {
              EXPECT_THROW(Recompress(f.state, f.state.Quality), std::bad_alloc);
            }
            // The failure is the front end's to show.
            EXPECT_TRUE(f.shell.messages.empty());
          }
          ASSERT_TRUE(f.state.WorkStream);
          EXPECT_EQ(f.Output(), last_good);
          EXPECT_EQ(f.shell.Compressed()->caption, caption);
          EXPECT_EQ(f.state.ReferenceSize, reference_size);
          EXPECT_TRUE(SameBitmap(f.Preview(), last_good_preview));
          EXPECT_FALSE(f.shell.Compressed()->updating);

          Recompress(f.state, f.state.Quality);
          EXPECT_EQ(f.Output(), fresh.Output());
          EXPECT_EQ(f.Preview().Pixels(), fresh.Preview().Pixels());
          EXPECT_EQ(f.shell.Compressed()->caption, fresh.shell.Compressed()->caption);
          f.state.Quality = 70;
          Recompress(f.state, f.state.Quality);
          EXPECT_EQ(f.Output(), last_good);
        }
      }
    }
  }
  ResetPassPool(PassThreadsFromEnvironment());
}

// A pass whose first attempt fails when the picture is opened leaves no output
// at all; the picture is open nonetheless, and the next pass makes the output.
TEST(CompressionPass, FailedFirstPassLeavesNoOutput) {
  EngineFixture fresh;
  fresh.Open(37, 23, ColorModeValue::Standard);
  EngineFixture f;
  f.Load(37, 23);
  {
    ScopedPassFaults faults({false, -1, 1});
    EXPECT_THROW(NewPicture(f.state, f.Settings()), PassFailed);
  }
  EXPECT_FALSE(f.state.WorkStream);
  EXPECT_TRUE(f.state.PictureLoaded);
  Recompress(f.state, f.state.Quality);
  EXPECT_EQ(f.Output(), fresh.Output());
  EXPECT_EQ(f.Preview().Pixels(), fresh.Preview().Pixels());
}

// The first pass of a new master replaces the output of the old one. When it
// fails, the compressed view shows what it showed before: after a change of
// colour mode the old master's last preview, and for a new picture nothing, not
// the rows the failed pass had written.
TEST(CompressionPass, FailedFirstPassOfAMasterShowsNoPixelsOfItsOwn) {
  for (int screen_bits : {24, 8}) {
    for (const PassFaultCase& c : kPassFaultCases) {
      if (!c.fails) continue;
      SCOPED_TRACE(std::string(c.name) + " " + std::to_string(screen_bits) + " bits");
      EngineFixture f;
      f.Open(203, 171, ColorModeValue::Standard, screen_bits);
      const Bitmap last_good_preview = f.Preview();
      const std::string caption = f.shell.Compressed()->caption;
      f.SetMode(ColorModeValue::Grayscale);
      {
        ScopedPassFaults faults(c.faults);
        EXPECT_ANY_THROW(BuildMaster(f.state, f.Settings()));
      }
      EXPECT_FALSE(f.state.WorkStream);
      EXPECT_EQ(f.shell.Compressed()->caption, caption);
      EXPECT_TRUE(SameBitmap(f.Preview(), last_good_preview));
      EXPECT_FALSE(f.shell.Compressed()->updating);

      f.Load(97, 61, screen_bits);
      {
        ScopedPassFaults faults(c.faults);
        EXPECT_ANY_THROW(NewPicture(f.state, f.Settings()));
      }
      EXPECT_FALSE(f.state.WorkStream);
      EXPECT_TRUE(f.Preview().Empty());
      EXPECT_FALSE(f.shell.Compressed()->updating);
    }
  }
}

TEST(OutputJpeg, MarkersTablesAndHuffmanSlots) {
  for (const ModeLayout& c : kModeLayouts) {
    SCOPED_TRACE(ColorModeName(c.mode));
    EngineFixture f;
    f.Open(37, 23, c.mode);
    const std::vector<int> markers = Markers(f.Output());
    std::vector<int> expected = {0xD8, 0xE0};
    expected.insert(expected.end(), c.dqt, 0xDB);
    expected.push_back(0xC0);
    expected.insert(expected.end(), c.dht, 0xC4);
    expected.push_back(0xDA);
    expected.push_back(0xD9);
    EXPECT_EQ(markers, expected);

    const auto jfif = Segments(f.Output(), 0xE0);
    ASSERT_EQ(jfif.size(), 1u);
    // "JFIF\0", version 1.01, density unit 0, density 1 x 1.
    EXPECT_EQ(std::vector<std::uint8_t>(jfif[0].begin(), jfif[0].begin() + 12),
              (std::vector<std::uint8_t>{'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1}));
    for (const auto& dht : Segments(f.Output(), 0xC4)) {
      const int id = dht[0] & 0x0F;
      if (c.mode == ColorModeValue::Grayscale) EXPECT_EQ(id, 0);
    }
    const auto dqt = Segments(f.Output(), 0xDB);
    for (std::size_t i = 0; i < dqt.size(); ++i) EXPECT_EQ(dqt[i][0], i);  // 8-bit, slot i
    const auto sof = Segments(f.Output(), 0xC0);
    ASSERT_EQ(sof.size(), 1u);
    const int components = sof[0][5];
    EXPECT_EQ(components, c.mode == ColorModeValue::Grayscale ? 1 : 3);
    for (int ci = 0; ci < components; ++ci) EXPECT_EQ(sof[0][6 + 3 * ci], ci + 1);
    const int y_sampling = sof[0][7];
    EXPECT_EQ(y_sampling, c.mode == ColorModeValue::Standard ? 0x22 : 0x11);
  }
}

TEST(CompressedCaption, PercentOfTheReferenceSize) {
  struct Case {
    std::int64_t size, reference;
    const char* caption;
  };
  const Case cases[] = {
      {3456, 28800, "12% 3456 Bytes"},
      {1523, 2497, "60% 1523 Bytes"},
      {0, 100, "0% 0 Bytes"},
      {999, 1000, "99% 999 Bytes"},
      {1000, 1000, "100% 1000 Bytes"},
      // Beyond 21 MB a 32-bit product would wrap.
      {30000000, 72000050, "41% 30000000 Bytes"},
  };
  for (const Case& c : cases) EXPECT_EQ(CompressedCaption(c.size, c.reference), c.caption);
}

}  // namespace
}  // namespace zentrik::test
