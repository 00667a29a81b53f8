// Colour profiles for the tests and the PNG chunk that carries one: a profile
// with a well-formed header (RGB to XYZ, no tags) and patterned bytes after it,
// and an iCCP chunk placed right after a PNG file's header chunk.
#pragma once

#include <png.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zentrik::test {

inline void PutBe32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

inline std::vector<std::uint8_t> IccProfile(std::size_t size = 3000) {
  std::vector<std::uint8_t> profile(size);
  for (std::size_t i = 132; i < size; ++i) profile[i] = static_cast<std::uint8_t>(i * 7 + i / 253);
  PutBe32(profile, 0, static_cast<std::uint32_t>(size));
  PutBe32(profile, 8, 0x02100000);  // version 2.1
  const std::string signatures[] = {"mntr", "RGB ", "XYZ "};
  for (int i = 0; i < 3; ++i) std::copy_n(signatures[i].begin(), 4, profile.begin() + 12 + 4 * i);
  std::copy_n("acsp", 4, profile.begin() + 36);
  // The D50 illuminant; no tags.
  PutBe32(profile, 68, 0x0000F6D6);
  PutBe32(profile, 72, 0x00010000);
  PutBe32(profile, 76, 0x0000D32D);
  PutBe32(profile, 128, 0);
  return profile;
}

// The data of an iCCP chunk: keyword, NUL, compression method 0, zlib stream.
inline std::vector<std::uint8_t> IccpChunkData(const std::vector<std::uint8_t>& profile) {
  const std::string keyword = "Test profile";
  std::vector<std::uint8_t> data(keyword.begin(), keyword.end());
  data.push_back(0);
  data.push_back(0);
  uLongf packed = compressBound(static_cast<uLong>(profile.size()));
  std::vector<std::uint8_t> stream(packed);
  compress2(stream.data(), &packed, profile.data(), static_cast<uLong>(profile.size()), 9);
  data.insert(data.end(), stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(packed));
  return data;
}

// The PNG file with a chunk of the given type and data after its IHDR chunk.
inline std::vector<std::uint8_t> WithChunkAfterHeader(const std::vector<std::uint8_t>& png,
                                                      const std::string& type,
                                                      const std::vector<std::uint8_t>& data) {
  std::vector<std::uint8_t> chunk(8);
  PutBe32(chunk, 0, static_cast<std::uint32_t>(data.size()));
  std::copy_n(type.begin(), 4, chunk.begin() + 4);
  chunk.insert(chunk.end(), data.begin(), data.end());
  chunk.resize(chunk.size() + 4);
  PutBe32(
      chunk, chunk.size() - 4,
      static_cast<std::uint32_t>(crc32(0, chunk.data() + 4, static_cast<uInt>(data.size() + 4))));
  std::vector<std::uint8_t> out(png.begin(), png.begin() + 33);  // signature and IHDR
  out.insert(out.end(), chunk.begin(), chunk.end());
  out.insert(out.end(), png.begin() + 33, png.end());
  return out;
}

// An 8-bit RGB PNG of the given rows (width red, green, blue triplets each).
inline std::vector<std::uint8_t> SimplePng(int width, int height,
                                           const std::vector<std::uint8_t>& rgb) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), 0, nullptr)) return {};
  std::vector<std::uint8_t> out(size);
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, rgb.data(), 0, nullptr)) return {};
  out.resize(size);
  return out;
}

}  // namespace zentrik::test
