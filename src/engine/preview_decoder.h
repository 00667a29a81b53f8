// The PreviewDecoder: a decompression object opened once per master on the
// Master's MasterStream in buffered-image mode. It absorbs the whole master at once; the
// master's coefficients are then copied into a pristine store. A master made in
// bands goes to the decoder directly instead: it is opened on a stream of empty
// blocks of the master's layout, and the bands' blocks are copied in where the
// sweep reads the master (see MasterBlocks). Every pass
// writes its requantized blocks twice: quantized into the output arrays (what the
// output file receives) and dequantized into the decoder's own arrays, whose
// tables stay all ones, so the integer IDCT sees exactly what a standard decode of
// OutputJpeg would. The preview is then one output pass of the decoder.
//
// Memory per decoder: three coefficient sets (pristine, decoder, output), all
// allocated when it opens; a pass allocates nothing of picture size, and the
// preview is decoded straight into the compressed view's bitmap. With more than
// one thread the true-colour preview is decoded in bands, each by a decoder of its
// own whose arrays the sweep writes; the main decoder's arrays then keep the master
// and no pristine copy is made, so it is three sets still (and the overlap rows).
// A decoder opened without a preview holds two: the master in its own arrays and
// the output arrays.
// When the decoder's IDCT multiplies by a 16-bit copy of its tables (checked when
// it opens, and for every band's decoder), the arrays that are decoded receive the
// quantized blocks instead, that copy the pass's divisors, and the file is coded
// from those arrays: two sets. With one stripe these are the decoder's own arrays;
// with bands, stripe k is band k's rows, coded from band k's arrays (the two rows
// of the next band that band k decodes as context are swept into both), so the
// master and the bands' arrays (and two rows per band) are all there is.
// Passes in bands (opened with in_bands) keep even less: the sweep over the whole
// picture only counts the symbols, and each band of the pass is swept again into
// a decoder of a band's size that its thread reuses for band after band and pass
// after pass, its stripe coded from those arrays and its rows rendered from them.
// The master and a band-sized set per thread are all there is.
// Requires the decoder's default integer slow IDCT.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

// jpeglib.h needs size_t and FILE declared first.
// clang-format off
#include <jpeglib.h>
// clang-format on

#include "base/bitmap.h"
#include "base/jpeg_error.h"
#include "base/memory_stream.h"
#include "base/ports.h"
#include "engine/color_mode.h"
#include "engine/master_encoder.h"

namespace zentrik {

class Master;
struct LevelGrids;
struct PassSweep;
struct PreviewDecoderObject;

struct PreviewGeometry {
  int components = 3;
};

// The decoder's output size: the picture's PictureWidth and PictureHeight.
struct PreviewSize {
  int width = 0;
  int height = 0;
};

// The master's blocks from elsewhere, in bands: the decoder is opened on stream
// (rewound), a stream of empty blocks of the master's size and layout
// (WriteEmptyMaster); encode(b) makes band b ready beside that, on any thread, and
// copy(b, rows) then writes band b's blocks into the rows the sweep reads the
// master from. Between them every block is written.
struct MasterBlocks {
  MemoryStream* stream = nullptr;
  int bands = 0;
  std::function<void(int)> encode;
  std::function<void(int, const MasterBlockRows&)> copy;
  // Called once every band is in the decoder, before the output arrays are made:
  // what the bands were encoded from may be released here.
  std::function<void()> encoded;
};

// Opens the master's decoder on its MasterStream (rewound by the caller), or on
// the blocks given, in place of any open one; it quantizes colours for a display
// of 8 bits or less. Without preview (ignored for such a display) its passes make
// the output alone: the decoder's arrays keep the master for the sweep to read in
// place, and neither a copy of it nor the preview's band decoders are made.
// With in_bands, a true-colour preview on more than one thread is made in passes
// in bands (see PassInBands) when the IDCTs allow it.
PreviewSize OpenPreviewDecoder(Master& master, const JpegReporting& reporting, int screen_bits,
                               bool preview = true, const MasterBlocks* blocks = nullptr,
                               bool in_bands = false);

// A stream of empty blocks of the master of width x height in the mode.
void WriteEmptyMaster(const JpegReporting& reporting, int width, int height, ColorModeValue mode,
                      MemoryStream& out);

PreviewGeometry PreviewDecoderGeometry(const Master& master);

// Whether the open decoder quantizes colours (it was opened for a display of 8
// bits or less): the display path every pass of this decoder takes.
bool PreviewIsLowColor(const Master& master);
// Whether the passes of the open decoder render the preview (see OpenPreviewDecoder).
bool PreviewRenders(const Master& master);

// The decoder (for jpeg_copy_critical_parameters), the output arrays of this pass
// in the stripes the output compressors read them in, and the sweep that fills them.
struct OutputStripe;
j_decompress_ptr PreviewDecompressor(PreviewDecoderObject& decoder);
const std::vector<OutputStripe>& OutputStripes(PreviewDecoderObject& decoder);
PassSweep& PreviewSweep(PreviewDecoderObject& decoder);
// Whether output stripe k is coded from the arrays preview band k decodes: the
// stripe's coder then changes the DCs the band reads while it codes, so band k
// must be rendered before stripe k is coded or after, never beside it.
bool StripesInPreviewBands(const PreviewDecoderObject& decoder);

// When statistics is set, the output's Huffman symbols are counted on the way, per
// component with its DC and AC table slots.
struct HuffmanStatistics;
struct TrellisCodes;
struct OutputCounting {
  HuffmanStatistics* statistics = nullptr;
  int dc_table[4] = {0, 1, 1, 1};
  int ac_table[4] = {0, 1, 1, 1};
  // When set, the pass chooses its blocks by the rate-distortion search.
  const TrellisCodes* trellis = nullptr;
};

// The levels a pass thresholds with: the grids of a picture of width x height,
// read as the colour mode reads them. The grids must stay as they are until the
// pass has ended.
struct PassLevels {
  const LevelGrids* grids = nullptr;
  ColorModeValue mode = ColorModeValue::Standard;
  int width = 0;
  int height = 0;
};

// Starts a pass at the master's current QualityTables: the decoder's output pass
// is started (on the first low-colour pass of a decoder after priming its palette
// from the master at divisor 1) and the sweep over the master's blocks is set up.
// The sweep requantizes and thresholds every block (neither when no_requantize is
// set), writes the output arrays and the decoder's arrays (only when it renders)
// and counts the Huffman symbols. It runs band by band (whole iMCU rows) on any
// threads that call SweepRemainingRows; the preview renders also sweep any band
// still undone before the decoder reaches it, so they are correct in any order.
void BeginPreviewPass(Master& master, const PassLevels& levels, bool no_requantize,
                      const OutputCounting& counting);
// A sweep that only counts: the blocks the pass would make with the search's codes
// (the levels applied), counted into the sweep's statistics and written nowhere.
// Run it with SweepRemainingRows and CollectStatistics before BeginPreviewPass; the
// search's second round then uses the code lengths of those counts.
void BeginCountingSweep(Master& master, const PassLevels& levels, const OutputCounting& counting,
                        HuffmanStatistics& statistics);
// Sweeps bands until none is left and returns once every row is done. Touches no
// library object, so it may run beside the preview and on any number of threads.
void SweepRemainingRows(PassSweep& sweep);
// The statistics of the whole sweep (after SweepRemainingRows has returned); each
// band's own statistics are left as the whole scan codes its blocks.
void CollectStatistics(PassSweep& sweep, HuffmanStatistics& out);

// The output pass of the decoder into the picture (the compressed view's bitmap,
// Reset in place to the decoder's output size: 24 bits in the working-bitmap
// layout, or 8 bits through the master's LowColorWriter), sweeping rows as needed.
// They change nothing but the decoder, so they can run beside the sweep and the
// output encoder. Return the ReferenceSize.
std::int64_t RenderTrueColorPreview(PreviewDecoderObject& decoder, Bitmap& picture);
// The same in parts that may run side by side, one band per thread: the picture
// sized and its pad bytes cleared (returns the ReferenceSize), then every band in
// [0, PreviewBandCount) rendered into it, in any order. Each band is decoded by a
// decompression object of its own from the rows the sweep wrote, and its pixels
// are those a decode of the whole picture gives.
int PreviewBandCount(const PreviewDecoderObject& decoder);
// The ReferenceSize of a true-colour preview, known without decoding it.
std::int64_t TrueColorReferenceSize(const PreviewDecoderObject& decoder);
std::int64_t BeginTrueColorPreview(PreviewDecoderObject& decoder, Bitmap& picture);
void RenderPreviewBand(PreviewDecoderObject& decoder, int band, Bitmap& picture);
std::int64_t RenderLowColorPreview(Master& master, Bitmap& picture);

// Passes in bands hold no set of quantized blocks of the picture's size. Their
// sweep (BeginPreviewPass, SweepRemainingRows, CollectStatistics) only counts;
// then each band k in [0, PreviewBandCount) is swept again on one of the pool's
// threads [0, PassBandThreads) into that thread's band decoder (the last band into
// a decoder of its own), with SweepPassBand: output stripe k is then coded from
// that decoder's arrays (EncodeStripe), and RenderPassBand renders the band from
// them on the same thread into the picture as BeginTrueColorPreview sized it. The
// bands may be taken in any order; a thread takes one band at a time.
bool PassInBands(const PreviewDecoderObject& decoder);
int PassBandThreads(const PreviewDecoderObject& decoder);
void SweepPassBand(PreviewDecoderObject& decoder, int band, int thread);
void RenderPassBand(PreviewDecoderObject& decoder, int band, int thread, Bitmap& picture);

// After a pass failed anywhere: ends the decoder's output pass if one is open, so
// the next pass starts from where a finished pass leaves the decoder. False when
// the decoder cannot be brought back (a call that starts or ends its output pass
// failed inside): it must then be closed and opened again.
bool AbandonPreviewPass(PreviewDecoderObject& decoder);

// Sets where the decoder's messages go (nullptr: nowhere, while it renders on
// another thread) and returns where they went.
MessageSink* PreviewMessageSink(PreviewDecoderObject& decoder, MessageSink* sink);

// Decodes the JPEG file in output (from its start) with the library's standard
// decoder into picture, 24 bits in the working-bitmap layout (gray repeated three
// times): the pixels a true-colour pass's preview of that file has, for a front
// end whose passes skipped the preview. Library failures throw FatalLibraryError.
void DecodeOutputPreview(MemoryStream& output, const JpegReporting& reporting, Bitmap& picture);

// The same for a low-colour display: 8 bits, each row mapped to the first colours
// entries of palette (a low-colour pass's palette, 256 entries) as the pass's
// decoder maps them once its palette is built, a grayscale file to its gray levels;
// picture then has that palette. These are the pixels a low-colour pass's preview
// of that file has. Library failures throw FatalLibraryError.
void DecodeOutputLowColorPreview(MemoryStream& output, const JpegReporting& reporting,
                                 const std::vector<PaletteEntry>& palette, int colours,
                                 Bitmap& picture);
// The colours of the palette the open decoder's low-colour passes map to (0 before
// its first pass has built it, and for a true-colour decoder).
int PreviewColourCount(const Master& master);

// The BMP file image of a preview: the working-bitmap layout for 24 bits, the
// low-colour layout with its 256-entry colour table for 8 bits.
void WritePreviewImage(const Bitmap& picture, MemoryStream& out);

// "<P>% <N> Bytes" in the compressed view's caption.
std::string CompressedCaption(std::int64_t output_size, std::int64_t reference_size);

}  // namespace zentrik
