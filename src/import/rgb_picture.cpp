/*
 * Holds a whole decoded picture and hands it out by row. A reader calls StartRead, which drops the
 * previous picture and sets context_, then checks the size, allocates and fills the rows; NextRow
 * relies on that context_ to report a request past the end.
 */
#include "import/rgb_picture.h"

#include "import/report_error.h"

namespace zentrik {

void CheckPictureSize(const ImportContext& context, std::int64_t width, std::int64_t height) {
  if (width > kMaxPictureSide || height > kMaxPictureSide) {
    RaiseImportError(context, "Maximum supported image dimension is 65500 pixels");
  }
  CheckPixelLimit(context, width, height);
}

void RgbPicture::Allocate(int width, int height) {
  Release();
  pixels_.assign(static_cast<std::size_t>(width) * 3 * static_cast<std::size_t>(height), 0);
  width_ = width;
  height_ = height;
}

void RgbPicture::Release() noexcept {
  // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
  std::vector<std::uint8_t>().swap(pixels_);
  width_ = 0;
  height_ = 0;
  next_row_ = 0;
}

std::uint8_t* RgbPicture::NextRow() {
  if (next_row_ >= height_) return nullptr;
  return Row(next_row_++);
}

// Left to right: output byte 3i + 2 lies before input pixel i + 1.
void RgbaRowOverWhite(const std::uint8_t* rgba, std::uint8_t* rgb, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i, rgba += 4, rgb += 3) {
    // All four bytes are read before any is written, which in-place use needs. Black at alpha 128
    // becomes 127, and alpha 0 gives white.
    const std::uint32_t r = rgba[0], g = rgba[1], b = rgba[2], a = rgba[3];
    rgb[0] = OverWhite(r, a);
    rgb[1] = OverWhite(g, a);
    rgb[2] = OverWhite(b, a);
  }
}

std::span<const std::uint8_t> WholePictureReader::StartRead(MemoryStream& input,
                                                           const ImportContext& context) {
  EndRead();
  context_ = &context;
  const std::int64_t position = input.Position();
  // The span points into the stream's own memory, and the stream's position does not move.
  return {input.Data() + position, static_cast<std::size_t>(input.Size() - position)};
}

std::uint8_t* WholePictureReader::NextRow() {
  std::uint8_t* row = picture_.NextRow();
  if (!row) RaiseImportError(*context_, failure_text_);
  return row;
}

}  // namespace zentrik
