// SSIMULACRA2 of a distorted picture against its source, as the JPEG XL project's
// reference tool (tools/ssimulacra2.cc, version 2.1) computes it: both pictures in
// linear sRGB, converted to XYB and shifted into 0..1; at 6 scales (1:1 to 1:32,
// each made from the one before by 2 x 2 averages in linear RGB, the last column
// and row repeated at odd sizes) the SSIM map without the luma denominator and the
// ringing and blurring maps, from a recursive Gaussian of sigma 1.5 with zeros
// outside the picture; the mean and 4-norm of each of the 3 x 3 maps per scale, 108
// weights, and the tool's final polynomial. A scale is measured only while the
// scale before it is at least 8 x 8, so small pictures have fewer scales. 100 is
// identical; 90 and above is hard to tell apart at 1:1, 70 high, 50 medium.
//
// The 8-bit samples are taken as sRGB; the work is shared over the pass pool in
// tiles (the blur reaches 4 pixels, a tile reads 8 beyond its edges), so the score
// does not depend on the number of threads.
//
// Per region level, the maps' values of the pixels in that level give a score of
// their own: a map pixel at scale s belongs to the level of the block holding the
// source pixel at the centre of the 2^s x 2^s square it stands for.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

#include "base/bitmap.h"

namespace zentrik {

struct Ssimulacra2Scores {
  double whole = 100;
  // Per region level (0 = unmarked); empty for a level no block holds and for
  // every level when no grid was given.
  std::array<std::optional<double>, 4> levels;
};

// Both bitmaps of one size (24-bit or 8-bit, in any mix). block_levels as for
// ComparePictures. Returns nothing for a picture narrower or lower than 8 pixels
// (the reference tool refuses those). Throws std::invalid_argument when the sizes
// differ or a bitmap is empty, ComparisonStopped when stop is raised.
std::optional<Ssimulacra2Scores> Ssimulacra2(const Bitmap& source, const Bitmap& distorted,
                                             const std::vector<std::uint8_t>& block_levels = {},
                                             const std::atomic<bool>* stop = nullptr);

}  // namespace zentrik
