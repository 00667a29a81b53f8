// The perceptual metrics of a preview against its source: SSIMULACRA2 (our own
// implementation of the reference tool, engine/ssimulacra2.h) and the Butteraugli
// maximum and 3-norm distances (libjxl's, engine/butteraugli_distance.h), for the
// whole picture and per region level. They cost far more than PSNR and SSIM, so
// the front ends ask for them on their own.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

#include "base/bitmap.h"

namespace zentrik {

struct PerceptualScores {
  // Empty for a picture narrower or lower than 8 pixels.
  std::optional<double> ssimulacra2;
  double butteraugli = 0;        // the maximum distance
  double butteraugli_3norm = 0;  // the 3-norm
};

struct PerceptualMetrics {
  PerceptualScores whole;
  // Per region level (0 = unmarked); empty for a level no block holds and for
  // every level when no grid was given.
  std::array<std::optional<PerceptualScores>, 4> levels;
  // Whether any block is marked (level 1..3).
  bool has_regions = false;
};

// As ComparePictures: bitmaps of one size, block_levels optional; throws
// std::invalid_argument on a size mismatch or an empty bitmap and
// ComparisonStopped when stop is raised; std::runtime_error when Butteraugli fails.
PerceptualMetrics ComparePerceptual(const Bitmap& source, const Bitmap& preview,
                                    const std::vector<std::uint8_t>& block_levels = {},
                                    const std::atomic<bool>* stop = nullptr);

}  // namespace zentrik
