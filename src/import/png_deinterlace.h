// Rewrites an interlaced PNG file as a plain one holding the same samples. libpng's
// simplified reader gets the rows of an interlaced 16-bit file wrong when it scales
// them to 8 bits (it merges each pass into a row left over from the pass before);
// the plain form of the same file takes its row-by-row path, which is right.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace zentrik {

// The file with its IHDR chunk saying "not interlaced" and its image data unfiltered,
// put in picture order and stored again (filter type None, stored deflate blocks);
// every other chunk stays as it is, where it is. Only for pictures whose pixels
// fill whole bytes (bit depth 8 or 16); the caller has checked the picture's size
// against its limit. Empty when the file is no such interlaced picture or its image
// data cannot be read in full (a damaged chunk or stream, data missing): the
// decoder then judges the original.
std::vector<std::uint8_t> DeinterlacedPng(std::span<const std::uint8_t> file);

}  // namespace zentrik
