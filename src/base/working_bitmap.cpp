/*
 * Builds the header at its real file offsets in a 54-byte scratch array, then returns it without
 * the first two bytes.
 */
#include "base/working_bitmap.h"

#include <algorithm>


namespace zentrik {
namespace {

// Shifts make the byte order little-endian, as BMP needs, on a host of either order.
void Put32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v >> 16);
  p[3] = static_cast<std::uint8_t>(v >> 24);
}

}  // namespace

std::array<std::uint8_t, 52> WorkingBitmapHeader(std::int64_t width, std::int64_t height) {
  std::uint8_t p[kWorkingBitmapHeaderSize] = {};
  // For 5 x 2 pixels the stride is 16, so the file size is 16 * 2 + 54 = 86.
  Put32(p + 2, static_cast<std::uint32_t>(WorkingBitmapStride(width) * height + 54));
  Put32(p + 10, 54);
  Put32(p + 14, 40);
  Put32(p + 18, static_cast<std::uint32_t>(width));
  Put32(p + 22, static_cast<std::uint32_t>(height));
  p[26] = 1;
  p[28] = 24;
  Put32(p + 38, 1000);
  Put32(p + 42, 1000);
  std::array<std::uint8_t, 52> h{};
  std::copy(p + kBitmapHeaderOffset, p + kWorkingBitmapHeaderSize, h.begin());
  return h;
}

}  // namespace zentrik
