#include "engine/metrics.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "engine/picture_pixels.h"
#include "engine/worker_pool.h"

namespace zentrik {
namespace {

constexpr double kC1 = (0.01 * 255) * (0.01 * 255);
constexpr double kC2 = (0.03 * 255) * (0.03 * 255);

// Red, green, blue of row y (from the top), three bytes a pixel.
void ReadRgbRow(const Bitmap& bitmap, int y, std::vector<std::uint8_t>& rgb) {
  const int width = bitmap.Width();
  rgb.resize(static_cast<std::size_t>(width) * 3);
  const std::uint8_t* row = bitmap.TopDownRow(y);
  if (bitmap.BitsPerPixel() == 24) {
    for (int x = 0; x < width; ++x) {
      rgb[3 * x] = row[3 * x + 2];
      rgb[3 * x + 1] = row[3 * x + 1];
      rgb[3 * x + 2] = row[3 * x];
    }
    return;
  }
  const std::vector<PaletteEntry>& palette = bitmap.Palette();
  for (int x = 0; x < width; ++x) {
    const PaletteEntry entry = row[x] < palette.size() ? palette[row[x]] : PaletteEntry{};
    rgb[3 * x] = entry.red;
    rgb[3 * x + 1] = entry.green;
    rgb[3 * x + 2] = entry.blue;
  }
}

double Luma(const std::uint8_t* rgb) { return 0.299 * rgb[0] + 0.587 * rgb[1] + 0.114 * rgb[2]; }

// The sums an SSIM window is made of.
struct WindowSums {
  double x = 0, y = 0, xx = 0, yy = 0, xy = 0;
  void Add(double a, double b) {
    x += a;
    y += b;
    xx += a * a;
    yy += b * b;
    xy += a * b;
  }
  void Add(const WindowSums& o) {
    x += o.x;
    y += o.y;
    xx += o.xx;
    yy += o.yy;
    xy += o.xy;
  }
  double Ssim(double n) const {
    const double mx = x / n, my = y / n;
    const double vx = xx / n - mx * mx, vy = yy / n - my * my, cxy = xy / n - mx * my;
    return ((2 * mx * my + kC1) * (2 * cxy + kC2)) / ((mx * mx + my * my + kC1) * (vx + vy + kC2));
  }
};

// What one region level (or the whole picture) has gathered.
struct Gathered {
  std::int64_t pixels = 0;
  double luma_error = 0;
  double rgb_error = 0;
  std::int64_t windows = 0;
  double ssim = 0;

  void Add(const Gathered& o) {
    pixels += o.pixels;
    luma_error += o.luma_error;
    rgb_error += o.rgb_error;
    windows += o.windows;
    ssim += o.ssim;
  }

  QualityMetrics Result() const {
    auto psnr = [](double error, double samples) {
      if (samples <= 0 || error <= 0) return kIdenticalPsnr;
      return 10 * std::log10(255.0 * 255.0 / (error / samples));
    };
    QualityMetrics m;
    m.psnr_luma = psnr(luma_error, double(pixels));
    m.psnr_rgb = psnr(rgb_error, 3.0 * double(pixels));
    m.ssim = windows > 0 ? ssim / double(windows) : 1.0;
    return m;
  }
};

class Comparison {
 public:
  Comparison(int width, int height, const std::vector<std::uint8_t>& block_levels)
      : width_(width), height_(height), columns_(width / 8 + 1) {
    const std::size_t cells = std::size_t(width / 8 + 1) * std::size_t(height / 8 + 1);
    if (!block_levels.empty() && block_levels.size() == cells) levels_ = &block_levels;
  }

  int LevelAt(int x, int y) const {
    if (!levels_) return 0;
    return std::min<int>((*levels_)[std::size_t(y / 8) * columns_ + std::size_t(x / 8)], 3);
  }

  void AddPixel(int x, int y, const std::uint8_t* a, const std::uint8_t* b, double luma_a,
                double luma_b) {
    const double dl = luma_a - luma_b;
    double drgb = 0;
    for (int c = 0; c < 3; ++c) {
      const double d = double(a[c]) - double(b[c]);
      drgb += d * d;
    }
    for (Gathered* g : {&whole_, &levels_gathered_[LevelAt(x, y)]}) {
      ++g->pixels;
      g->luma_error += dl * dl;
      g->rgb_error += drgb;
    }
  }

  // A window whose top left corner is (x, y), of the window size.
  void AddWindow(int x, int y, int window_width, int window_height, const WindowSums& sums) {
    const double ssim = sums.Ssim(double(window_width) * window_height);
    const int level = LevelAt(std::min(x + window_width / 2, width_ - 1),
                              std::min(y + window_height / 2, height_ - 1));
    for (Gathered* g : {&whole_, &levels_gathered_[level]}) {
      ++g->windows;
      g->ssim += ssim;
    }
  }

  // Another part of the same picture's comparison.
  void Add(const Comparison& o) {
    whole_.Add(o.whole_);
    for (int level = 0; level < 4; ++level) levels_gathered_[level].Add(o.levels_gathered_[level]);
  }

  PictureMetrics Result() const {
    PictureMetrics metrics;
    metrics.whole = whole_.Result();
    if (!levels_) return metrics;
    for (int level = 0; level < 4; ++level) {
      if (levels_gathered_[level].pixels > 0)
        metrics.levels[level] = levels_gathered_[level].Result();
      if (level > 0 && levels_gathered_[level].pixels > 0) metrics.has_regions = true;
    }
    return metrics;
  }

 private:
  int width_;
  int height_;
  std::size_t columns_;
  const std::vector<std::uint8_t>* levels_ = nullptr;
  Gathered whole_;
  std::array<Gathered, 4> levels_gathered_;
};

// Pictures at least 8 x 8, rows [y0, y1) with y0 a multiple of 4: the band's rows
// go by once for the pixel errors, gathering 4 x 4 cell sums; each window is four
// cells of two cell rows, and the band takes the windows whose top cell row is its
// own, reading the next cell row below its end for the last of them.
void CompareBand(const Bitmap& source, const Bitmap& preview, int y0, int y1,
                 Comparison& comparison) {
  const int width = source.Width(), height = source.Height();
  const int cell_columns = width / 4;
  const int cell_rows = height / 4;
  // Window top rows r in [y0 / 4, min(y1 / 4, cell_rows - 1)) need cell row r + 1.
  const int last_top = std::min((y1 + 3) / 4, cell_rows - 1);
  const int end = std::max(y1, std::min(4 * (last_top + 1), 4 * cell_rows));
  std::vector<WindowSums> previous(cell_columns), current(cell_columns);
  std::vector<std::uint8_t> a, b;
  for (int y = y0; y < end; ++y) {
    ReadRgbRow(source, y, a);
    ReadRgbRow(preview, y, b);
    const bool own = y < y1;
    const bool in_cells = y < cell_rows * 4;
    for (int x = 0; x < width; ++x) {
      const double la = Luma(&a[3 * x]), lb = Luma(&b[3 * x]);
      if (own) comparison.AddPixel(x, y, &a[3 * x], &b[3 * x], la, lb);
      if (in_cells && x < cell_columns * 4) current[x / 4].Add(la, lb);
    }
    if (!in_cells || y % 4 != 3) continue;
    const int cell_row = y / 4;
    if (cell_row > y0 / 4) {
      for (int c = 0; c + 1 < cell_columns; ++c) {
        WindowSums sums = previous[c];
        sums.Add(previous[c + 1]);
        sums.Add(current[c]);
        sums.Add(current[c + 1]);
        comparison.AddWindow(4 * c, 4 * (cell_row - 1), 8, 8, sums);
      }
    }
    std::swap(previous, current);
    std::fill(current.begin(), current.end(), WindowSums{});
  }
}

// Bands of a fixed height, so the sums (and so the figures to the last digit) do
// not depend on the number of threads; the bands' sums are added in their order.
void CompareLarge(const Bitmap& source, const Bitmap& preview, Comparison& comparison,
                  WorkerPool& pool, const std::atomic<bool>* stop) {
  constexpr int kBandRows = 64;
  const int height = source.Height();
  const int bands = (height + kBandRows - 1) / kBandRows;
  std::vector<Comparison> parts(static_cast<std::size_t>(bands), comparison);
  pool.Run(bands, pool.Threads(), [&](int band, int) {
    if (stop && stop->load(std::memory_order_relaxed)) return;
    CompareBand(source, preview, band * kBandRows, std::min(height, (band + 1) * kBandRows),
                parts[static_cast<std::size_t>(band)]);
  });
  if (stop && stop->load()) throw ComparisonStopped();
  for (const Comparison& part : parts) comparison.Add(part);
}

// Pictures narrower or lower than 8: windows of min(8, size) stepped by 4.
void CompareSmall(const Bitmap& source, const Bitmap& preview, Comparison& comparison) {
  const int width = source.Width(), height = source.Height();
  std::vector<double> la(std::size_t(width) * height), lb(la.size());
  std::vector<std::uint8_t> a, b;
  for (int y = 0; y < height; ++y) {
    ReadRgbRow(source, y, a);
    ReadRgbRow(preview, y, b);
    for (int x = 0; x < width; ++x) {
      const std::size_t i = std::size_t(y) * width + x;
      la[i] = Luma(&a[3 * x]);
      lb[i] = Luma(&b[3 * x]);
      comparison.AddPixel(x, y, &a[3 * x], &b[3 * x], la[i], lb[i]);
    }
  }
  const int ww = std::min(8, width), wh = std::min(8, height);
  for (int y = 0; y + wh <= height; y += 4) {
    for (int x = 0; x + ww <= width; x += 4) {
      WindowSums sums;
      for (int j = y; j < y + wh; ++j)
        for (int i = x; i < x + ww; ++i)
          sums.Add(la[std::size_t(j) * width + i], lb[std::size_t(j) * width + i]);
      comparison.AddWindow(x, y, ww, wh, sums);
    }
  }
}

}  // namespace

PictureMetrics ComparePictures(const Bitmap& source, const Bitmap& preview,
                               const std::vector<std::uint8_t>& block_levels,
                               const std::atomic<bool>* stop) {
  CheckComparable(source, preview);
  Comparison comparison(source.Width(), source.Height(), block_levels);
  if (source.Width() >= 8 && source.Height() >= 8) {
    CompareLarge(source, preview, comparison, PassPool(), stop);
  } else {
    if (stop && stop->load()) throw ComparisonStopped();
    CompareSmall(source, preview, comparison);
  }
  return comparison.Result();
}

double TargetSsim(const PictureMetrics& metrics) {
  if (metrics.has_regions && metrics.levels[0]) return metrics.levels[0]->ssim;
  return metrics.whole.ssim;
}

}  // namespace zentrik
