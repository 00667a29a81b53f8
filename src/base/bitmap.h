// Bitmap: the picture a view or the low-colour path keeps. It holds either 24-bit
// pixels or 8-bit indices into a palette of up to 256 colours, rows stored bottom-up
// exactly as in a BMP file (row stride padded to 4 bytes).
//
// LoadFromStream accepts the uncompressed 24-bit and 8-bit BMP images the engine
// produces (40-byte info header, positive height). SaveToStream always writes the
// working-bitmap layout: 24-bit, 54-byte header, bottom-up, byte for byte as the
// import builds it; 8-bit pictures are expanded through their palette.
#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "base/memory_stream.h"

namespace zentrik {

struct PaletteEntry {
  std::uint8_t blue = 0, green = 0, red = 0, reserved = 0;
};

class Bitmap {
 public:
  // Reads a BMP image from the stream's position; throws StreamError on a layout
  // it does not hold (the picture is left unchanged then).
  void LoadFromStream(MemoryStream& stream);
  // Writes the picture as a working bitmap at the stream's position.
  void SaveToStream(MemoryStream& stream) const;
  // Gives the picture a new size and depth for a writer that fills every row, pad
  // bytes included, and (for 8 bits) sets the palette. The storage is kept, so a
  // picture rewritten at each pass allocates nothing; the rows hold stale bytes
  // until written. A 24-bit picture has no palette.
  void Reset(int width, int height, int bits);
  void SetPalette(std::vector<PaletteEntry> palette) { palette_ = std::move(palette); }

  int Width() const { return width_; }
  int Height() const { return height_; }
  int BitsPerPixel() const { return bits_; }
  bool Empty() const { return width_ == 0 || height_ == 0; }
  std::int64_t Stride() const { return RowStride(width_, bits_); }
  const std::vector<PaletteEntry>& Palette() const { return palette_; }
  // Row y counted from the top of the picture.
  const std::uint8_t* TopDownRow(int y) const;
  std::uint8_t* TopDownRow(int y);
  const std::vector<std::uint8_t>& Pixels() const { return pixels_; }
  // Red, green, blue of pixel (x, y), y from the top.
  std::array<std::uint8_t, 3> PixelRgb(int x, int y) const;

  static std::int64_t RowStride(std::int64_t width, int bits) {
    return ((width * bits / 8 + 3) / 4) * 4;
  }

 private:
  int width_ = 0;
  int height_ = 0;
  int bits_ = 24;
  std::vector<PaletteEntry> palette_;
  std::vector<std::uint8_t> pixels_;
};

}  // namespace zentrik
