/*
 * Splits the two pictures into tiles, runs the library on each tile with its margin and keeps only
 * sums that can be added up. Each pool task fills the slot of its own tile, and the slots are
 * merged per level once the run is over. Norms are taken from merged sums, since averaging the
 * norms of tiles would give another value. A pixel counts in one tile and one level, so the four
 * levels together make the whole picture.
 */
#include "engine/butteraugli_distance.h"

#include <jxl/butteraugli.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

#include "engine/metrics.h"
#include "engine/picture_pixels.h"
#include "engine/worker_pool.h"

namespace zentrik {
namespace {

constexpr int kTile = 512;
constexpr int kMargin = 64;
constexpr float kIntensityTarget = 80.0f;

struct ApiDeleter {
  void operator()(JxlButteraugliApi* api) const { JxlButteraugliApiDestroy(api); }
};
struct ResultDeleter {
  void operator()(JxlButteraugliResult* result) const { JxlButteraugliResultDestroy(result); }
};

// What the map of one level (or the whole picture) has gathered: its maximum and
// the sums of d^3, d^6 and d^12.
struct LevelSums {
  std::int64_t pixels = 0;
  double max = 0;
  double sums[3] = {};
  void Add(const LevelSums& o) {
    pixels += o.pixels;
    max = std::max(max, o.max);
    for (int i = 0; i < 3; ++i) sums[i] += o.sums[i];
  }
  // Needs pixels above 0, as it divides by it. The roots are 1/3, 1/6 and 1/12: a map of 2
  // everywhere has means 8, 64 and 4096, each root gives 2, and so does norm3.
  ButteraugliScores Scores() const {
    ButteraugliScores s;
    s.max = max;
    const double per_pixel = 1.0 / double(pixels);
    double v = 0;
    for (int i = 0; i < 3; ++i) v += std::pow(per_pixel * sums[i], 1.0 / (3.0 * (1 << i)));
    s.norm3 = v / 3.0;
    return s;
  }
};
using TileSums = std::array<LevelSums, 4>;

// The map of the tile [x0, x1) x [y0, y1), computed on the tile with its margin.
void MeasureTile(const RgbPixels& source, const RgbPixels& distorted, int width, int height,
                 const BlockLevels& levels, int x0, int x1, int y0, int y1, TileSums& sums) {
  // The margin stops at the picture's edge: in a width of 1100, the tile 512..1024 is read from
  // 448 to 1088.
  const int bx0 = std::max(0, x0 - kMargin), bx1 = std::min(width, x1 + kMargin);
  const int by0 = std::max(0, y0 - kMargin), by1 = std::min(height, y1 + kMargin);
  const int bw = bx1 - bx0, bh = by1 - by0;
  const std::size_t stride = std::size_t(bw) * 3;
  std::vector<std::uint8_t> a(stride * bh), b(stride * bh);
  for (int y = by0; y < by1; ++y) {
    source.ReadRow(y, bx0, bx1, a.data() + stride * (y - by0));
    distorted.ReadRow(y, bx0, bx1, b.data() + stride * (y - by0));
  }
  const std::unique_ptr<JxlButteraugliApi, ApiDeleter> api(JxlButteraugliApiCreate(nullptr));
  if (!api) throw std::runtime_error("Butteraugli could not start");
  JxlButteraugliApiSetIntensityTarget(api.get(), kIntensityTarget);
  JxlButteraugliApiSetHFAsymmetry(api.get(), 1.0f);
  // The final 0 asks for no row alignment, matching the tightly packed rows of a and b.
  const JxlPixelFormat format = {3, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
  const std::unique_ptr<JxlButteraugliResult, ResultDeleter> result(
      JxlButteraugliCompute(api.get(), std::uint32_t(bw), std::uint32_t(bh), &format, a.data(),
                            a.size(), &format, b.data(), b.size()));
  if (!result) throw std::runtime_error("Butteraugli could not compare the pictures");
  const float* map = nullptr;
  std::uint32_t map_stride = 0;
  JxlButteraugliResultGetDistmap(result.get(), &map, &map_stride);
  for (int y = y0; y < y1; ++y) {
    // Shifted back by bx0 so that picture columns index the row directly; margin pixels are
    // skipped, being counted by their own tiles.
    const float* row = map + std::size_t(y - by0) * map_stride - bx0;
    for (int x = x0; x < x1; ++x) {
      const double d = row[x];
      double d3 = d * d * d;
      LevelSums& s = sums[levels.At(x, y)];
      ++s.pixels;
      s.max = std::max(s.max, d);
      s.sums[0] += d3;
      // Squaring in place takes d^3 to d^6, and below to d^12.
      d3 *= d3;
      s.sums[1] += d3;
      d3 *= d3;
      s.sums[2] += d3;
    }
  }
}

}  // namespace

ButteraugliMetrics Butteraugli(const Bitmap& source, const Bitmap& distorted,
                               const std::vector<std::uint8_t>& block_levels,
                               const std::atomic<bool>* stop) {
  CheckComparable(source, distorted);
  const int width = source.Width(), height = source.Height();
  const BlockLevels levels(width, height, block_levels);
  const RgbPixels a(source), b(distorted);
  // A picture that fits one tile with its margins is one call, as the tool makes it.
  const bool one = width <= kTile + 2 * kMargin && height <= kTile + 2 * kMargin;
  // Rounded up, so a width of 641 gives two columns, 512 and 129 pixels wide.
  const int columns = one ? 1 : (width + kTile - 1) / kTile;
  const int rows = one ? 1 : (height + kTile - 1) / kTile;
  std::vector<TileSums> parts(std::size_t(columns) * rows);
  WorkerPool& pool = PassPool();
  pool.Run(static_cast<int>(parts.size()), pool.Threads(), [&](int index, int) {
    // Leaves the tile's sums at zero; the check after the run throws, so partial sums never become
    // scores.
    if (stop && stop->load(std::memory_order_relaxed)) return;
    const int tx = index % columns, ty = index / columns;
    const int x0 = one ? 0 : tx * kTile, x1 = one ? width : std::min(width, x0 + kTile);
    const int y0 = one ? 0 : ty * kTile, y1 = one ? height : std::min(height, y0 + kTile);
    MeasureTile(a, b, width, height, levels, x0, x1, y0, y1, parts[std::size_t(index)]);
  });
  if (stop && stop->load()) throw ComparisonStopped();
  TileSums total;
  for (const TileSums& part : parts)
    for (int level = 0; level < 4; ++level) total[level].Add(part[level]);
  ButteraugliMetrics metrics;
  LevelSums whole;
  for (const LevelSums& l : total) whole.Add(l);
  metrics.whole = whole.Scores();
  if (levels.Given()) {
    // A level without pixels stays empty, which also keeps Scores from dividing by zero.
    for (int level = 0; level < 4; ++level)
      if (total[level].pixels > 0) metrics.levels[level] = total[level].Scores();
  }
  return metrics;
}

}  // namespace zentrik
