// The one forward transform of a picture and colour mode: the master (quality 100,
// all-one tables), encoded from the source bitmap's rows as they are.
//
// EncodeMaster writes it with one compressor. MasterBandEncoder splits it into
// bands of whole iMCU rows, each encoded by a compressor of its own on the pass
// threads and read back there into the block rows of the caller's arrays; the bands,
// joined as the restart intervals of one stream, are the master's JPEG. Both give
// the same coefficients.
// Library failures throw FatalLibraryError with the message for the front end to show.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

// jpeglib.h needs size_t and FILE declared first.
// clang-format off
#include <jpeglib.h>
// clang-format on

#include "base/jpeg_error.h"
#include "base/memory_stream.h"
#include "engine/color_mode.h"

namespace zentrik {

class Bitmap;

// The picture a master is made from: a bitmap of 24 bits, or of 8 through its
// palette, taken as width x height pixels; what the bitmap lacks of that is black.
struct MasterSource {
  const Bitmap* bitmap = nullptr;
  int width = 0;
  int height = 0;
  ColorModeValue mode = ColorModeValue::Standard;
};

// How a master is split: count bands of imcu_rows iMCU rows each (the last one the
// rest) of rows_per_imcu pixel rows; each band one restart interval of
// restart_interval MCUs. One band: no restart interval.
struct MasterBandPlan {
  int count = 1;
  int imcu_rows = 0;
  int rows_per_imcu = 8;
  int restart_interval = 0;
  // The pixel rows of band b: [FirstRow(b), EndRow(b)).
  int FirstRow(int b) const { return b * imcu_rows * rows_per_imcu; }
  int EndRow(int b, int height) const {
    const int end = (b + 1) * imcu_rows * rows_per_imcu;
    return end < height ? end : height;
  }
};

// A few bands per thread, fewer when the picture has fewer iMCU rows, more when a
// picture's width allows no longer restart interval.
MasterBandPlan PlanMasterBands(int width, int height, ColorModeValue mode, int threads);

// The master's settings on a compressor whose image size and input colour space are
// set: defaults, quality 100, the integer slow DCT, the mode's colour space and
// sampling. Inside a guarded body.
void SetMasterParameters(j_compress_ptr cinfo, ColorModeValue mode);

// The master with one compressor into out.
void EncodeMaster(const MasterSource& source, const JpegReporting& reporting, MemoryStream& out);

// Where the master's coefficients go: per component its real blocks, block row by
// block row (rows[ci].size() block rows of width_in_blocks[ci] blocks each).
struct MasterBlockRows {
  int components = 0;
  JDIMENSION width_in_blocks[MAX_COMPONENTS] = {};
  std::vector<JCOEF*> rows[MAX_COMPONENTS];
};

// The master in plan.count bands, in steps that may run on any threads, each band
// on one thread at a time: Encode(b) encodes band b into a stream of its own,
// Copy(b, target) reads it back into the target's block rows (every block of the
// band's rows), and once every band is done Join writes the master's stream.
class MasterBandEncoder {
 public:
  MasterBandEncoder(const MasterSource& source, const JpegReporting& reporting,
                    const MasterBandPlan& plan);
  void Encode(int band);
  void Copy(int band, const MasterBlockRows& target);
  void Join(MemoryStream& out) const;

 private:
  MasterSource source_;
  JpegReporting reporting_;
  MasterBandPlan plan_;
  std::vector<std::unique_ptr<MemoryStream>> streams_;
};

// One stream of the bands' streams (each a whole stream of its band's rows, the
// first with the restart interval of the plan), the later ones' entropy data
// joined as restart intervals, the frame's height set to height.
void JoinMasterBands(const std::vector<const MemoryStream*>& bands, int height, MemoryStream& out);

}  // namespace zentrik
