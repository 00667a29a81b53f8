// The window's 32-bit pixels of a bitmap's part: every pixel of the part, from
// its place in the picture, and nothing written past the part's width.
#include "engine/display_image.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "noise_bitmap.h"

namespace zentrik {
namespace {

Bitmap NoiseBitmap(int width, int height, int bits) {
  Bitmap bitmap;
  bitmap.Reset(width, height, bits);
  test::FillNoise(bitmap, 0, 200);  // indices past the palette show black
  return bitmap;
}

TEST(DisplayImage, PartsHoldTheirPicturePixels) {
  struct Case {
    const char* name;
    int width, height, bits;
    int x, y, part_width, part_height;
  };
  const Case cases[] = {
      {"whole picture", 37, 23, 24, 0, 0, 37, 23},
      // Rows of 3 x 64 bytes have no padding: the top row's last pixel ends the
      // bitmap's storage.
      {"right edge of the top row, no row padding", 64, 9, 24, 50, 0, 14, 3},
      {"last pixel alone", 64, 9, 24, 63, 0, 1, 1},
      {"bottom right corner", 37, 23, 24, 30, 17, 7, 6},
      {"inside, odd offsets", 101, 67, 24, 13, 29, 51, 17},
      {"8-bit, inside", 101, 67, 8, 13, 29, 51, 17},
      {"8-bit, right edge", 64, 9, 8, 61, 0, 3, 9},
      {"large enough for bands", 1031, 611, 24, 3, 5, 1021, 601},
      {"8-bit, in bands", 1031, 611, 8, 7, 1, 1019, 607},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bitmap bitmap = NoiseBitmap(c.width, c.height, c.bits);
    const int line = c.part_width + 3;  // pixels; the three past the part must stay
    constexpr std::uint32_t kUntouched = 0x12345678u;
    std::vector<std::uint32_t> image(static_cast<std::size_t>(line) * c.part_height, kUntouched);
    FillDisplayImagePart(bitmap, c.x, c.y, c.part_width, c.part_height,
                         reinterpret_cast<std::uint8_t*>(image.data()), std::ptrdiff_t{4} * line);
    int wrong = 0;
    for (int row = 0; row < c.part_height; ++row) {
      for (int i = 0; i < line; ++i) {
        std::uint32_t want = kUntouched;
        if (i < c.part_width) {
          const auto rgb = bitmap.PixelRgb(c.x + i, c.y + row);
          want = 0xff000000u | std::uint32_t{rgb[0]} << 16 | std::uint32_t{rgb[1]} << 8 | rgb[2];
        }
        if (image[static_cast<std::size_t>(row) * line + i] != want && ++wrong == 1)
          ADD_FAILURE() << "pixel " << i << " of row " << row;
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

}  // namespace
}  // namespace zentrik
