// Small helpers for building file images inside tests.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace zentrik::test {

// Grows one byte vector, with the appending calls returning the builder so that a header reads as
// a chain in file order. The 16- and 32-bit writers come down to U8 and shifts, so the output
// doesn't depend on the host's byte order. MakeBmp24 chains them for the headers, then adds the
// padded rows.
class ByteBuilder {
 public:
  ByteBuilder& U8(std::uint32_t v) {
    // The cast keeps the low 8 bits, so wider writers pass shifted values unmasked: Le16(0x1234)
    // appends 0x34, then 0x12.
    bytes_.push_back(static_cast<std::uint8_t>(v));
    return *this;
  }
  ByteBuilder& Le16(std::uint32_t v) { return U8(v).U8(v >> 8); }
  ByteBuilder& Le32(std::uint32_t v) { return Le16(v).Le16(v >> 16); }
  ByteBuilder& Be16(std::uint32_t v) { return U8(v >> 8).U8(v); }
  ByteBuilder& Be32(std::uint32_t v) { return Be16(v >> 16).Be16(v); }
  ByteBuilder& Text(const std::string& s) {
    bytes_.insert(bytes_.end(), s.begin(), s.end());
    return *this;
  }
  ByteBuilder& Fill(std::size_t n, std::uint8_t v = 0) {
    bytes_.insert(bytes_.end(), n, v);
    return *this;
  }
  ByteBuilder& Raw(std::initializer_list<std::uint8_t> v) {
    bytes_.insert(bytes_.end(), v);
    return *this;
  }
  ByteBuilder& Append(const std::vector<std::uint8_t>& v) {
    bytes_.insert(bytes_.end(), v.begin(), v.end());
    return *this;
  }
  std::size_t Size() const { return bytes_.size(); }
  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

// A 24-bit bottom-up BMP of the given size whose pixel (x, y) is pixel(x, y) as RGB.
template <typename PixelFn>
std::vector<std::uint8_t> MakeBmp24(int width, int height, PixelFn pixel) {
  // BMP rows end on a 4-byte boundary: width 3 needs 9 bytes, so stride is 12 with 3 pad bytes.
  const int stride = ((width * 3 + 3) / 4) * 4;
  ByteBuilder b;
  b.Text("BM").Le32(54 + stride * height).Le32(0).Le32(54);
  b.Le32(40).Le32(width).Le32(height).Le16(1).Le16(24).Le32(0).Le32(0).Le32(2835).Le32(2835)
      .Le32(0).Le32(0);
  for (int r = height - 1; r >= 0; --r) {
    for (int x = 0; x < width; ++x) {
      const std::uint32_t rgb = pixel(x, r);
      // 0xRRGGBB goes out blue first.
      b.U8(rgb & 0xFF).U8((rgb >> 8) & 0xFF).U8(rgb >> 16);
    }
    b.Fill(stride - width * 3);
  }
  return b.Bytes();
}

}  // namespace zentrik::test
