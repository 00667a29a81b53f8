// Butteraugli distances of a distorted picture against its source, from the JPEG
// XL project's library (libjxl's public butteraugli API): the maximum of the
// distance map and its 3-norm (the mean of the 3-, 6- and 12-norms, as
// butteraugli_main's --pnorm 3 gives it). Both pictures are handed over as 8-bit
// sRGB, which the library converts to linear light itself, with an intensity target
// of 80 nits (butteraugli_main's default for SDR pictures); HF asymmetry 1.
//
// The library runs on one thread and takes about 250 bytes a pixel, so a large
// picture is measured in tiles of 512 x 512 pixels on the pass pool, each read with
// the 64 pixels around it that its distances depend on; their maps put together are
// the whole picture's map (checked: within 5e-7 of one call's; 96 pixels give it to
// the last bit, 48 only to 3e-3). A picture of up to 640 x 640 is one call.
//
// Per region level, the map's pixels of that level (the level of their 8 x 8
// block) give a maximum and a 3-norm of their own.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

#include "base/bitmap.h"

namespace zentrik {

struct ButteraugliScores {
  double max = 0;
  double norm3 = 0;
};

struct ButteraugliMetrics {
  ButteraugliScores whole;
  // Per region level (0 = unmarked); empty for a level no block holds and for
  // every level when no grid was given.
  std::array<std::optional<ButteraugliScores>, 4> levels;
};

// Both bitmaps of one size (24-bit or 8-bit, in any mix). block_levels as for
// ComparePictures. Throws std::invalid_argument when the sizes differ or a bitmap
// is empty, ComparisonStopped when stop is raised, std::runtime_error when the
// library fails.
ButteraugliMetrics Butteraugli(const Bitmap& source, const Bitmap& distorted,
                               const std::vector<std::uint8_t>& block_levels = {},
                               const std::atomic<bool>* stop = nullptr);

}  // namespace zentrik
