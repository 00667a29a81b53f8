// Reading a view's bitmap pixel by pixel for the metrics, and the region level each
// pixel belongs to. Header only: the loops that use it stay inlined.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "base/bitmap.h"

namespace zentrik {

// Refuses two pictures that cannot be compared pixel for pixel.
inline void CheckComparable(const Bitmap& source, const Bitmap& other) {
  if (source.Empty() || other.Empty()) throw std::invalid_argument("No picture to compare");
  if (source.Width() != other.Width() || source.Height() != other.Height())
    throw std::invalid_argument("The pictures to compare differ in size");
}

// Red, green and blue of a 24-bit or 8-bit (palette) bitmap, rows from the top. An
// index past the palette reads as black, as the other comparisons read it.
class RgbPixels {
 public:
  explicit RgbPixels(const Bitmap& bitmap) : bitmap_(bitmap), palette_(bitmap.Palette()) {}

  // Writes row y's pixels [x0, x1) as interleaved R, G, B bytes to out.
  void ReadRow(int y, int x0, int x1, std::uint8_t* out) const {
    const std::uint8_t* row = bitmap_.TopDownRow(y);
    if (bitmap_.BitsPerPixel() == 24) {
      for (int x = x0; x < x1; ++x, out += 3) {
        out[0] = row[3 * x + 2];
        out[1] = row[3 * x + 1];
        out[2] = row[3 * x];
      }
      return;
    }
    for (int x = x0; x < x1; ++x, out += 3) {
      const PaletteEntry entry = row[x] < palette_.size() ? palette_[row[x]] : PaletteEntry{};
      out[0] = entry.red;
      out[1] = entry.green;
      out[2] = entry.blue;
    }
  }

 private:
  const Bitmap& bitmap_;
  const std::vector<PaletteEntry>& palette_;
};

// The block level grid of a picture, (W / 8 + 1) x (H / 8 + 1) cells; a grid of
// another shape counts as none, and without one every pixel is unmarked (level 0).
class BlockLevels {
 public:
  BlockLevels(int width, int height, const std::vector<std::uint8_t>& grid)
      : columns_(std::size_t(width / 8 + 1)) {
    if (!grid.empty() && grid.size() == columns_ * std::size_t(height / 8 + 1)) grid_ = &grid;
  }
  bool Given() const { return grid_ != nullptr; }
  int At(int x, int y) const {
    if (!grid_) return 0;
    return std::min<int>((*grid_)[std::size_t(y / 8) * columns_ + std::size_t(x / 8)], 3);
  }

 private:
  std::size_t columns_;
  const std::vector<std::uint8_t>* grid_ = nullptr;
};

}  // namespace zentrik
