// LowColorWriter: turns the colour-quantized rows of the preview decoder into an
// 8-bit colour-mapped picture: the rows go straight into the compressed view's
// bitmap and the palette is the decoder's, 256 entries. One writer belongs to one
// decoder: its row buffer lives in the decoder's image pool, so the writer is only
// forgotten, never freed separately, and must not outlive the decoder.
//
// Usage per decoder: CreateLowColorWriter once after jpeg_start_decompress, then
// realize the decoder's virtual arrays; per pass StartImage, PutRows after each
// jpeg_read_scanlines into row_buffer, CheckColorCount, FinishImage. Library calls
// (create, CheckColorCount) must run under the decoder's error bridge; StartImage
// and FinishImage allocate and so must not.
//
// WriteLowColorImage gives such a picture as its BMP file image (Windows layout,
// 256-entry colour table, bottom row first).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

// jpeglib.h needs size_t and FILE declared first.
// clang-format off
#include <jpeglib.h>
// clang-format on

#include "base/bitmap.h"
#include "base/memory_stream.h"

namespace zentrik {

inline constexpr int kLowColorHeaderSize = 54 + 256 * 4;

struct LowColorWriter {
  j_decompress_ptr cinfo = nullptr;
  JDIMENSION row_data_width = 0;
  JDIMENSION file_row_width = 0;
  JDIMENSION pad_count = 0;
  JDIMENSION next_row = 0;
  JSAMPARRAY row_buffer = nullptr;
};

// Binds a new writer to the decoder and requests its buffers (library errors
// longjmp out: call it under the decoder's error bridge).
void CreateLowColorWriter(LowColorWriter& writer, j_decompress_ptr cinfo);
// Sizes the picture to the decoder's output, 8 bits deep, keeping its storage.
void StartImage(LowColorWriter& writer, Bitmap& picture);
void PutRows(LowColorWriter& writer, Bitmap& picture, JDIMENSION count);
// Fails with error 1019 when the decoder has more than 256 colours.
void CheckColorCount(LowColorWriter& writer);
// Gives the picture the decoder's palette.
void FinishImage(const LowColorWriter& writer, Bitmap& picture);
// The file image of an 8-bit picture's BMP (1078-byte header with the palette).
std::int64_t LowColorImageBytes(const Bitmap& picture);
void WriteLowColorImage(const Bitmap& picture, MemoryStream& stream);

}  // namespace zentrik
