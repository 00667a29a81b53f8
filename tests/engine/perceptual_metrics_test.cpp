// SSIMULACRA2 and Butteraugli against the reference tools' scores for the same
// pictures, identical pictures, small pictures, region levels, tiles and threads.
#include <gtest/gtest.h>
#include <jxl/butteraugli.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <string>

#include "engine/butteraugli_distance.h"
#include "engine/metrics.h"
#include "engine/perceptual_metrics.h"
#include "engine/ssimulacra2.h"
#include "engine/worker_pool.h"
#include "perceptual_fixtures.h"

namespace zentrik {
namespace {

using test::Distorted;
using test::Distortion;
using test::PerceptualSource;

// The scores of the fixture pairs (written out as PPM by WritePpm): SSIMULACRA2 and
// butteraugli_main --pnorm 3 built from the public libjxl 0.11.1 sources, and the
// max and 3-norm of the butteraugli API of the distribution's libjxl 0.7, which the
// engine links (0.11's butteraugli differs from 0.7's by up to 5 %). A negative
// butteraugli_main value: not recorded.
struct OracleCase {
  int width, height;
  Distortion distortion;
  double ssimulacra2;
  double tool_max = -1, tool_3norm = -1;
  double api_max = -1, api_3norm = -1;
};

const OracleCase kOracle[] = {
    // 6 scales; 4:3 with odd sizes at the coarse scales; the smallest the tool
    // takes (2 scales); 13 x 9 (the 1:2 scale is 7 x 5, the last); tall and narrow,
    // four scales; 16 x 16, three.
    {64, 64, Distortion::Blocking, 45.28712222, 7.1564025879, 3.567834, 7.129571, 3.551683},
    {64, 64, Distortion::Blur, 55.26297598, 4.8888778687, 2.506516, 4.887557, 2.501703},
    {64, 64, Distortion::Noise, 73.08677930, 1.4543304443, 0.805044, 1.456353, 0.805981},
    {64, 64, Distortion::ColourShift, 82.20822710, 4.1943688393, 2.993589, 4.033465, 2.872339},
    {200, 150, Distortion::Blocking, 34.53329633, 6.8233690262, 2.835497, 6.818273, 2.828486},
    {200, 150, Distortion::Blur, 46.06931896, 4.9869723320, 2.296116, 4.991188, 2.291338},
    {200, 150, Distortion::Noise, 81.24010533, 1.5753288269, 0.840036, 1.577900, 0.841063},
    {200, 150, Distortion::ColourShift, 74.45855757, 4.5336017609, 3.276180, 4.325247, 3.128703},
    {8, 8, Distortion::Blocking, 85.88039563, 5.7061367035, 3.655197, 5.623434, 3.602292},
    {8, 8, Distortion::Blur, 87.27270003, 3.1009085178, 2.606201, 3.072165, 2.576276},
    {8, 8, Distortion::Noise, 95.24255126, 0.6322212219, 0.442966, 0.627757, 0.437745},
    {8, 8, Distortion::ColourShift, 95.92518692, 1.4259631634, 1.271663, 1.364054, 1.218062},
    {13, 9, Distortion::Blocking, 85.29188535, 5.1154689789, 3.835148, 5.088943, 3.803624},
    {13, 9, Distortion::Blur, 87.32283540, 3.2657089233, 2.316884, 3.264814, 2.312306},
    {13, 9, Distortion::Noise, 94.87380434, 0.8466085196, 0.622760, 0.843638, 0.619337},
    {13, 9, Distortion::ColourShift, 96.15239043, 1.5404806137, 1.196745, 1.481447, 1.149298},
    {37, 300, Distortion::Blocking, -8.77099692, 8.7591762543, 3.442599, 8.725290, 3.424500},
    {37, 300, Distortion::Blur, 16.12297619, 4.2487225533, 2.170945, 4.241937, 2.167210},
    {37, 300, Distortion::Noise, 28.65012396, 1.6048662663, 0.824182, 1.607438, 0.825026},
    {37, 300, Distortion::ColourShift, 63.70505455, 3.5765986443, 2.386539, 3.482605, 2.284831},
    {16, 16, Distortion::Blocking, 68.17508022},
    {16, 16, Distortion::Blur, 77.08789242},
    {16, 16, Distortion::Noise, 91.64378523},
    {16, 16, Distortion::ColourShift, 92.81581498},
};

std::string Name(const OracleCase& c) {
  return std::to_string(c.width) + "x" + std::to_string(c.height) + " distortion " +
         std::to_string(int(c.distortion));
}

// SSIMULACRA2 follows the reference's arithmetic: it agrees to about 1e-6.
TEST(PerceptualMetrics, AgreeWithTheReferenceTools) {
  for (const OracleCase& c : kOracle) {
    SCOPED_TRACE(Name(c));
    const Bitmap source = PerceptualSource(c.width, c.height);
    const Bitmap distorted = Distorted(source, c.distortion);
    const PerceptualMetrics m = ComparePerceptual(source, distorted);
    ASSERT_TRUE(m.whole.ssimulacra2);
    EXPECT_NEAR(*m.whole.ssimulacra2, c.ssimulacra2, 0.01);
    if (c.api_max >= 0) {
      EXPECT_NEAR(m.whole.butteraugli, c.api_max, 1e-4);
      EXPECT_NEAR(m.whole.butteraugli_3norm, c.api_3norm, 1e-4);
      EXPECT_NEAR(m.whole.butteraugli, c.tool_max, 0.06 * c.tool_max);
      EXPECT_NEAR(m.whole.butteraugli_3norm, c.tool_3norm, 0.06 * c.tool_3norm);
    }
    EXPECT_FALSE(m.has_regions);
    for (const auto& level : m.levels) EXPECT_FALSE(level);
  }
}

// Identical pictures score 100 and distance 0, whatever their depth; below 8 x 8
// there is no SSIMULACRA2 (the reference refuses such pictures), Butteraugli stays.
TEST(PerceptualMetrics, IdenticalSmallAndMismatchedPictures) {
  Bitmap palette;
  palette.Reset(40, 24, 8);
  palette.SetPalette({{10, 20, 30, 0}, {200, 100, 50, 0}});
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 40; ++x) palette.TopDownRow(y)[x] = (x / 3 + y / 5) % 2;
  for (const Bitmap& b : {PerceptualSource(64, 48), palette}) {
    const PerceptualMetrics m = ComparePerceptual(b, b);
    ASSERT_TRUE(m.whole.ssimulacra2);
    EXPECT_EQ(*m.whole.ssimulacra2, 100.0);
    EXPECT_EQ(m.whole.butteraugli, 0.0);
    EXPECT_EQ(m.whole.butteraugli_3norm, 0.0);
  }
  // A palette picture reads through its palette: its 24-bit twin scores the same.
  Bitmap twin;
  twin.Reset(40, 24, 24);
  for (int y = 0; y < 24; ++y) {
    for (int x = 0; x < 40; ++x) {
      const auto rgb = palette.PixelRgb(x, y);
      std::uint8_t* p = twin.TopDownRow(y) + 3 * x;
      p[0] = rgb[2];
      p[1] = rgb[1];
      p[2] = rgb[0];
    }
  }
  const Bitmap blurred = Distorted(twin, Distortion::Blur);
  const PerceptualMetrics from_palette = ComparePerceptual(palette, blurred);
  const PerceptualMetrics from_twin = ComparePerceptual(twin, blurred);
  EXPECT_EQ(*from_palette.whole.ssimulacra2, *from_twin.whole.ssimulacra2);
  EXPECT_EQ(from_palette.whole.butteraugli, from_twin.whole.butteraugli);

  for (const auto [w, h] : {std::pair{7, 20}, std::pair{20, 7}, std::pair{1, 1}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    const Bitmap source = PerceptualSource(w, h);
    const PerceptualMetrics m = ComparePerceptual(source, Distorted(source, Distortion::Noise));
    EXPECT_FALSE(m.whole.ssimulacra2);
    EXPECT_GE(m.whole.butteraugli, 0.0);
  }
  const Bitmap source = PerceptualSource(16, 16);
  EXPECT_THROW(ComparePerceptual(source, PerceptualSource(16, 17)), std::invalid_argument);
  EXPECT_THROW(ComparePerceptual(source, Bitmap{}), std::invalid_argument);
}

// A large picture is measured in tiles: their map put together is the map of one
// call on the whole picture.
TEST(PerceptualMetrics, ButteraugliTilesGiveTheWholePicturesMap) {
  const Bitmap source = PerceptualSource(1100, 760);
  const Bitmap distorted = Distorted(source, Distortion::Blocking);
  std::vector<std::uint8_t> a, b;
  for (int y = 0; y < source.Height(); ++y) {
    for (int x = 0; x < source.Width(); ++x) {
      for (std::uint8_t v : source.PixelRgb(x, y)) a.push_back(v);
      for (std::uint8_t v : distorted.PixelRgb(x, y)) b.push_back(v);
    }
  }
  JxlButteraugliApi* api = JxlButteraugliApiCreate(nullptr);
  JxlButteraugliApiSetIntensityTarget(api, 80.0f);
  const JxlPixelFormat format = {3, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
  JxlButteraugliResult* whole = JxlButteraugliCompute(api, 1100, 760, &format, a.data(), a.size(),
                                                      &format, b.data(), b.size());
  ASSERT_NE(whole, nullptr);
  const ButteraugliMetrics tiled = Butteraugli(source, distorted);
  EXPECT_NEAR(tiled.whole.max, JxlButteraugliResultGetMaxDistance(whole), 1e-5);
  EXPECT_NEAR(tiled.whole.norm3, JxlButteraugliResultGetDistance(whole, 3.0f), 1e-5);
  JxlButteraugliResultDestroy(whole);
  JxlButteraugliApiDestroy(api);
}

// Per region level, each metric is that of the level's own pixels: marking the
// half the distortion left alone gives that level a perfect score, and a grid of
// one level gives the whole picture's figures.
TEST(PerceptualMetrics, PerRegionLevel) {
  const int width = 128, height = 96;
  const Bitmap source = PerceptualSource(width, height);
  // The colour shift touches the left half only.
  const Bitmap distorted = Distorted(source, Distortion::ColourShift);
  const int columns = width / 8 + 1, rows = height / 8 + 1;
  std::vector<std::uint8_t> grid(std::size_t(columns) * rows, 0);
  const PerceptualMetrics unmarked = ComparePerceptual(source, distorted, grid);
  EXPECT_FALSE(unmarked.has_regions);
  ASSERT_TRUE(unmarked.levels[0]);
  EXPECT_EQ(*unmarked.levels[0]->ssimulacra2, *unmarked.whole.ssimulacra2);
  EXPECT_EQ(unmarked.levels[0]->butteraugli, unmarked.whole.butteraugli);
  EXPECT_DOUBLE_EQ(unmarked.levels[0]->butteraugli_3norm, unmarked.whole.butteraugli_3norm);

  for (int y = 0; y < rows; ++y)
    for (int x = 10; x < columns; ++x) grid[std::size_t(y) * columns + x] = 2;
  const PerceptualMetrics m = ComparePerceptual(source, distorted, grid);
  EXPECT_TRUE(m.has_regions);
  ASSERT_TRUE(m.levels[0] && m.levels[2]);
  EXPECT_FALSE(m.levels[1]);
  EXPECT_FALSE(m.levels[3]);
  // The marked right part is untouched, apart from what the blurs carry across.
  EXPECT_GT(*m.levels[2]->ssimulacra2, 95.0);
  EXPECT_LT(*m.levels[0]->ssimulacra2, *m.whole.ssimulacra2);
  EXPECT_EQ(m.levels[0]->butteraugli, m.whole.butteraugli);
  EXPECT_LT(m.levels[2]->butteraugli, 0.5 * m.whole.butteraugli);
  EXPECT_GT(m.levels[0]->butteraugli_3norm, m.whole.butteraugli_3norm);
  // A grid of another shape counts as none.
  EXPECT_FALSE(ComparePerceptual(source, distorted, std::vector<std::uint8_t>(5, 1)).levels[0]);
}

// The figures do not depend on the number of threads, and a raised stop flag
// ends the comparison.
TEST(PerceptualMetrics, ThreadsAndStopFlag) {
  const Bitmap source = PerceptualSource(900, 300);
  const Bitmap distorted = Distorted(source, Distortion::Noise);
  ResetPassPool(1);
  const PerceptualMetrics one = ComparePerceptual(source, distorted);
  ResetPassPool(6);
  const PerceptualMetrics six = ComparePerceptual(source, distorted);
  EXPECT_EQ(*one.whole.ssimulacra2, *six.whole.ssimulacra2);
  EXPECT_EQ(one.whole.butteraugli, six.whole.butteraugli);
  EXPECT_EQ(one.whole.butteraugli_3norm, six.whole.butteraugli_3norm);
  std::atomic<bool> stop{true};
  EXPECT_THROW(Ssimulacra2(source, distorted, {}, &stop), ComparisonStopped);
  EXPECT_THROW(Butteraugli(source, distorted, {}, &stop), ComparisonStopped);
  ResetPassPool(PassThreadsFromEnvironment());
}

}  // namespace
}  // namespace zentrik
