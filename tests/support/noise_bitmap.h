// Patterned noise for the pixel tests: every byte of a bitmap's rows (pad bytes
// aside) hashed from the seed and its place, so that neighbouring pixels differ,
// and for 8 bits a palette of palette_size hashed colours (indices past it show
// black). The bitmap is sized beforehand.
#pragma once

#include <cstdint>
#include <vector>

#include "base/bitmap.h"
#include "base/mix_hash.h"

namespace zentrik::test {

inline void FillNoise(Bitmap& bitmap, std::uint32_t seed, std::uint32_t palette_size = 256) {
  if (bitmap.BitsPerPixel() == 8) {
    std::vector<PaletteEntry> palette(palette_size);
    for (std::uint32_t i = 0; i < palette_size; ++i) {
      const std::uint32_t c = MixHash(seed + 7 * i + 1);
      palette[i] = PaletteEntry{static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8),
                                static_cast<std::uint8_t>(c >> 16), 0};
    }
    bitmap.SetPalette(palette);
  }
  const int bytes = bitmap.BitsPerPixel() / 8 * bitmap.Width();
  for (int y = 0; y < bitmap.Height(); ++y) {
    std::uint8_t* row = bitmap.TopDownRow(y);
    for (int i = 0; i < bytes; ++i)
      row[i] = static_cast<std::uint8_t>(MixHash(seed ^ static_cast<std::uint32_t>(y * bytes + i)));
  }
}

}  // namespace zentrik::test
