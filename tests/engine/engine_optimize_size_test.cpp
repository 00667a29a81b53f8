// The size-optimising pass: the file is a clean baseline JPEG the library decodes
// without a warning, the preview is its standard decode, the levels still hold,
// and the file is smaller than the rounding pass's at the same quality.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/block_requantizer.h"
#include "engine/preview_decoder.h"
#include "engine/worker_pool.h"
#include "engine_test_support.h"

namespace zentrik::test {
namespace {

int WarningsOfDecode(const std::vector<std::uint8_t>& jpeg) {
  Decoder d(jpeg);
  jpeg_start_decompress(&d.cinfo);
  std::vector<std::uint8_t> row(std::size_t{d.cinfo.output_width} * d.cinfo.output_components);
  JSAMPROW p = row.data();
  while (d.cinfo.output_scanline < d.cinfo.output_height) jpeg_read_scanlines(&d.cinfo, &p, 1);
  jpeg_finish_decompress(&d.cinfo);
  return static_cast<int>(d.err.num_warnings);
}

void ExpectPreviewIsTheDecode(EngineFixture& f) {
  const PictureState& s = f.state;
  int components = 0;
  const std::vector<std::uint8_t> pixels = DecodePixels(f.Output(), &components);
  const Bitmap& preview = f.Preview();
  int differing = 0;
  for (int y = 0; y < s.PictureHeight; ++y)
    for (int x = 0; x < s.PictureWidth; ++x) {
      const auto rgb = preview.PixelRgb(x, y);
      const std::size_t at = (std::size_t(y) * s.PictureWidth + x) * components;
      for (int c = 0; c < 3; ++c) differing += rgb[c] != pixels[at + (components == 1 ? 0 : c)];
    }
  EXPECT_EQ(differing, 0) << "preview samples differing from a standard decode";
}

// Every block of the file against the master's: a DC within a step of the rounded
// one, no AC value above the rounded one or of the other sign, and none the block's
// level drops. Returns how many DCs differ from the rounded ones.
int ExpectBlocksWithinRoundingAndLevels(EngineFixture& f, int level) {
  const Coefficients out = ReadCoefficients(f.Output());
  const Coefficients master = ReadCoefficients(f.state.Master.MasterStream->Bytes());
  int wrong = 0;
  int moved_dcs = 0;
  for (std::size_t ci = 0; ci < out.blocks.size(); ++ci) {
    const int component_level =
        f.state.ColorMode == ColorModeValue::ExtraColor && ci == 0 ? std::max(level - 1, 0) : level;
    for (std::size_t at = 0; at < out.blocks[ci].size(); at += 64) {
      JBLOCK rounded;
      std::copy_n(master.blocks[ci].begin() + static_cast<std::ptrdiff_t>(at), 64, rounded);
      RequantizeBlock(rounded, out.tables[ci].data());
      if (std::abs(out.blocks[ci][at] - rounded[0]) > 1) ++wrong;
      moved_dcs += out.blocks[ci][at] != rounded[0];
      for (int k = 1; k < 64; ++k) {
        const int v = out.blocks[ci][at + k];
        const int m = std::abs(v);
        if (m > std::abs(rounded[k]) || (v != 0 && (v > 0) != (rounded[k] > 0))) ++wrong;
        if (m != 0 && m <= component_level) ++wrong;
        if (component_level >= 2 && (m == 4 || m == 8 || m == 9 || (m >= 16 && m <= 18))) ++wrong;
      }
    }
  }
  EXPECT_EQ(wrong, 0) << "values outside the rounding or the level";
  return moved_dcs;
}

// Also in passes in bands, whose blocks are searched for again band by band after
// the sweep that counted them.
TEST(OptimizeSizePass, CleanFileExactPreviewLevelsKept) {
  const ColorModeValue modes[] = {ColorModeValue::Grayscale, ColorModeValue::ExtraColor,
                                  ColorModeValue::Standard};
  const std::pair<int, int> sizes[] = {{1, 1}, {37, 23}, {203, 171}};
  struct Setup {
    int threads;
    bool in_bands;
  };
  for (const Setup setup : {Setup{PassThreadsFromEnvironment(), false}, Setup{2, true},
                            Setup{3, true}, Setup{16, true}}) {
    ResetPassPool(setup.threads);
    for (ColorModeValue mode : modes) {
      for (auto [w, h] : sizes) {
        EngineFixture f;
        f.state.PassesInBands = setup.in_bands;
        f.Open(w, h, mode);
        f.state.OptimizeSize = true;
        for (int quality : {1, 40, 70, 95, 100}) {
          for (int level : {0, 2, 3}) {
            for (const std::optional<QuantTableSet> tables :
                 {std::optional(QuantTableSet::Standard), std::optional(QuantTableSet::Tuned),
                  std::optional<QuantTableSet>()}) {
              SCOPED_TRACE(std::to_string(setup.threads) + " threads " +
                           (setup.in_bands ? "in bands " : "") + ColorModeName(mode) + " " +
                           std::to_string(w) + "x" + std::to_string(h) + " q" +
                           std::to_string(quality) + " level " + std::to_string(level) +
                           (!tables                           ? " perceptual tables"
                            : *tables == QuantTableSet::Tuned ? " tuned tables"
                                                              : " standard tables"));
              std::fill(f.state.Levels.BlockLevelGrid.begin(), f.state.Levels.BlockLevelGrid.end(),
                        static_cast<std::uint8_t>(level));
              f.state.Tables = tables;
              Recompress(f.state, quality);
              EXPECT_EQ(WarningsOfDecode(f.Output()), 0);
              EXPECT_TRUE(LibraryOptimisedCopy(f.Output()) == f.Output())
                  << "Huffman tables not the optimal ones of the blocks";
              ExpectPreviewIsTheDecode(f);
              ExpectBlocksWithinRoundingAndLevels(f, level);
            }
          }
        }
      }
    }
  }
  ResetPassPool(PassThreadsFromEnvironment());
}

// On a photograph-like picture the search saves bytes at every usual quality
// against rounding with the same tables, and switching it off gives back the
// rounding pass's file with the standard tables byte for byte.
TEST(OptimizeSizePass, SmallerThanRoundingAndOffRestoresIt) {
  EngineFixture f;
  f.Open(203, 171, ColorModeValue::Standard);
  for (int quality : {40, 70, 90}) {
    for (const QuantTableSet tables : {QuantTableSet::Standard, QuantTableSet::Perceptual}) {
      SCOPED_TRACE("q" + std::to_string(quality) +
                   (tables == QuantTableSet::Standard ? " standard" : " perceptual"));
      f.state.OptimizeSize = false;
      f.state.Tables.reset();
      Recompress(f.state, quality);
      const std::vector<std::uint8_t> plain = f.Output();
      f.state.Tables = tables;
      Recompress(f.state, quality);
      const std::vector<std::uint8_t> rounded = f.Output();
      EXPECT_EQ(rounded == plain, tables == QuantTableSet::Standard);
      f.state.OptimizeSize = true;
      if (tables == QuantTableSet::Perceptual) f.state.Tables.reset();
      Recompress(f.state, quality);
      EXPECT_LT(f.Output().size(), rounded.size());
      // The row search moves some DCs off their rounded values.
      EXPECT_GT(ExpectBlocksWithinRoundingAndLevels(f, 0), 0);
      f.state.OptimizeSize = false;
      f.state.Tables.reset();
      Recompress(f.state, quality);
      EXPECT_TRUE(f.Output() == plain);
    }
  }
}

}  // namespace
}  // namespace zentrik::test
