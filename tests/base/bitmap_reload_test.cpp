// A view's bitmap is reloaded at every pass and keeps its storage between loads;
// each load must still give exactly the picture of the stream it read, and a
// refused image must leave the loaded picture as it was.
#include <gtest/gtest.h>

#include "byte_builder.h"
#include "base/bitmap.h"

namespace zentrik {
namespace {

std::vector<std::uint8_t> Picture(int width, int height, std::uint32_t seed) {
  return test::MakeBmp24(width, height, [seed](int x, int y) {
    return (seed * 0x9E3779B1u + static_cast<std::uint32_t>(x) * 0x10201u +
            static_cast<std::uint32_t>(y) * 0x30405u) &
           0xFFFFFFu;
  });
}

TEST(BitmapReload, EachLoadGivesTheStreamsPicture) {
  struct Load {
    int width, height;
  } loads[] = {{40, 30}, {40, 30}, {7, 5}, {1, 1}, {64, 48}, {3, 200}, {40, 30}};
  Bitmap bitmap;
  std::uint32_t seed = 1;
  for (const Load& load : loads) {
    SCOPED_TRACE(std::to_string(load.width) + "x" + std::to_string(load.height));
    const auto bmp = Picture(load.width, load.height, ++seed);
    MemoryStream in(bmp);
    bitmap.LoadFromStream(in);
    ASSERT_EQ(bitmap.Width(), load.width);
    ASSERT_EQ(bitmap.Height(), load.height);
    ASSERT_EQ(bitmap.Pixels().size(), bmp.size() - 54);
    MemoryStream out;
    bitmap.SaveToStream(out);
    // Only the density differs in the working layout.
    auto expected = bmp;
    std::copy_n(out.Data() + 38, 8, expected.begin() + 38);
    EXPECT_EQ(out.Bytes(), expected);
  }
}

TEST(BitmapReload, RefusedImageLeavesThePictureAlone) {
  Bitmap bitmap;
  const auto good = Picture(9, 4, 7);
  MemoryStream in(good);
  bitmap.LoadFromStream(in);
  auto truncated = Picture(9, 4, 8);
  truncated.resize(truncated.size() - 1);
  MemoryStream bad(truncated);
  EXPECT_THROW(bitmap.LoadFromStream(bad), StreamError);
  MemoryStream out;
  bitmap.SaveToStream(out);
  EXPECT_TRUE(std::equal(good.begin() + 54, good.end(), out.Bytes().begin() + 54));
}

}  // namespace
}  // namespace zentrik
