// OutputJpeg and its progressive form. EncodeOutput transcodes the output arrays
// of the pass (already requantized and thresholded) into WorkStream with the
// QualityTables and optimised Huffman tables; EncodeProgressive re-codes the
// OutputJpeg in InputStream into SaveStream with the standard progression script,
// without requantizing (the blocks already carry the target quantization).
//
// The output encode can run beside the preview decode: BeginOutput reads the
// decoder's parameters on the calling thread, FinishOutput touches only the
// compressor, the output arrays and WorkStream.
#pragma once

#include <memory>

namespace zentrik {

struct PictureState;
struct OutputCompressor;

struct OutputEncoder {
  OutputEncoder();
  ~OutputEncoder();
  OutputEncoder(const OutputEncoder&) = delete;
  OutputEncoder& operator=(const OutputEncoder&) = delete;
  std::unique_ptr<OutputCompressor> compressor;
};

// Sets up the compressor for WorkStream (a new empty stream) with the decoder's
// parameters and the QualityTables, and says which Huffman slots each component
// uses. Library failures throw FatalLibraryError after the message is shown.
struct OutputCounting;
struct HuffmanStatistics;
void BeginOutput(PictureState& state, OutputEncoder& encoder, OutputCounting& counting);
// Installs the Huffman tables built from the counted statistics (or, without
// them, lets the library optimise in two sweeps), hands over the output arrays and
// codes the file. Safe on another thread: failures are not shown here but thrown
// as FatalLibraryError carrying the library's text; the caller reports them.
void FinishOutput(PictureState& state, OutputEncoder& encoder, const HuffmanStatistics* statistics);

// BeginOutput and FinishOutput on the calling thread, failures shown.
void EncodeOutput(PictureState& state);
void EncodeProgressive(PictureState& state);

}  // namespace zentrik
