// The preview decoder's own objects, for the engine's units that hold or hand
// them on: the decoder with its error bridge, and the sweep of a pass, which
// touches no library object and so may run on any thread.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

// jpeglib.h needs size_t and FILE declared first.
// clang-format off
#include <jpeglib.h>
// clang-format on

#include "base/jpeg_error.h"
#include "base/memory_stream.h"
#include "engine/block_requantizer.h"
#include "engine/huffman_statistics.h"
#include "engine/trellis.h"

namespace zentrik {

struct ComponentLayout {
  JDIMENSION width_in_blocks = 0;
  JDIMENSION height_in_blocks = 0;
  int h = 1;  // blocks per MCU across
  int v = 1;  // blocks per MCU down (and block rows per iMCU row)
};

// The level source of one component: its grid, stride and how the mode maps the
// cell's value (BlockLevel's rule, looked up once per block without the checks the
// loop's bounds make unnecessary: it visits only blocks inside the component's area).
struct LevelSource {
  const std::uint8_t* grid = nullptr;
  std::size_t stride = 0;
  bool minus_one = false;  // ExtraColor luma: one level less
};

struct SweepSettings {
  DivisorTable tables[MAX_COMPONENTS];
  LevelSource levels[MAX_COMPONENTS];
  bool requantize = true;     // divide by the tables (else pass through)
  bool threshold = true;      // apply the levels
  bool write_output = true;   // fill the output arrays too
  bool write_decoder = true;  // fill the decoder's arrays
  // The decoder's arrays receive the quantized blocks (its IDCT multiplies them
  // by the pass's divisors) instead of the dequantized ones.
  bool decoder_quantized = false;
  // When set, the blocks are chosen by the rate-distortion search with these codes
  // instead of rounded (the levels still apply on top).
  const TrellisCodes* trellis = nullptr;
  // When set, the output's Huffman symbols are counted in the same sweep.
  HuffmanStatistics* statistics = nullptr;
  int dc_table[MAX_COMPONENTS] = {};
  int ac_table[MAX_COMPONENTS] = {};
};

// The progress of one sweep, shared by the threads that take iMCU rows from it.
struct PassProgress {
  const SweepSettings* settings = nullptr;
  std::atomic<int> next_band{0};
  std::atomic<JDIMENSION> rows_in_order{0};  // rows 0 .. n-1 are all done
  std::mutex mutex;
  std::condition_variable row_done;
  std::vector<std::uint8_t> done;  // per iMCU row, under mutex
  JDIMENSION done_count = 0;       // under mutex
  // Per iMCU row and component: the DC of its first block and its last DC, so
  // the rows counted apart can be joined into the scan's statistics.
  std::vector<std::array<int, MAX_COMPS_IN_SCAN>> first_dc, last_dc;
  // One per band, each band's rows counted in order; after CollectStatistics each
  // holds the band's symbols as the whole scan codes them.
  std::vector<HuffmanStatistics> band_statistics;
};

// The output arrays of one entropy stripe: iMCU rows [first_row, first_row + rows)
// of the picture, each component's block rows from first_row * v on.
struct OutputStripe {
  JDIMENSION first_row = 0;
  JDIMENSION rows = 0;
  jvirt_barray_ptr arrays[MAX_COMPONENTS] = {};
};

// The sweep over the master's blocks: their layout, the pristine copy it reads,
// the block rows it writes and the settings and progress of the current pass.
struct PassSweep {
  int components = 0;
  JDIMENSION mcus_per_row = 0;
  JDIMENSION imcu_rows = 0;
  ComponentLayout layout[MAX_COMPONENTS];
  // The sweep's bands: band b is iMCU rows [band_start[b], band_start[b + 1]). They
  // are the output's entropy stripes too.
  std::vector<JDIMENSION> band_start;
  // The master's coefficients, real blocks only, row by row per component: a copy
  // of the decoder's arrays when the sweep writes into them (no preview bands),
  // else empty, the decoder's arrays holding the master for the decoder's life.
  // Left uninitialised when made: the master's blocks fill it whole.
  std::unique_ptr<JCOEF[]> pristine[MAX_COMPONENTS];
  // Each block row of the master as the sweep reads it, in pristine or in the
  // decoder's arrays.
  std::vector<const JCOEF*> master_rows[MAX_COMPONENTS];
  // Every block row of the decoder's and the output arrays. The arrays live in
  // memory for the decoder's life (this build of the library has no backing
  // store), so the rows stay put and the sweep's threads write through them
  // without calling the library. When the output stripes are coded from the
  // preview bands' arrays, output_rows are the rows of the band that codes them
  // and decoder_rows the second copy of a row the band above also decodes (null
  // for every other row).
  std::vector<JBLOCKROW> decoder_rows[MAX_COMPONENTS];
  std::vector<JBLOCKROW> output_rows[MAX_COMPONENTS];
  SweepSettings pass;
  PassProgress progress;
};

// One band of the true-colour preview: iMCU rows [own_first, own_end) of the
// picture, decoded by a decompression object of its own over a stream of empty
// blocks (tables of ones, the picture's width and sampling) that covers the band
// and one iMCU row above and below it (fewer at the picture's edges; the stream
// ends where the picture ends). Its arrays receive the band's blocks each pass, so
// its own rows come out as a decode of the whole picture gives them: the rows the
// upsampler reads across the band's edges are there, and the overlap is discarded.
// When the output is coded from the bands' arrays, band k's stream starts at the
// first row of output stripe k and ends two iMCU rows below the stripe (at the
// picture's end for the last band): its first row is decoded only as the context
// of its own rows, which begin one iMCU row lower (at the top for band 0). Passes
// in bands lay their bands out the same way, a band decoder taking one band after
// another (its rows then set for each).
struct PreviewBand {
  JpegErrorManager error;
  jpeg_decompress_struct cinfo{};
  bool created = false;
  bool output_open = false;
  bool unsure = false;  // as PreviewDecoderObject::unsure
  MemoryStream stream;
  JDIMENSION first = 0;  // the first iMCU row of its stream
  JDIMENSION end = 0;    // one past its stream's last iMCU row
  JDIMENSION own_first = 0;
  JDIMENSION own_end = 0;
  // Every block row of its arrays, the first one being block row first * v of
  // the picture.
  std::vector<JBLOCKROW> rows[MAX_COMPONENTS];
  jvirt_barray_ptr* arrays = nullptr;
  // Its IDCT multiplies by a 16-bit copy of its tables (see the decoder's own).
  bool multiplies_own_tables = false;
  PreviewBand() = default;
  PreviewBand(const PreviewBand&) = delete;
  PreviewBand& operator=(const PreviewBand&) = delete;
  ~PreviewBand() {
    if (created) jpeg_destroy_decompress(&cinfo);
  }
};

struct PreviewDecoderObject {
  JpegErrorManager error;
  jpeg_decompress_struct cinfo{};
  bool created = false;
  bool interleaved = false;
  // Its passes render the preview; when not, decoder_arrays hold the master.
  bool renders = true;
  jvirt_barray_ptr* decoder_arrays = nullptr;
  // With one stripe and a true-colour preview, the decoder's arrays receive the
  // file's own blocks and its IDCT's multiplier tables the pass's divisors: the
  // single stripe is coded from those arrays and no output set exists.
  bool file_from_decoder = false;
  // With preview bands whose IDCTs all multiply by their own tables, each band's
  // arrays receive the file's own blocks of its rows and its multiplier tables the
  // pass's divisors: stripe k is coded from band k's arrays and no output set exists.
  bool stripes_in_bands = false;
  // The output arrays, one set per band of the sweep (or per preview band, above).
  std::vector<OutputStripe> stripes;
  JSAMPARRAY row_buffer = nullptr;  // PreviewRowBuffer
  bool palette_built = false;
  // An output pass of the decoder is started and not yet finished.
  bool output_open = false;
  // A call that starts or ends an output pass failed inside: the decoder's state
  // is not known, and only a new decoder can run the next pass.
  bool unsure = false;
  PassSweep sweep;
  // The true-colour preview's bands, one per thread of the pool (none: the decoder
  // itself renders the preview, and the sweep writes its arrays).
  std::vector<std::unique_ptr<PreviewBand>> bands;
  // Passes in bands (see OpenPreviewDecoder): the sweep only counts, and each
  // band of the pass is swept again into a band decoder, its stripe coded from
  // that decoder's arrays and its rows rendered. bands then holds one decoder per
  // thread of the pool, for any band but the last (all of band_rows iMCU rows
  // with the same two rows of context), and behind them the last band's own.
  bool in_bands = false;
  JDIMENSION band_rows = 0;
  // The sweep of the bands: the pass's own settings, writing the quantized blocks
  // into a band decoder's arrays and counting nothing.
  SweepSettings band_pass;
  PreviewDecoderObject() = default;
  PreviewDecoderObject(const PreviewDecoderObject&) = delete;
  PreviewDecoderObject& operator=(const PreviewDecoderObject&) = delete;
  ~PreviewDecoderObject() {
    bands.clear();
    if (created) jpeg_destroy_decompress(&cinfo);
  }
};

}  // namespace zentrik
