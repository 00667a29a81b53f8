#include "engine/display_image.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "engine/worker_pool.h"

namespace zentrik {

void FillDisplayImage(const Bitmap& bitmap, std::uint8_t* pixels, std::ptrdiff_t bytes_per_line) {
  FillDisplayImagePart(bitmap, 0, 0, bitmap.Width(), bitmap.Height(), pixels, bytes_per_line);
}

void FillDisplayImagePart(const Bitmap& bitmap, int x, int y, int width, int height,
                          std::uint8_t* pixels, std::ptrdiff_t bytes_per_line) {
  if (bitmap.Empty() || width <= 0 || height <= 0) return;
  std::uint32_t colours[256];
  if (bitmap.BitsPerPixel() != 24) {
    const std::vector<PaletteEntry>& palette = bitmap.Palette();
    for (std::size_t i = 0; i < 256; ++i) {
      const PaletteEntry e = i < palette.size() ? palette[i] : PaletteEntry{};
      colours[i] = 0xff000000u | std::uint32_t{e.red} << 16 | std::uint32_t{e.green} << 8 | e.blue;
    }
  }
  const auto convert = [&](int first, int end) {
    for (int row = first; row < end; ++row) {
      auto* out = reinterpret_cast<std::uint32_t*>(pixels + bytes_per_line * row);
      if (bitmap.BitsPerPixel() == 24) {
        const std::uint8_t* in = bitmap.TopDownRow(y + row) + std::ptrdiff_t{3} * x;
        int i = 0;
        if constexpr (std::endian::native == std::endian::little) {
          // Four bytes at a time hold blue, green, red and the next pixel's blue,
          // which the alpha replaces; the last pixel is read alone, as its fourth
          // byte may lie past the rows.
          for (; i + 1 < width; ++i) {
            std::uint32_t bgr;
            std::memcpy(&bgr, in + 3 * i, 4);
            out[i] = 0xff000000u | bgr;
          }
        }
        for (; i < width; ++i)
          out[i] = 0xff000000u | std::uint32_t{in[3 * i + 2]} << 16 |
                   std::uint32_t{in[3 * i + 1]} << 8 | in[3 * i];
      } else {
        const std::uint8_t* in = bitmap.TopDownRow(y + row) + x;
        for (int i = 0; i < width; ++i) out[i] = colours[in[i]];
      }
    }
  };
  // Small parts are not worth waking the workers for.
  WorkerPool& pool = PassPool();
  const int bands =
      std::int64_t{width} * height < (1 << 18) ? 1 : std::min(height, 4 * pool.Threads());
  if (bands == 1) {
    convert(0, height);
    return;
  }
  pool.Run(bands, pool.Threads(),
           [&](int band, int) { convert(height * band / bands, height * (band + 1) / bands); });
}

}  // namespace zentrik
