// The picture as a window shows it: 32 bits per pixel (0xffRRGGBB, native byte
// order), rows top-down with their own line length, which is the layout of a Qt
// RGB32 image. Built from a view's bitmap (24-bit, or 8-bit through its palette)
// in bands on the passes' threads, whole or one rectangle of it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/bitmap.h"

namespace zentrik {

// Fills the bitmap's Width() x Height() pixels of the image at pixels, whose rows
// are bytes_per_line apart (a multiple of 4, at least 4 * Width()).
void FillDisplayImage(const Bitmap& bitmap, std::uint8_t* pixels, std::ptrdiff_t bytes_per_line);

// Fills the image at pixels with the bitmap's columns [x, x + width) and rows
// [y, y + height), which must lie inside the picture: the image's first row is
// picture row y, its first pixel picture column x. Rows are bytes_per_line apart
// (a multiple of 4, at least 4 * width).
void FillDisplayImagePart(const Bitmap& bitmap, int x, int y, int width, int height,
                          std::uint8_t* pixels, std::ptrdiff_t bytes_per_line);

}  // namespace zentrik
