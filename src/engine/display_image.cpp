#include "engine/display_image.h"

#include <algorithm>
#include <vector>

#include "engine/worker_pool.h"

namespace zentrik {

void FillDisplayImage(const Bitmap& bitmap, std::uint8_t* pixels, std::ptrdiff_t bytes_per_line) {
  const int width = bitmap.Width();
  const int height = bitmap.Height();
  if (bitmap.Empty()) return;
  std::uint32_t colours[256];
  if (bitmap.BitsPerPixel() != 24) {
    const std::vector<PaletteEntry>& palette = bitmap.Palette();
    for (std::size_t i = 0; i < 256; ++i) {
      const PaletteEntry e = i < palette.size() ? palette[i] : PaletteEntry{};
      colours[i] = 0xff000000u | std::uint32_t{e.red} << 16 | std::uint32_t{e.green} << 8 | e.blue;
    }
  }
  const auto convert = [&](int first, int end) {
    for (int y = first; y < end; ++y) {
      const std::uint8_t* in = bitmap.TopDownRow(y);
      auto* out = reinterpret_cast<std::uint32_t*>(pixels + bytes_per_line * y);
      if (bitmap.BitsPerPixel() == 24) {
        for (int x = 0; x < width; ++x)
          out[x] = 0xff000000u | std::uint32_t{in[3 * x + 2]} << 16 |
                   std::uint32_t{in[3 * x + 1]} << 8 | in[3 * x];
      } else {
        for (int x = 0; x < width; ++x) out[x] = colours[in[x]];
      }
    }
  };
  // Small pictures are not worth waking the workers for.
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
