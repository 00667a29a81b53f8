// The PreviewDecoder: a decompression object opened once per master on
// MasterStream in buffered-image mode. It absorbs the whole master at once; the
// master's coefficients are then copied into a pristine store, and every pass
// writes its requantized blocks twice: quantized into the output arrays (what the
// output file receives) and dequantized into the decoder's own arrays, whose
// tables stay all ones, so the integer IDCT sees exactly what a standard decode of
// OutputJpeg would. The preview is then one output pass of the decoder.
//
// Memory per decoder: three coefficient sets (pristine, decoder, output), all
// allocated when it opens; a pass allocates nothing of picture size, and the
// preview is decoded straight into the compressed view's bitmap.
// Requires the decoder's default integer slow IDCT.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// jpeglib.h needs size_t and FILE declared first.
// clang-format off
#include <jpeglib.h>
// clang-format on

#include "engine/bitmap.h"
#include "import/memory_stream.h"

namespace zentrik {

struct PictureState;

struct PreviewGeometry {
  int components = 3;
};

// Opens the decoder on MasterStream (rewound by the caller) and sets PictureWidth
// and PictureHeight from its output size.
void OpenPreviewDecoder(PictureState& state);

PreviewGeometry PreviewDecoderGeometry(const PictureState& state);

// Whether the open decoder quantizes colours (it was opened for a display of 8
// bits or less): the display path every pass of this decoder takes.
bool PreviewIsLowColor(const PictureState& state);

// The master's coefficient arrays as the output compressor reads them, the
// decoder (for jpeg_copy_critical_parameters), and the output arrays of this pass.
j_decompress_ptr PreviewDecompressor(PictureState& state);
jvirt_barray_ptr* OutputCoefficientArrays(PictureState& state);

// When statistics is set, the output's Huffman symbols are counted on the way, per
// component with its DC and AC table slots.
struct HuffmanStatistics;
struct OutputCounting {
  HuffmanStatistics* statistics = nullptr;
  int dc_table[4] = {0, 1, 1, 1};
  int ac_table[4] = {0, 1, 1, 1};
};

// Starts a pass at the current QualityTables: the decoder's output pass is started
// (on the first low-colour pass of a decoder after priming its palette from the
// master at divisor 1) and the sweep over the master's blocks is set up. The sweep
// requantizes and thresholds every block, writes the output arrays and the
// decoder's arrays and counts the Huffman symbols. It runs row by row on any
// threads that call SweepRemainingRows; the preview renders also sweep any row
// still undone before the decoder reaches it, so they are correct in any order.
void BeginPreviewPass(PictureState& state, const OutputCounting& counting);
// Sweeps rows until none is left and returns once every row is done. Touches no
// library object, so it may run beside the preview.
void SweepRemainingRows(PictureState& state, int worker);
// The statistics of the whole sweep (after SweepRemainingRows has returned).
void CollectStatistics(PictureState& state, HuffmanStatistics& out);

// The output pass of the decoder into the picture (the compressed view's bitmap,
// Reset in place to the decoder's output size: 24 bits in the working-bitmap
// layout, or 8 bits through the LowColorWriter), sweeping rows as needed. They
// read state but change nothing in it except the decoder, so they can run beside
// the sweep and the output encoder. Return the ReferenceSize.
std::int64_t RenderTrueColorPreview(PictureState& state, Bitmap& picture);
std::int64_t RenderLowColorPreview(PictureState& state, Bitmap& picture);

// After a pass failed anywhere: ends the decoder's output pass if one is open, so
// the next pass starts from where a finished pass leaves the decoder. False when
// the decoder cannot be brought back (a call that starts or ends its output pass
// failed inside): it must then be closed and opened again.
bool AbandonPreviewPass(PictureState& state);

// The BMP file image of a preview: the working-bitmap layout for 24 bits, the
// low-colour layout with its 256-entry colour table for 8 bits.
void WritePreviewImage(const Bitmap& picture, MemoryStream& out);

// "<P>% <N> Bytes" in the compressed view's caption.
std::string CompressedCaption(std::int64_t output_size, std::int64_t reference_size);
void ShowCompressedSize(PictureState& state, std::int64_t output_size, std::int64_t reference_size);

}  // namespace zentrik
