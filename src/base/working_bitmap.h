// The working bitmap: a 24-bit bottom-up BMP file image with a 54-byte header, the
// hand-over format between import, views and the master encoder. This unit owns the
// header arithmetic; sizes are 64-bit so that no field can wrap before the pixel
// limit has refused a picture.
#pragma once

#include <array>
#include <cstdint>

namespace zentrik {

inline constexpr int kBitmapHeaderOffset = 2;
inline constexpr int kWorkingBitmapHeaderSize = 54;

// Bytes 2..53 of the working bitmap for a picture of the given size.
std::array<std::uint8_t, 52> WorkingBitmapHeader(std::int64_t width, std::int64_t height);

inline std::int64_t WorkingBitmapStride(std::int64_t width) { return ((width * 3 + 3) / 4) * 4; }

}  // namespace zentrik
