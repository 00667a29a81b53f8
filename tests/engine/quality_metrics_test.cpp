// Picture metrics against numbers computed independently, and the quality searches
// on synthetic measurements and on real passes.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "engine/metrics.h"
#include "engine/quality_search.h"
#include "engine/save_output.h"
#include "engine_test_support.h"
#include "regions/level_grids.h"

namespace zentrik {
namespace {

Bitmap LoadFixture(const std::string& name) {
  auto stream = MemoryStream::LoadFromFile(std::string(ZENTRIK_TEST_DATA) + "/metrics/" + name);
  Bitmap bitmap;
  bitmap.LoadFromStream(*stream);
  return bitmap;
}

// PSNR (RGB) as ImageMagick 6.9 `compare -metric PSNR` gives it; luma PSNR as the
// same tool gives it on both pictures converted with
// -fx "0.299*r+0.587*g+0.114*b"; SSIM from a direct per-window computation of
// the stated window (8 x 8 uniform, step 4) in a separate Python program.
struct Expected {
  const char* name;
  double psnr_rgb;
  double psnr_luma;
  double ssim;
};

TEST(PictureMetrics, AgreeWithIndependentTools) {
  // 45 x 27 has partial blocks and cells at both edges; 6 x 5 is one small window.
  const Expected cases[] = {{"pattern", 33.9792, 41.2537, 0.97854},
                            {"tiny", 33.8965, 39.7864, 0.99910}};
  for (const Expected& c : cases) {
    SCOPED_TRACE(c.name);
    const Bitmap source = LoadFixture(std::string(c.name) + "_source.bmp");
    const Bitmap preview = LoadFixture(std::string(c.name) + "_preview.bmp");
    const PictureMetrics m = ComparePictures(source, preview);
    EXPECT_NEAR(m.whole.psnr_rgb, c.psnr_rgb, 0.01);
    EXPECT_NEAR(m.whole.psnr_luma, c.psnr_luma, 0.01);
    EXPECT_NEAR(m.whole.ssim, c.ssim, 0.001);
    EXPECT_FALSE(m.has_regions);
    for (const auto& level : m.levels) EXPECT_FALSE(level);
  }
}

TEST(PictureMetrics, PerRegionLevel) {
  const Bitmap source = LoadFixture("pattern_source.bmp");
  const Bitmap preview = LoadFixture("pattern_preview.bmp");
  // 6 x 4 cells; blocks (1,1) and (2,1) at level 2, (4,2) at level 3.
  std::vector<std::uint8_t> grid(6 * 4, 0);
  grid[1 * 6 + 1] = grid[1 * 6 + 2] = 2;
  grid[2 * 6 + 4] = 3;
  const PictureMetrics m = ComparePictures(source, preview, grid);
  EXPECT_TRUE(m.has_regions);
  EXPECT_NEAR(m.whole.psnr_rgb, 33.9790, 0.001);
  ASSERT_TRUE(m.levels[0] && m.levels[2] && m.levels[3]);
  EXPECT_FALSE(m.levels[1]);
  const struct {
    int level;
    double psnr_luma, psnr_rgb, ssim;
  } levels[] = {{0, 41.3231, 34.1656, 0.98042},
                {2, 40.3326, 32.8662, 0.97607},
                {3, 42.3215, 33.6118, 0.96559}};
  for (const auto& l : levels) {
    SCOPED_TRACE(l.level);
    EXPECT_NEAR(m.levels[l.level]->psnr_luma, l.psnr_luma, 0.001);
    EXPECT_NEAR(m.levels[l.level]->psnr_rgb, l.psnr_rgb, 0.001);
    EXPECT_NEAR(m.levels[l.level]->ssim, l.ssim, 0.0001);
  }
  // A look target is measured on the unmarked area.
  EXPECT_DOUBLE_EQ(TargetSsim(m), m.levels[0]->ssim);
  // A grid of another shape is not the picture's: it is ignored.
  EXPECT_FALSE(ComparePictures(source, preview, std::vector<std::uint8_t>(5, 1)).has_regions);
}

TEST(PictureMetrics, IdenticalAndMismatchedPictures) {
  const Bitmap source = LoadFixture("pattern_source.bmp");
  const PictureMetrics same = ComparePictures(source, source);
  EXPECT_EQ(same.whole.psnr_rgb, kIdenticalPsnr);
  EXPECT_EQ(same.whole.psnr_luma, kIdenticalPsnr);
  EXPECT_DOUBLE_EQ(same.whole.ssim, 1.0);
  EXPECT_THROW(ComparePictures(source, LoadFixture("tiny_source.bmp")), std::invalid_argument);
  EXPECT_THROW(ComparePictures(source, Bitmap{}), std::invalid_argument);
}

// The searches on measurements given as tables: every case names what the
// bisection alone would miss or get right.
TEST(QualitySearch, SizeAndLookOnTables) {
  auto monotonic = [](int q) { return std::int64_t(q) * 100; };
  // A bump the bisection lands on: 62 is larger than 63.
  auto dip = [](int q) -> std::int64_t { return q == 62 ? 7000 : q * 100; };
  const struct {
    const char* what;
    std::int64_t limit;
    std::function<std::int64_t(int)> size;
    int quality;
    bool met;
  } sizes[] = {
      {"boundary", 5050, monotonic, 50, true},   {"everything fits", 1000000, monotonic, 100, true},
      {"nothing fits", 50, monotonic, 1, false}, {"exactly the limit", 4200, monotonic, 42, true},
      {"beyond a dip", 6300, dip, 63, true},
  };
  for (const auto& c : sizes) {
    SCOPED_TRACE(c.what);
    int measured = 0;
    std::map<int, int> times;
    const SearchOutcome o = HighestQualityWithin(c.limit, [&](int q) {
      ++measured;
      ++times[q];
      return c.size(q);
    });
    EXPECT_EQ(o.quality, c.quality);
    EXPECT_EQ(o.met, c.met);
    EXPECT_EQ(o.steps, measured);
    EXPECT_LE(measured, 12);
    for (auto [q, n] : times) EXPECT_EQ(n, 1) << q;
  }
  auto look = [](int q) { return 1.0 - 1.0 / (q + 1); };
  const struct {
    double target;
    int quality;
    bool met;
  } looks[] = {{0.95, 19, true}, {0.0, 1, true}, {0.999, 100, false}};
  for (const auto& c : looks) {
    SCOPED_TRACE(c.target);
    const SearchOutcome o = LowestQualityReaching(c.target, look);
    EXPECT_EQ(o.quality, c.quality);
    EXPECT_EQ(o.met, c.met);
  }
}

// Real passes: the chosen quality fits and the next one up does not; the displayed
// pass is the chosen one; regions at a higher level let a higher quality fit.
TEST(QualitySearch, TargetSizeOnPasses) {
  for (const bool progressive : {false, true}) {
    SCOPED_TRACE(progressive);
    test::EngineFixture f;
    f.Open(160, 120, ColorModeValue::Standard);
    Recompress(f.state, 90);
    const std::int64_t limit = SavedOutputSize(f.state, progressive) * 6 / 10;
    const QualitySearchResult r = SearchTargetSize(f.state, limit, progressive);
    ASSERT_TRUE(r.outcome.met);
    EXPECT_LE(r.saved_size, limit);
    EXPECT_EQ(f.state.Quality, r.outcome.quality);
    EXPECT_EQ(SavedOutputSize(f.state, progressive), r.saved_size);
    EXPECT_EQ(f.shell.Compressed()->caption, r.pass.caption);
    Recompress(f.state, r.outcome.quality + 1);
    EXPECT_GT(SavedOutputSize(f.state, progressive), limit);

    // Compressing everything but a corner harder leaves room for a higher quality.
    FillLevelGrid(f.state.Levels, ExtraLevel::CompressMax);
    f.state.Levels.BlockLevelGrid[0] = 0;
    const QualitySearchResult marked = SearchTargetSize(f.state, limit, progressive);
    EXPECT_GT(marked.outcome.quality, r.outcome.quality);
    EXPECT_LE(marked.saved_size, limit);
  }
  test::EngineFixture f;
  f.Open(64, 64, ColorModeValue::Standard);
  const QualitySearchResult none = SearchTargetSize(f.state, 10, false);
  EXPECT_FALSE(none.outcome.met);
  EXPECT_EQ(f.state.Quality, 1);
}

TEST(QualitySearch, TargetSsimOnPasses) {
  test::EngineFixture f;
  f.Open(160, 120, ColorModeValue::Standard);
  const QualitySearchResult r = SearchTargetSsim(f.state, 0.95, false);
  ASSERT_TRUE(r.outcome.met);
  ASSERT_TRUE(r.metrics);
  EXPECT_GE(TargetSsim(*r.metrics), 0.95);
  EXPECT_DOUBLE_EQ(TargetSsim(MeasurePass(f.state)), TargetSsim(*r.metrics));
  ASSERT_GT(r.outcome.quality, 1);
  Recompress(f.state, r.outcome.quality - 1);
  EXPECT_LT(TargetSsim(MeasurePass(f.state)), 0.95);
}

}  // namespace
}  // namespace zentrik
