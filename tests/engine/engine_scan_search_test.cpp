// The progressive file of the size-optimising mode: a script of the cheapest scan
// variants, never larger than the standard script's file, decoding to exactly the
// blocks of the baseline file; the plain mode keeps the standard script.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

#include "engine/save_output.h"
#include "engine/scan_search.h"
#include "engine_test_support.h"

namespace zentrik::test {
namespace {

// The library's progressive transcode of a file with optimised tables: the
// standard script when script is null.
std::vector<std::uint8_t> ProgressiveCopy(const std::vector<std::uint8_t>& jpeg,
                                          const ScanScript* script) {
  Decoder d(jpeg);
  jvirt_barray_ptr* arrays = jpeg_read_coefficients(&d.cinfo);
  std::vector<std::uint8_t> out =
      TranscodeCoefficients(d, arrays, true, [script](jpeg_compress_struct& cinfo) {
        if (script) {
          cinfo.scan_info = script->scans.data();
          cinfo.num_scans = static_cast<int>(script->scans.size());
        } else {
          jpeg_simple_progression(&cinfo);
        }
      });
  jpeg_finish_decompress(&d.cinfo);
  return out;
}

// The warnings of reading the coefficients and of a full decode.
int WarningsOfReading(const std::vector<std::uint8_t>& jpeg) {
  int warnings = 0;
  {
    Decoder d(jpeg);
    jpeg_read_coefficients(&d.cinfo);
    jpeg_finish_decompress(&d.cinfo);
    warnings += static_cast<int>(d.err.num_warnings);
  }
  Decoder d(jpeg);
  jpeg_start_decompress(&d.cinfo);
  std::vector<std::uint8_t> row(std::size_t{d.cinfo.output_width} * d.cinfo.output_components);
  JSAMPROW p = row.data();
  while (d.cinfo.output_scanline < d.cinfo.output_height) jpeg_read_scanlines(&d.cinfo, &p, 1);
  jpeg_finish_decompress(&d.cinfo);
  return warnings + static_cast<int>(d.err.num_warnings);
}

std::vector<std::uint8_t> ProgressiveOutput(PictureState& state) {
  std::vector<std::uint8_t> bytes;
  EmitOutput(state, true, [&](const MemoryStream& s) { bytes = s.Bytes(); });
  return bytes;
}

void ExpectSameBlocks(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  const Coefficients ca = ReadCoefficients(a);
  const Coefficients cb = ReadCoefficients(b);
  EXPECT_EQ(ca.tables, cb.tables);
  EXPECT_EQ(ca.blocks, cb.blocks) << "blocks differ";
}

TEST(ProgressiveScanSearch, NoLargerThanStandardSameBlocksPlainModeUnchanged) {
  const ColorModeValue modes[] = {ColorModeValue::Grayscale, ColorModeValue::ExtraColor,
                                  ColorModeValue::Standard};
  const std::pair<int, int> sizes[] = {{1, 1}, {37, 23}, {203, 171}};
  bool saved_somewhere = false;
  for (ColorModeValue mode : modes) {
    for (auto [w, h] : sizes) {
      EngineFixture f;
      f.Open(w, h, mode);
      for (int quality : {20, 75, 95}) {
        SCOPED_TRACE(std::string(ColorModeName(mode)) + " " + std::to_string(w) + "x" +
                     std::to_string(h) + " q" + std::to_string(quality));
        f.state.OptimizeSize = false;
        Recompress(f.state, quality);
        EXPECT_TRUE(ProgressiveOutput(f.state) == ProgressiveCopy(f.Output(), nullptr))
            << "plain mode: not the standard script's file";

        f.state.OptimizeSize = true;
        Recompress(f.state, quality);
        const std::vector<std::uint8_t> baseline = f.Output();
        const std::vector<std::uint8_t> coded = ProgressiveOutput(f.state);
        const std::vector<std::uint8_t> standard = ProgressiveCopy(baseline, nullptr);
        EXPECT_LE(coded.size(), standard.size());
        saved_somewhere |= coded.size() < standard.size();
        EXPECT_EQ(CountMarkers(Markers(coded), 0xC2), 1);
        EXPECT_EQ(Segments(coded, 0xDB), Segments(baseline, 0xDB));
        EXPECT_EQ(WarningsOfReading(coded), 0);
        ExpectSameBlocks(coded, baseline);
        EXPECT_EQ(f.Output(), baseline) << "OutputJpeg stays in place";
        EXPECT_EQ(ProgressiveOutputSize(f.state), static_cast<std::int64_t>(coded.size()));
      }
    }
  }
  EXPECT_TRUE(saved_somewhere) << "the search never beat the standard script";
}

// Every combination of variants is a script the library codes and decodes without
// a warning to the same blocks; all variants 0 are the standard script; and a
// group's scans cost the same bytes whatever the other groups do, which is what
// lets the search pick each group on its own: its file is the smallest of them all.
TEST(ProgressiveScanSearch, EveryScriptValidAndGroupCostsIndependent) {
  for (ColorModeValue mode : {ColorModeValue::Grayscale, ColorModeValue::Standard}) {
    SCOPED_TRACE(ColorModeName(mode));
    EngineFixture f;
    f.Open(37, 23, mode);
    Recompress(f.state, 60);
    const std::vector<std::uint8_t> baseline = f.Output();
    const int components = mode == ColorModeValue::Grayscale ? 1 : 3;
    const int groups = ScanGroupCount(components);
    std::map<std::pair<int, int>, std::int64_t> cost_of;  // (group, variant) -> bytes
    std::map<std::size_t, int> header_sizes;
    std::vector<int> variant(groups, 0);
    int scripts = 0;
    std::size_t smallest = SIZE_MAX;
    while (true) {
      const ScanScript script = BuildScanScript(components, variant);
      const std::vector<std::uint8_t> coded = ProgressiveCopy(baseline, &script);
      if (scripts++ == 0) EXPECT_TRUE(coded == ProgressiveCopy(baseline, nullptr));
      EXPECT_EQ(WarningsOfReading(coded), 0);
      ExpectSameBlocks(coded, baseline);
      smallest = std::min(smallest, coded.size());
      const std::vector<std::int64_t> scans = ScanCosts(coded.data(), coded.size());
      ASSERT_EQ(scans.size(), script.scans.size());
      EXPECT_EQ(CountMarkers(Markers(coded), 0xDA), static_cast<int>(scans.size()));
      std::vector<std::int64_t> sum(groups, 0);
      std::int64_t all = 0;
      for (std::size_t i = 0; i < scans.size(); ++i) {
        sum[script.group_of_scan[i]] += scans[i];
        all += scans[i];
      }
      ++header_sizes[coded.size() - static_cast<std::size_t>(all)];
      for (int g = 0; g < groups; ++g) {
        const auto [at, fresh] = cost_of.emplace(std::make_pair(g, variant[g]), sum[g]);
        EXPECT_EQ(at->second, sum[g]) << "group " << g << " variant " << variant[g];
      }
      int g = 0;
      while (g < groups && ++variant[g] == ScanVariantCount(components, g)) variant[g++] = 0;
      if (g == groups) break;
    }
    EXPECT_EQ(header_sizes.size(), 1u) << "headers of different sizes";
    f.state.OptimizeSize = true;
    EXPECT_EQ(ProgressiveOutput(f.state).size(), smallest);
  }
}

}  // namespace
}  // namespace zentrik::test
