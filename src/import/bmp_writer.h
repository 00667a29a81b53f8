// LowColorWriter: turns the colour-quantized rows of the preview decoder into an
// 8-bit colour-mapped BMP file image (Windows layout, 256-entry colour table,
// bottom row first). One writer belongs to one decoder: its whole-picture buffer
// and row buffer live in the decoder's image pool, so the writer is only forgotten,
// never freed separately, and must not outlive the decoder.
//
// Usage per decoder: CreateLowColorWriter once after jpeg_start_decompress, then
// realize the decoder's virtual arrays; per pass StartImage, PutRows after each
// jpeg_read_scanlines into RowBuffer(), FinishImage. Library calls (create, PutRows,
// FinishImage's colour check) must run under the decoder's error bridge.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

// jpeglib.h needs size_t and FILE declared first.
// clang-format off
#include <jpeglib.h>
// clang-format on

#include "engine/picture_state.h"
#include "import/memory_stream.h"

namespace zentrik {

inline constexpr int kLowColorHeaderSize = 54 + 256 * 4;

struct LowColorWriter : EngineObject {
  j_decompress_ptr cinfo = nullptr;
  JDIMENSION row_data_width = 0;
  JDIMENSION file_row_width = 0;
  JDIMENSION pad_count = 0;
  jvirt_sarray_ptr whole_image = nullptr;
  JDIMENSION next_row = 0;
  JSAMPARRAY row_buffer = nullptr;
};

// Binds a new writer to the decoder and requests its buffers (library errors
// longjmp out: call it under the decoder's error bridge).
void CreateLowColorWriter(LowColorWriter& writer, j_decompress_ptr cinfo);
void StartImage(LowColorWriter& writer);
void PutRows(LowColorWriter& writer, JDIMENSION count);
// Fails with error 1019 when the decoder has more than 256 colours. Sizes the
// stream first (the only step that can throw, outside the library) and then fills
// it, so call ReserveLowColorImage before entering the guarded body.
void FinishImage(LowColorWriter& writer, MemoryStream& stream);
// The file image's byte count; grows the stream to hold it at its position.
std::int64_t ReserveLowColorImage(const LowColorWriter& writer, MemoryStream& stream);

}  // namespace zentrik
