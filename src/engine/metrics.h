// How close a preview is to its source: PSNR of the luma and of the RGB samples,
// and SSIM of the luma.
//
// Luma is Y = 0.299 R + 0.587 G + 0.114 B (the weights of the JPEG colour
// transform), kept unrounded. PSNR is 10 log10(255^2 / MSE), with the MSE over
// every pixel (RGB: over every sample of the three channels); identical pictures
// give kIdenticalPsnr. SSIM uses 8 x 8 windows with uniform weights, stepped by 4
// pixels in both directions (so windows straddle block edges and blocking counts),
// population statistics and the usual constants C1 = (0.01 * 255)^2,
// C2 = (0.03 * 255)^2; the value is the mean over the windows. A picture narrower
// or lower than 8 pixels has one window of its own size in that direction.
//
// With a block level grid, the values are also given per region level: a pixel
// belongs to the level of its 8 x 8 block, a window to the level of the block that
// holds its centre pixel. Level 0 is the unmarked area.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <optional>
#include <vector>

#include "base/bitmap.h"

namespace zentrik {

inline constexpr double kIdenticalPsnr = 99.0;

struct QualityMetrics {
  double psnr_luma = 0;
  double psnr_rgb = 0;
  double ssim = 0;
};

struct PictureMetrics {
  QualityMetrics whole;
  // Per region level (0 = unmarked); empty for a level no block of the grid holds
  // and for every level when no grid was given.
  std::array<std::optional<QualityMetrics>, 4> levels;
  // Whether any block is marked (level 1..3).
  bool has_regions = false;
};

// A comparison given up because its stop flag was raised.
struct ComparisonStopped : std::runtime_error {
  ComparisonStopped() : std::runtime_error("The comparison was stopped") {}
};

// Compares two bitmaps of one size (24-bit or 8-bit with a palette, in any mix).
// block_levels, when not empty, is the block level grid of (W / 8 + 1) x (H / 8 + 1)
// cells; a grid of another shape is ignored. Throws std::invalid_argument when the
// sizes differ or a bitmap is empty. When stop is given and raised while the
// comparison runs, it reads no more rows than the bands already started and
// throws ComparisonStopped.
PictureMetrics ComparePictures(const Bitmap& source, const Bitmap& preview,
                               const std::vector<std::uint8_t>& block_levels = {},
                               const std::atomic<bool>* stop = nullptr);

// The SSIM a target look is measured by: the unmarked area's when regions are
// marked and some block is unmarked, else the whole picture's.
double TargetSsim(const PictureMetrics& metrics);

}  // namespace zentrik
