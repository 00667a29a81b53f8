// The output file coded in entropy stripes, one compressor per stripe, byte for
// byte the file one compressor writes from the whole picture.
//
// Stripe k holds iMCU rows [first_row, first_row + rows) in its own output arrays
// (see OutputStripe). Its compressor has the picture's width, sampling and tables
// (quality tables and the optimal Huffman tables of the whole scan), the stripe's
// rows as its height and no restart interval. A compressor's DC predictions start
// at 0, so while it codes each row, the DCs of that row are lowered by the last DC
// the scan coded before the stripe (and put back afterwards): the library then
// codes the same differences. The stripes' exact bit lengths follow from their
// symbol counts (the library pads each with 1-bits); their scan data is unstuffed,
// shifted to its place in the joined scan, stuffed again, and joined behind the
// header of stripe 0, whose frame gets the whole height.
//
// PrepareStripes and JoinStripes run on the pass's thread; EncodeStripe may run
// for different stripes on different threads at once and beside the preview.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/memory_stream.h"

namespace zentrik {

struct HuffmanStatistics;
struct OutputEncoder;
struct PreviewDecoderObject;
struct StripeCoder;

struct StripeJob {
  StripeJob();
  ~StripeJob();
  StripeJob(const StripeJob&) = delete;
  StripeJob& operator=(const StripeJob&) = delete;

  PreviewDecoderObject* decoder = nullptr;
  std::vector<std::unique_ptr<StripeCoder>> coders;
};

// Builds the optimal tables from the whole sweep's statistics into the output
// compressor, then sets up one compressor per stripe. Library failures throw
// FatalLibraryError carrying the library's text; nothing is shown.
void PrepareStripes(StripeJob& job, OutputEncoder& encoder, PreviewDecoderObject& decoder,
                    const HuffmanStatistics& statistics);
// Codes stripe k and brings its scan data into place; failures as above.
void EncodeStripe(StripeJob& job, int k);
// Writes the joined file into output.
void JoinStripes(const StripeJob& job, MemoryStream& output);

}  // namespace zentrik
