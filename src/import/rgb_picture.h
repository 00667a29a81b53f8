// RgbPicture: the decoded picture of a reader whose library decodes it whole (PNG,
// WebP, HEIF, PNM), held as rows of red, green, blue triplets, top row first, and
// handed out one row at a time. The helpers below are shared by those readers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/memory_stream.h"

#include "import/import_context.h"
#include "import/picture_reader.h"

namespace zentrik {

// The JPEG encoder refuses larger sides; a picture it cannot encode is not opened.
inline constexpr std::int64_t kMaxPictureSide = 65500;

// Refuses a side above kMaxPictureSide or a picture above the pixel limit, with
// the messages the other readers give, before anything picture-sized is allocated.
void CheckPictureSize(const ImportContext& context, std::int64_t width, std::int64_t height);

class RgbPicture {
 public:
  // Sizes the picture (zeroed); the size must have passed CheckPictureSize.
  void Allocate(int width, int height);
  void Release() noexcept;
  std::uint8_t* Row(int y) { return pixels_.data() + static_cast<std::size_t>(y) * RowBytes(); }
  std::size_t RowBytes() const { return static_cast<std::size_t>(width_) * 3; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  // The next row, top row first; null once every row has been given (or before Allocate).
  std::uint8_t* NextRow();

 private:
  std::vector<std::uint8_t> pixels_;
  int width_ = 0;
  int height_ = 0;
  int next_row_ = 0;
};

// A reader whose library decodes the picture whole: its BeginRead sets context_
// and fills picture_; the rows are then handed out from there. A row asked for
// beyond the picture fails with the reader's own text.
class WholePictureReader : public PictureReader {
 public:
  explicit WholePictureReader(const char* failure_text) : failure_text_(failure_text) {}
  std::uint8_t* NextRow() override;
  void EndRead() noexcept override { picture_.Release(); }

 protected:
  // Starts a read: whatever an earlier one left is released, and the bytes from
  // the stream's position on are what the library decodes.
  std::span<const std::uint8_t> StartRead(MemoryStream& input, const ImportContext& context);

  const ImportContext* context_ = nullptr;
  RgbPicture picture_;

 private:
  const char* failure_text_;
};

// Composes one channel value over white: c * a + 255 * (255 - a), divided by 255
// and rounded to nearest.
inline std::uint8_t OverWhite(std::uint32_t c, std::uint32_t a) {
  return static_cast<std::uint8_t>((c * a + 255 * (255 - a) + 127) / 255);
}

// Packs RGBA pixels to RGB composed over white; rgb may be rgba itself.
void RgbaRowOverWhite(const std::uint8_t* rgba, std::uint8_t* rgb, std::size_t width);

}  // namespace zentrik
