/*
 * Loads, holds and saves uncompressed BMP pictures of 8 or 24 bits. The rows stay in memory as
 * they lie in the file, bottom row first, and TopDownRow turns the order round for callers.
 * LoadFromStream checks the headers, the palette and the room for the rows before Reset touches
 * the bitmap, so a rejected stream leaves the old picture in place. SaveToStream writes 24 bits
 * whatever the depth held.
 */
#include "base/bitmap.h"

#include <cstring>

#include "base/working_bitmap.h"

namespace zentrik {
namespace {

// Put together byte by byte, so the host's byte order does not matter. The top byte is made
// unsigned first, because from 0x80 up it would be shifted into the sign of an int.
std::uint32_t Le32(const std::uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint16_t Le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

}  // namespace

void Bitmap::LoadFromStream(MemoryStream& stream) {
  std::uint8_t header[54];
  if (stream.Read(header, sizeof header) != sizeof header) throw StreamError("Bitmap image is not valid");
  if (header[0] != 'B' || header[1] != 'M' || Le32(header + 14) != 40 || Le16(header + 26) != 1) {
    throw StreamError("Bitmap image is not valid");
  }
  const auto width = static_cast<std::int32_t>(Le32(header + 18));
  const auto height = static_cast<std::int32_t>(Le32(header + 22));
  const int bits = Le16(header + 28);
  // A negative height marks a BMP stored top row first; it is refused, since TopDownRow counts on
  // the bottom row being first.
  if (width <= 0 || height <= 0 || (bits != 24 && bits != 8) || Le32(header + 30) != 0) {
    throw StreamError("Bitmap image is not valid");
  }
  std::vector<PaletteEntry> palette;
  if (bits == 8) {
    std::uint32_t colours = Le32(header + 46);
    // Zero stands for the full 256 colours in a BMP header.
    if (colours == 0 || colours > 256) colours = 256;
    palette.resize(colours);
    // The bytes go straight into the entries, so PaletteEntry must keep the file's four-byte
    // layout.
    const std::size_t bytes = colours * 4;
    if (stream.Read(palette.data(), bytes) != bytes) throw StreamError("Bitmap image is not valid");
  }
  const std::int64_t offset = Le32(header + 10);
  const std::int64_t stride = RowStride(width, bits);
  const std::int64_t size = stride * height;
  // Taking off what was read gives the start of the BMP, which need not be the start of the
  // stream. For a 24-bit BMP at 100 with offset 54: 154 - 54 + 54 = 154.
  const std::int64_t start = stream.Position() - (54 + static_cast<std::int64_t>(palette.size()) * 4) + offset;
  if (start < 0 || start + size > stream.Size()) throw StreamError("Bitmap image is not valid");
  // Every check is behind us and the stream holds the rows.
  Reset(width, height, bits);
  stream.Seek(start);
  stream.Read(pixels_.data(), pixels_.size());
  palette_ = std::move(palette);
}

void Bitmap::Reset(int width, int height, int bits) {
  // Reuse the storage, so a view rewritten at each pass neither allocates nor
  // clears a picture's worth. A much smaller picture gets storage of its own size
  // back.
  const auto bytes = static_cast<std::size_t>(RowStride(width, bits) * height);
  // Shrinking with resize would keep the large storage, hence the swap. A capacity of 10 MB is
  // given up for a 4 MB picture but kept for a 6 MB one.
  if (pixels_.capacity() / 2 > bytes) {
    std::vector<std::uint8_t> fitted(bytes);
    pixels_.swap(fitted);
  }
  // Bytes of the previous picture may remain, so the caller has to write all the rows. An 8-bit
  // bitmap also keeps its old palette until a new one is set.
  pixels_.resize(bytes);
  width_ = width;
  height_ = height;
  bits_ = bits;
  if (bits != 8) palette_.clear();
}

void Bitmap::SaveToStream(MemoryStream& stream) const {
  const auto header = WorkingBitmapHeader(width_, height_);
  stream.Write("BM", 2);
  stream.Write(header.data(), header.size());
  if (bits_ == 24) {
    stream.Write(pixels_.data(), pixels_.size());
    return;
  }
  // Expand palette indices row by row into the 24-bit layout.
  const std::int64_t out_stride = RowStride(width_, 24);
  // The loop writes only the first 3 * width bytes, so the padding stays zero in each row.
  std::vector<std::uint8_t> row(static_cast<std::size_t>(out_stride), 0);
  for (int r = 0; r < height_; ++r) {
    const std::uint8_t* src = pixels_.data() + Stride() * r;
    for (int x = 0; x < width_; ++x) {
      // An index past the palette takes a default entry instead of reading beyond the end.
      const PaletteEntry& e = src[x] < palette_.size() ? palette_[src[x]] : PaletteEntry{};
      row[3 * x] = e.blue;
      row[3 * x + 1] = e.green;
      row[3 * x + 2] = e.red;
    }
    stream.Write(row.data(), row.size());
  }
}

// y must be 0 to height - 1; with height 3, y = 0 is stored row 2.
const std::uint8_t* Bitmap::TopDownRow(int y) const {
  return pixels_.data() + Stride() * (height_ - 1 - y);
}
std::uint8_t* Bitmap::TopDownRow(int y) { return pixels_.data() + Stride() * (height_ - 1 - y); }

std::array<std::uint8_t, 3> Bitmap::PixelRgb(int x, int y) const {
  const std::uint8_t* row = TopDownRow(y);
  // Stored as blue, green, red; returned as red, green, blue.
  if (bits_ == 24) return {row[3 * x + 2], row[3 * x + 1], row[3 * x]};
  const PaletteEntry e = row[x] < palette_.size() ? palette_[row[x]] : PaletteEntry{};
  return {e.red, e.green, e.blue};
}

}  // namespace zentrik
