// OutputJpeg and its progressive form. EncodeOutput transcodes the output arrays
// of the pass (already requantized and thresholded) into WorkStream with the
// QualityTables and optimised Huffman tables; EncodeProgressive re-codes the
// OutputJpeg in InputStream into SaveStream with the standard progression script
// (in the size-optimising mode with the smallest of a few scripts, see
// scan_search.h), without requantizing (the blocks already carry the target
// quantization).
//
// The output encode can run beside the preview decode: BeginOutput reads the
// decoder's parameters on the calling thread, FinishOutput touches only the
// compressor, the output arrays and WorkStream.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>

// jpeglib.h needs size_t and FILE declared first.
// clang-format off
#include <jpeglib.h>
// clang-format on

#include "base/jpeg_error.h"
#include "base/memory_stream.h"

namespace zentrik {

class Master;
struct PictureState;
struct OutputCompressor;

struct OutputEncoder {
  OutputEncoder();
  ~OutputEncoder();
  OutputEncoder(const OutputEncoder&) = delete;
  OutputEncoder& operator=(const OutputEncoder&) = delete;
  std::unique_ptr<OutputCompressor> compressor;
};

// Sets up the compressor for the output stream (WorkStream, a new empty stream)
// with the parameters of the master's decoder and its QualityTables, and says which
// Huffman slots each component uses. Library failures throw FatalLibraryError
// (a manager that shows its own failures has shown the message by then).
struct OutputCounting;
struct HuffmanStatistics;
void BeginOutput(Master& master, const JpegReporting& reporting, MemoryStream* output,
                 OutputEncoder& encoder, OutputCounting& counting);
// Installs the Huffman tables built from the counted statistics (or, without
// them, lets the library optimise in two sweeps), hands over the output arrays
// (the decoder's single stripe, see OutputStripes) and codes the file. Safe on another
// thread: failures are not shown here but thrown as FatalLibraryError carrying
// the library's text; the caller reports them.
void FinishOutput(OutputEncoder& encoder, jvirt_barray_ptr* arrays,
                  const HuffmanStatistics* statistics);

// The compressor BeginOutput set up and its error bridge, whose parameters and
// tables the output's stripes copy.
jpeg_compress_struct& OutputCompressorOf(OutputEncoder& encoder);
JpegErrorManager& OutputErrorsOf(OutputEncoder& encoder);

void EncodeProgressive(PictureState& state);
// Re-codes the JPEG file in InputStream into SaveStream with its own quantization
// and optimised Huffman tables (progressive with the standard script when asked):
// the same picture, usually in fewer bytes. No marker of the source is copied;
// SaveLosslessCopy puts in the output's own (profile, metadata as chosen).
void EncodeLosslessCopy(PictureState& state, bool progressive);

}  // namespace zentrik
