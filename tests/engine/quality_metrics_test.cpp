// Picture metrics against numbers computed independently, and the quality searches
// on synthetic measurements and on real passes.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <string>

#include "engine/metrics.h"
#include "engine/quality_search.h"
#include "engine/save_output.h"
#include "engine/worker_pool.h"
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

// A raised stop flag gives up the comparison of large and small pictures alike;
// a lowered one changes nothing.
TEST(PictureMetrics, StopFlag) {
  for (const char* name : {"pattern_source.bmp", "tiny_source.bmp"}) {
    SCOPED_TRACE(name);
    const Bitmap source = LoadFixture(name);
    std::atomic<bool> stop{true};
    EXPECT_THROW(ComparePictures(source, source, {}, &stop), ComparisonStopped);
    stop = false;
    EXPECT_DOUBLE_EQ(ComparePictures(source, source, {}, &stop).whole.ssim, 1.0);
  }
}

// Tall pictures are compared in bands of rows on the pass pool: every pixel and
// window counts once, across band edges too, whatever the number of threads. The
// reference is the direct computation of every window.
TEST(PictureMetrics, BandsCountEveryPixelAndWindowOnce) {
  const struct { int width, height; } sizes[] = {{9, 64}, {13, 65}, {21, 131}, {8, 203}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
    Bitmap a, b;
    a.Reset(size.width, size.height, 24);
    b.Reset(size.width, size.height, 24);
    std::uint32_t seed = 12345;
    auto next = [&seed] {
      seed = seed * 1103515245u + 12345u;
      return static_cast<std::uint8_t>(seed >> 24);
    };
    for (int y = 0; y < size.height; ++y) {
      for (int i = 0; i < 3 * size.width; ++i) {
        const std::uint8_t v = static_cast<std::uint8_t>((y * 7 + i * 3) & 0xFF);
        a.TopDownRow(y)[i] = v;
        b.TopDownRow(y)[i] = static_cast<std::uint8_t>(v ^ (next() & 0x0F));
      }
    }
    auto luma = [](const Bitmap& bm, int x, int y) {
      const std::array<std::uint8_t, 3> p = bm.PixelRgb(x, y);
      return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
    };
    double rgb_error = 0;
    for (int y = 0; y < size.height; ++y)
      for (int x = 0; x < size.width; ++x)
        for (int c = 0; c < 3; ++c) {
          const double d = double(a.PixelRgb(x, y)[c]) - double(b.PixelRgb(x, y)[c]);
          rgb_error += d * d;
        }
    const double psnr_rgb =
        10 * std::log10(255.0 * 255.0 / (rgb_error / (3.0 * size.width * size.height)));
    double ssim = 0;
    int windows = 0;
    const double c1 = (0.01 * 255) * (0.01 * 255), c2 = (0.03 * 255) * (0.03 * 255);
    for (int y = 0; y + 8 <= size.height / 4 * 4; y += 4) {
      for (int x = 0; x + 8 <= size.width / 4 * 4; x += 4) {
        double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
        for (int j = y; j < y + 8; ++j)
          for (int i = x; i < x + 8; ++i) {
            const double p = luma(a, i, j), q = luma(b, i, j);
            sx += p, sy += q, sxx += p * p, syy += q * q, sxy += p * q;
          }
        const double mx = sx / 64, my = sy / 64;
        const double vx = sxx / 64 - mx * mx, vy = syy / 64 - my * my, cxy = sxy / 64 - mx * my;
        ssim += ((2 * mx * my + c1) * (2 * cxy + c2)) / ((mx * mx + my * my + c1) * (vx + vy + c2));
        ++windows;
      }
    }
    ssim /= windows;
    for (int threads : {1, 3}) {
      SCOPED_TRACE(threads);
      WorkerPool pool(threads);
      const PassPoolScope scope(pool);
      const PictureMetrics m = ComparePictures(a, b);
      EXPECT_NEAR(m.whole.psnr_rgb, psnr_rgb, 1e-9);
      EXPECT_NEAR(m.whole.ssim, ssim, 1e-12);
    }
  }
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
