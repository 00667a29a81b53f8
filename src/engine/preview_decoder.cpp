#include "engine/preview_decoder.h"

#include <jerror.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/working_bitmap.h"
#include "engine/block_requantizer.h"
#include "engine/bmp_writer.h"
#include "engine/compressor_owner.h"
#include "engine/huffman_statistics.h"
#include "engine/master.h"
#include "engine/master_encoder.h"
#include "engine/pass_faults.h"
#include "engine/preview_decoder_object.h"
#include "engine/quality_tables.h"
#include "engine/trellis.h"
#include "engine/worker_pool.h"
#include "import/jpeg_stream.h"
#include "regions/level_grid_set.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zentrik {
namespace {

// Starts a decompressor set up for buffered-image mode and absorbs its whole input,
// then gives its coefficient arrays: read before the input is absorbed, they would
// hold zeros. Runs inside a guarded body; holds nothing that needs destroying.
jvirt_barray_ptr* StartAndAbsorb(j_decompress_ptr cinfo) {
  jpeg_start_decompress(cinfo);
  int status = JPEG_SUSPENDED;
  do {
    status = jpeg_consume_input(cinfo);
  } while (status != JPEG_REACHED_EOI && status != JPEG_SUSPENDED);
  return jpeg_read_coefficients(cinfo);
}

LevelSource LevelSourceOf(const PassLevels& levels, int ci) {
  LevelSource source;
  if (!levels.grids) return source;
  const bool chroma_grid = levels.mode == ColorModeValue::Standard && ci > 0;
  const std::vector<std::uint8_t>& grid =
      chroma_grid ? levels.grids->ChromaLevelGrid : levels.grids->BlockLevelGrid;
  const std::size_t stride =
      static_cast<std::size_t>(chroma_grid ? levels.width / 16 + 1 : levels.width / 8 + 1);
  const std::size_t rows =
      static_cast<std::size_t>(chroma_grid ? levels.height / 16 + 1 : levels.height / 8 + 1);
  if (grid.size() >= stride * rows) {
    source.grid = grid.data();
    source.stride = stride;
  }
  source.minus_one = levels.mode == ColorModeValue::ExtraColor && ci == 0;
  return source;
}

inline int LevelAt(const LevelSource& source, JDIMENSION bx, JDIMENSION by) {
  if (!source.grid) return 0;
  const int g = source.grid[by * source.stride + bx];
  return source.minus_one ? (g > 0 ? g - 1 : 0) : g;
}

// The master block, requantized and thresholded, into out; unless the decoder
// takes the quantized blocks, its dequantized values (what the IDCT multiplies
// back) into dequantized.
// With the trellis, dc is the DC the row's search chose and lambda the block's.
inline void RequantizeOne(const JCOEF* master, const DivisorTable& table, const SweepSettings& p,
                          int ac_slot, int level, JCOEF dc, double lambda, JCOEF* __restrict out,
                          JCOEF* __restrict dequantized) {
  const bool dequantize = !p.decoder_quantized;
  if (p.trellis) {
    TrellisQuantizeBlock(master, table, p.trellis->ac[ac_slot], lambda, out, p.trellis->shape);
    out[0] = dc;
    if (level > 0) ApplyLevelThreshold(out, level);
    if (dequantize) DequantizeBlock(out, dequantized, table);
    return;
  }
  if (p.requantize) {
    RequantizeBlockInto(master, out, dequantized, table);
  } else {
    std::memcpy(out, master, sizeof(JBLOCK));
  }
  const bool thresholded = p.threshold && level > 0;
  if (thresholded) ApplyLevelThreshold(out, level);
  if (dequantize && (thresholded || !p.requantize)) DequantizeBlock(out, dequantized, table);
}

// Stores a finished block where it is only read again after the sweep: past the
// caches, since the coefficient sets are far larger than them and a normal store
// would first read every line back from memory.
inline void StoreBlock(JCOEF* target, const JCOEF* block) {
#if defined(__SSE2__)
  if ((reinterpret_cast<std::uintptr_t>(target) & 15) == 0) {
    for (int k = 0; k < DCTSIZE2; k += 8)
      _mm_stream_si128(reinterpret_cast<__m128i*>(target + k),
                       _mm_load_si128(reinterpret_cast<const __m128i*>(block + k)));
    return;
  }
#endif
  std::memcpy(target, block, sizeof(JBLOCK));
}

// Makes the streamed stores of a row visible before the row is marked done.
inline void FinishStores() {
#if defined(__SSE2__)
  _mm_sfence();
#endif
}

// Calls visit(ci, bx, by) for the real blocks of iMCU row r in the scan's MCU order.
template <typename Visit>
inline void ForEachRowBlock(const PassSweep& d, JDIMENSION r, Visit&& visit) {
  for (JDIMENSION m = 0; m < d.mcus_per_row; ++m) {
    for (int ci = 0; ci < d.components; ++ci) {
      const ComponentLayout& c = d.layout[ci];
      for (int yi = 0; yi < c.v; ++yi) {
        const JDIMENSION by = r * c.v + yi;
        if (by >= c.height_in_blocks) continue;
        for (int xi = 0; xi < c.h; ++xi) {
          const JDIMENSION bx = m * c.h + xi;
          if (bx >= c.width_in_blocks) continue;
          visit(ci, bx, by);
        }
      }
    }
  }
}

// The trellis's lambdas and DCs of iMCU row r, per component in the order their
// differences are coded. The row's first DC is costed against its own rounded
// value (the previous row's last DC is another thread's), the picture's first
// against 0.
void ChooseRowDcs(const PassSweep& d, const SweepSettings& p, JDIMENSION r,
                  std::vector<double> (&lambda)[MAX_COMPONENTS],
                  std::vector<JCOEF> (&dcs)[MAX_COMPONENTS]) {
  std::vector<int> master_dc[MAX_COMPONENTS];
  double strength[MAX_COMPONENTS];
  for (int ci = 0; ci < d.components; ++ci)
    strength[ci] = TrellisComponentStrength(
        p.trellis->strength, d.layout[ci].h * d.layout[ci].v < d.layout[0].h * d.layout[0].v,
        p.trellis->tables);
  ForEachRowBlock(d, r, [&](int ci, JDIMENSION bx, JDIMENSION by) {
    const JCOEF* master = d.master_rows[ci][by] + std::size_t{bx} * DCTSIZE2;
    master_dc[ci].push_back(master[0]);
    lambda[ci].push_back(TrellisLambda(master, strength[ci], p.trellis->shape));
  });
  for (int ci = 0; ci < d.components; ++ci) {
    const int count = static_cast<int>(master_dc[ci].size());
    dcs[ci].assign(master_dc[ci].size(), 0);
    if (count == 0) continue;
    const int q = p.tables[ci].q[0];
    const int dc = master_dc[ci][0];
    const int previous = r == 0 ? 0 : (dc >= 0 ? (dc + q / 2) / q : -((-dc + q / 2) / q));
    TrellisQuantizeDcRow(master_dc[ci].data(), lambda[ci].data(), count, q,
                         p.trellis->dc[p.dc_table[ci]], previous, dcs[ci].data(),
                         TrellisStepWeight(p.tables[ci].q, 0, p.trellis->shape));
  }
}

// One iMCU row of the sweep, in the scan's MCU order. Touches no library object.
// With band set, the row's blocks go into that band decoder's arrays (as the
// decoder's blocks of p) instead of the sweep's rows, with plain stores: the
// band's thread reads them again soon. With upsampled_only set as well, only the
// components sampled more coarsely down than the MCU are swept: the row is only
// the context the upsampler reads below the band's rows.
void RequantizeRow(PassSweep& d, const SweepSettings& p, JDIMENSION r,
                   HuffmanStatistics* statistics, int* first_dc, int* last_dc,
                   const PreviewBand* band = nullptr, bool upsampled_only = false) {
  const LevelSource* levels = p.levels;
  bool first[MAX_COMPONENTS];
  alignas(16) JBLOCK out;
  alignas(16) JBLOCK dequantized;
  std::vector<double> lambdas[MAX_COMPONENTS];
  std::vector<JCOEF> dcs[MAX_COMPONENTS];
  std::size_t next_dc[MAX_COMPONENTS] = {};
  if (p.trellis) ChooseRowDcs(d, p, r, lambdas, dcs);
  for (int ci = 0; ci < d.components; ++ci) {
    first[ci] = true;
    last_dc[ci] = 0;
    first_dc[ci] = 0;
  }
  for (JDIMENSION m = 0; m < d.mcus_per_row; ++m) {
    for (int ci = 0; ci < d.components; ++ci) {
      const ComponentLayout& c = d.layout[ci];
      if (upsampled_only && c.v == d.layout[0].v) continue;
      const DivisorTable& table = p.tables[ci];
      for (int yi = 0; yi < c.v; ++yi) {
        const JDIMENSION by = r * c.v + yi;
        if (by >= c.height_in_blocks) continue;
        const JCOEF* master_row = d.master_rows[ci][by];
        JBLOCKROW output_row = p.write_output ? d.output_rows[ci][by] : nullptr;
        JBLOCKROW decoder_row = !p.write_decoder ? nullptr
                                : band           ? band->rows[ci][by - band->first * c.v]
                                                 : d.decoder_rows[ci][by];
        for (int xi = 0; xi < c.h; ++xi) {
          const JDIMENSION bx = m * c.h + xi;
          if (bx >= c.width_in_blocks) continue;
          JCOEF dc = 0;
          double lambda = 0;
          if (p.trellis) {
            dc = dcs[ci][next_dc[ci]];
            lambda = lambdas[ci][next_dc[ci]++];
          }
          RequantizeOne(master_row + std::size_t{bx} * DCTSIZE2, table, p, p.ac_table[ci],
                        p.threshold ? LevelAt(levels[ci], bx, by) : 0, dc, lambda, out,
                        dequantized);
          if (output_row) StoreBlock(output_row[bx], out);
          if (decoder_row) {
            const JCOEF* block = p.decoder_quantized ? out : dequantized;
            if (band) {
              std::memcpy(decoder_row[bx], block, sizeof(JBLOCK));
            } else {
              StoreBlock(decoder_row[bx], block);
            }
          }
          // Within a component the row runs in the scan's order (MCU by MCU, row
          // by row inside it), the order its DC differences are coded in.
          if (statistics) {
            if (first[ci]) first_dc[ci] = out[0];
            first[ci] = false;
            CountBlock(*statistics, out, p.dc_table[ci], p.ac_table[ci], last_dc[ci]);
          }
        }
      }
    }
  }
}

// Takes the next unswept band, if any, and sweeps its rows in order; false when
// none is left.
bool SweepNextBand(PassSweep& d) {
  PassProgress& progress = d.progress;
  const int band = progress.next_band.fetch_add(1);
  if (band + 1 >= static_cast<int>(d.band_start.size())) return false;
  const SweepSettings& p = *progress.settings;
  HuffmanStatistics* statistics = p.statistics ? &progress.band_statistics[band] : nullptr;
  for (JDIMENSION r = d.band_start[band]; r < d.band_start[band + 1]; ++r) {
    RequantizeRow(d, p, r, statistics, progress.first_dc[r].data(), progress.last_dc[r].data());
    FinishStores();
    {
      std::lock_guard<std::mutex> lock(progress.mutex);
      progress.done[r] = 1;
      ++progress.done_count;
      JDIMENSION in_order = progress.rows_in_order.load();
      while (in_order < d.imcu_rows && progress.done[in_order]) ++in_order;
      progress.rows_in_order.store(in_order);
    }
    progress.row_done.notify_all();
  }
  return true;
}

// Returns once rows 0 .. count-1 are swept, sweeping rows itself while any are left.
void AwaitRows(PassSweep& d, JDIMENSION count) {
  PassProgress& progress = d.progress;
  if (count > d.imcu_rows) count = d.imcu_rows;
  while (progress.rows_in_order.load() < count) {
    if (SweepNextBand(d)) continue;
    std::unique_lock<std::mutex> lock(progress.mutex);
    progress.row_done.wait(lock, [&] { return progress.rows_in_order.load() >= count; });
  }
}

void StartSweep(PassSweep& d, const SweepSettings& p) {
  PassProgress& progress = d.progress;
  progress.settings = &p;
  progress.next_band.store(0);
  progress.rows_in_order.store(0);
  progress.done.assign(d.imcu_rows, 0);
  progress.done_count = 0;
  progress.first_dc.assign(d.imcu_rows, {});
  progress.last_dc.assign(d.imcu_rows, {});
  progress.band_statistics.assign(d.band_start.size() - 1, HuffmanStatistics{});
}

void SetPassTables(const Master& master, SweepSettings& p, bool unit) {
  const PassSweep& d = master.PreviewDecoder->sweep;
  for (int ci = 0; ci < d.components; ++ci) {
    QuantTable table;
    table.fill(1);
    if (!unit) table = QualityTable(master, QualityTableOfComponent(master, ci));
    MakeDivisorTable(table.data(), p.tables[ci]);
  }
}

// The pixel rows of one iMCU row of the decoder.
JDIMENSION PixelRowsPerImcu(const PreviewDecoderObject& d) {
  return static_cast<JDIMENSION>(DCTSIZE * (d.interleaved ? d.cinfo.max_v_samp_factor : 1));
}

// Writes into out a baseline stream of empty blocks with tables of ones, of the
// size, colour space, sampling and restart interval that configure(cinfo) sets on
// its compressor inside the guarded body.
template <typename Configure>
void WriteEmptyStream(const JpegReporting& reporting, MemoryStream* out, Configure&& configure) {
  CompressorOwner w;
  w.cinfo.err = InitJpegErrorManager(w.error, reporting);
  RunGuarded(w.error, [&] {
    jpeg_create_compress(&w.cinfo);
    w.created = true;
    configure(&w.cinfo);
    for (JQUANT_TBL* table : w.cinfo.quant_tbl_ptrs)
      if (table)
        for (UINT16& q : table->quantval) q = 1;
    j_common_ptr common = reinterpret_cast<j_common_ptr>(&w.cinfo);
    int max_h = 1;
    int max_v = 1;
    for (int ci = 0; ci < w.cinfo.num_components; ++ci) {
      max_h = std::max(max_h, w.cinfo.comp_info[ci].h_samp_factor);
      max_v = std::max(max_v, w.cinfo.comp_info[ci].v_samp_factor);
    }
    const JDIMENSION mcu_w = static_cast<JDIMENSION>(DCTSIZE * max_h);
    const JDIMENSION mcu_h = static_cast<JDIMENSION>(DCTSIZE * max_v);
    jvirt_barray_ptr arrays[MAX_COMPONENTS] = {};
    for (int ci = 0; ci < w.cinfo.num_components; ++ci) {
      const jpeg_component_info& comp = w.cinfo.comp_info[ci];
      const JDIMENSION h = static_cast<JDIMENSION>(comp.h_samp_factor);
      const JDIMENSION v = static_cast<JDIMENSION>(comp.v_samp_factor);
      arrays[ci] = (*w.cinfo.mem->request_virt_barray)(
          common, JPOOL_IMAGE, TRUE, (w.cinfo.image_width + mcu_w - 1) / mcu_w * h,
          (w.cinfo.image_height + mcu_h - 1) / mcu_h * v, v);
    }
    AttachStreamDestination(&w.cinfo, out);
    jpeg_write_coefficients(&w.cinfo, arrays);
    jpeg_finish_compress(&w.cinfo);
  });
}

// WriteEmptyStream for a stream of height rows, one restart interval per iMCU row
// of imcu_height rows: every interval but a short last one is the same, so only
// one iMCU row (and the last) is encoded, and no blocks of the stream's size exist.
template <typename Configure>
void WriteEmptyRows(const JpegReporting& reporting, JDIMENSION height, JDIMENSION imcu_height,
                    MemoryStream& out, Configure&& configure) {
  const auto write = [&](JDIMENSION rows, MemoryStream* stream) {
    WriteEmptyStream(reporting, stream, [&](j_compress_ptr cinfo) {
      configure(cinfo);
      cinfo->image_height = rows;
      cinfo->restart_in_rows = 1;
    });
  };
  const JDIMENSION rows = height == 0 ? 1 : (height + imcu_height - 1) / imcu_height;
  if (rows <= 1) {
    write(height, &out);
    return;
  }
  MemoryStream full;
  write(imcu_height, &full);
  std::vector<const MemoryStream*> intervals(rows, &full);
  MemoryStream last;
  const JDIMENSION last_height = height - (rows - 1) * imcu_height;
  if (last_height != imcu_height) {
    write(last_height, &last);
    intervals.back() = &last;
  }
  JoinMasterBands(intervals, static_cast<int>(height), out);
}

// Whether the decoder's integer IDCT multiplies the coefficients by a 16-bit copy
// of each component's quantization table that its first output pass builds: then
// the pass may hand it quantized blocks and put its own divisors into that copy.
// Runs an empty output pass, after which the decoder is ready for its passes
// either way. band is the preview band the decoder renders, or -1.
bool MultipliesByItsOwnTables(j_decompress_ptr cinfo, JpegErrorManager& error, int band) {
  if (cinfo->dct_method != JDCT_ISLOW) return false;
  RunGuarded(error, [&] {
    jpeg_start_output(cinfo, cinfo->input_scan_number);
    jpeg_finish_output(cinfo);
  });
  const PassFaults* faults = InstalledPassFaults();
  if (faults && faults->unexpected_idct_tables) return false;
  if (faults && band >= 0 && faults->unexpected_idct_tables_in_band == band) return false;
  for (int ci = 0; ci < cinfo->num_components; ++ci) {
    const jpeg_component_info& comp = cinfo->comp_info[ci];
    if (!comp.quant_table || !comp.dct_table) return false;
    const auto* multipliers = static_cast<const std::int16_t*>(comp.dct_table);
    for (int k = 0; k < DCTSIZE2; ++k)
      if (multipliers[k] != static_cast<std::int32_t>(comp.quant_table->quantval[k])) return false;
  }
  return true;
}

// Puts the pass's divisors into the decoder's IDCT tables, once its output pass has
// started (which is where the library would build them).
void SetDecoderMultipliers(j_decompress_ptr cinfo, const SweepSettings& p) {
  for (int ci = 0; ci < cinfo->num_components; ++ci) {
    auto* multipliers = static_cast<std::int16_t*>(cinfo->comp_info[ci].dct_table);
    for (int k = 0; k < DCTSIZE2; ++k)
      multipliers[k] = static_cast<std::int16_t>(p.tables[ci].q[k]);
  }
}

// Writes into band.stream a stream of empty blocks with the decoder's width,
// colour space and sampling and rows iMCU rows [band.first, band.end) of the
// picture; then opens the band's decoder on it as the picture's decoder is opened
// and finds its block rows. With check set, it also finds whether the band's IDCT
// multiplies by its own tables.
void OpenPreviewBand(PreviewDecoderObject& d, PreviewBand& band, const JpegReporting& reporting,
                     int index, bool check) {
  const JDIMENSION imcu = PixelRowsPerImcu(d);
  const JDIMENSION top = band.first * imcu;
  const JDIMENSION height = std::min<JDIMENSION>(band.end * imcu, d.cinfo.output_height) - top;
  JpegReporting quiet = reporting;
  quiet.sink = nullptr;
  WriteEmptyRows(quiet, height, imcu, band.stream,
                 [&](j_compress_ptr cinfo) { jpeg_copy_critical_parameters(&d.cinfo, cinfo); });
  band.stream.Seek(0);
  band.cinfo.err = InitJpegErrorManager(band.error, quiet);
  MemoryStream* source = &band.stream;
  RunGuarded(band.error, [&] {
    ReadHeaderFrom(band.cinfo, band.created, source);
    band.cinfo.buffered_image = TRUE;
    band.cinfo.out_color_space = d.cinfo.out_color_space;
    band.arrays = StartAndAbsorb(&band.cinfo);
    j_common_ptr common = reinterpret_cast<j_common_ptr>(&band.cinfo);
    for (int ci = 0; ci < band.cinfo.num_components; ++ci) {
      const jpeg_component_info& comp = band.cinfo.comp_info[ci];
      const JDIMENSION v = static_cast<JDIMENSION>(comp.v_samp_factor);
      const JDIMENSION rows = (comp.height_in_blocks + v - 1) / v * v;
      band.rows[ci].resize(rows);
      for (JDIMENSION row = 0; row < rows; row += v) {
        JBLOCKARRAY blocks =
            (*band.cinfo.mem->access_virt_barray)(common, band.arrays[ci], row, v, TRUE);
        for (JDIMENSION yi = 0; yi < v; ++yi) band.rows[ci][row + yi] = blocks[yi];
      }
    }
  });
  if (check) band.multiplies_own_tables = MultipliesByItsOwnTables(&band.cinfo, band.error, index);
}

// Requests the output arrays of component ci, one per stripe, to be realized with
// the decoder's other arrays.
void RequestOutputArrays(PreviewDecoderObject& d, j_common_ptr common, int ci) {
  const jpeg_component_info& comp = d.cinfo.comp_info[ci];
  const ComponentLayout& c = d.sweep.layout[ci];
  const JDIMENSION v = static_cast<JDIMENSION>(comp.v_samp_factor);
  const JDIMENSION h = static_cast<JDIMENSION>(comp.h_samp_factor);
  for (OutputStripe& stripe : d.stripes) {
    const JDIMENSION first = stripe.first_row * (d.interleaved ? v : 1);
    const JDIMENSION rows =
        std::min<JDIMENSION>(stripe.rows * (d.interleaved ? v : 1), c.height_in_blocks - first);
    if (d.file_from_decoder) {
      stripe.arrays[ci] = d.decoder_arrays[ci];
      continue;
    }
    // Not zeroed: every pass writes every block the coder reads (it makes the
    // edge's dummy blocks itself).
    stripe.arrays[ci] = (*d.cinfo.mem->request_virt_barray)(
        common, JPOOL_IMAGE, FALSE, (c.width_in_blocks + h - 1) / h * h, (rows + v - 1) / v * v, v);
  }
}

// Finds every block row of the realized output arrays of component ci.
void FindOutputRows(PreviewDecoderObject& d, j_common_ptr common, int ci) {
  const JDIMENSION v = static_cast<JDIMENSION>(d.cinfo.comp_info[ci].v_samp_factor);
  for (const OutputStripe& stripe : d.stripes) {
    const JDIMENSION first = stripe.first_row * (d.interleaved ? v : 1);
    const JDIMENSION end =
        std::min<JDIMENSION>(first + stripe.rows * (d.interleaved ? v : 1),
                             static_cast<JDIMENSION>(d.sweep.output_rows[ci].size()));
    for (JDIMENSION row = first; row < end; row += v) {
      JBLOCKARRAY output =
          (*d.cinfo.mem->access_virt_barray)(common, stripe.arrays[ci], row - first, v, TRUE);
      for (JDIMENSION yi = 0; yi < v && row + yi < end; ++yi)
        d.sweep.output_rows[ci][row + yi] = output[yi];
    }
  }
}

// Opens count band decoders, band b with the rows layout(b) gives it, side by
// side: each band's objects are its own.
template <typename Layout>
void OpenBands(PreviewDecoderObject& d, const JpegReporting& reporting, JDIMENSION count,
               bool check, Layout&& layout) {
  d.bands.clear();
  d.bands.resize(count);
  for (JDIMENSION b = 0; b < count; ++b) {
    d.bands[b] = std::make_unique<PreviewBand>();
    layout(b, *d.bands[b]);
  }
  WorkerPool& pool = PassPool();
  pool.Run(static_cast<int>(count), pool.Threads(), [&](int b, int) {
    OpenPreviewBand(d, *d.bands[static_cast<std::size_t>(b)], reporting, b, check);
  });
}

// The output coded from the bands' arrays: one stripe per band, each of two rows
// or more (a band of the sweep, or two or more of them in a short picture), so
// that a row lies in two bands' arrays at most. The rows of a band's stripe are
// the sweep's output rows; the two rows below it, which the band decodes as
// context, take the sweep's second copy of the next band's first rows. Band k
// renders once stripe k is coded (the stripe's coder changes the DCs of the row
// it codes and puts them back), so there are as many bands as stripes. False when
// a band's IDCT does not multiply by its own tables; no band is open then.
bool OpenSharingBands(PreviewDecoderObject& d, const JpegReporting& reporting) {
  const JDIMENSION sweep_bands = static_cast<JDIMENSION>(d.sweep.band_start.size() - 1);
  const JDIMENSION rows = d.sweep.imcu_rows;
  const JDIMENSION count = rows >= 2 * sweep_bands ? sweep_bands : sweep_bands / 2;
  std::vector<JDIMENSION> start(count + 1);
  for (JDIMENSION k = 0; k <= count; ++k) start[k] = d.sweep.band_start[sweep_bands * k / count];
  OpenBands(d, reporting, count, true, [&](JDIMENSION k, PreviewBand& band) {
    band.first = start[k];
    band.end = std::min<JDIMENSION>(start[k + 1] + 2, rows);
    band.own_first = k == 0 ? 0 : start[k] + 1;
    band.own_end = k + 1 == count ? rows : start[k + 1] + 1;
  });
  for (const std::unique_ptr<PreviewBand>& band : d.bands) {
    if (band->multiplies_own_tables) continue;
    d.bands.clear();
    return false;
  }
  d.stripes.assign(count, OutputStripe{});
  for (int ci = 0; ci < d.sweep.components; ++ci)
    std::fill(d.sweep.decoder_rows[ci].begin(), d.sweep.decoder_rows[ci].end(), nullptr);
  for (JDIMENSION k = 0; k < count; ++k) {
    PreviewBand& band = *d.bands[k];
    OutputStripe& stripe = d.stripes[k];
    stripe.first_row = start[k];
    stripe.rows = start[k + 1] - start[k];
    for (int ci = 0; ci < d.sweep.components; ++ci) {
      stripe.arrays[ci] = band.arrays[ci];
      const JDIMENSION v = static_cast<JDIMENSION>(d.sweep.layout[ci].v);
      std::vector<JBLOCKROW>& own = d.sweep.output_rows[ci];
      std::vector<JBLOCKROW>& second = d.sweep.decoder_rows[ci];
      const auto size = static_cast<JDIMENSION>(own.size());
      for (JDIMENSION by = band.first * v; by < std::min(start[k + 1] * v, size); ++by)
        own[by] = band.rows[ci][by - band.first * v];
      for (JDIMENSION by = start[k + 1] * v; by < std::min(band.end * v, size); ++by)
        second[by] = band.rows[ci][by - band.first * v];
    }
  }
  d.stripes_in_bands = true;
  return true;
}

// Gives the true-colour preview its band decoders, and lets the sweep write each
// band's own blocks straight into that band's arrays. With share set (the decoder
// made no output arrays, its IDCT multiplying by its own tables), the output is
// coded from the bands' arrays when every band's IDCT does the same; else the
// output arrays are made here, and there is one band per thread.
void OpenPreviewBands(PreviewDecoderObject& d, const JpegReporting& reporting, bool share) {
  if (d.cinfo.quantize_colors || d.sweep.band_start.size() < 3) return;
  if (share) {
    if (OpenSharingBands(d, reporting)) return;
    RunGuarded(d.error, [&] {
      j_common_ptr common = reinterpret_cast<j_common_ptr>(&d.cinfo);
      for (int ci = 0; ci < d.sweep.components; ++ci) RequestOutputArrays(d, common, ci);
      (*d.cinfo.mem->realize_virt_arrays)(common);
      for (int ci = 0; ci < d.sweep.components; ++ci) FindOutputRows(d, common, ci);
    });
  }
  // One band per thread: each band costs its two overlap rows in memory and time.
  const JDIMENSION rows = d.sweep.imcu_rows;
  const JDIMENSION count =
      std::min<JDIMENSION>(rows, static_cast<JDIMENSION>(PassPool().Threads()));
  OpenBands(d, reporting, count, false, [&](JDIMENSION b, PreviewBand& band) {
    band.own_first = rows * b / count;
    band.own_end = rows * (b + 1) / count;
    band.first = band.own_first > 0 ? band.own_first - 1 : 0;
    band.end = std::min<JDIMENSION>(band.own_end + 1, d.sweep.imcu_rows);
  });
  for (JDIMENSION b = 0; b < count; ++b) {
    PreviewBand& band = *d.bands[b];
    for (int ci = 0; ci < d.sweep.components; ++ci) {
      const JDIMENSION v = static_cast<JDIMENSION>(d.sweep.layout[ci].v);
      std::vector<JBLOCKROW>& rows = d.sweep.decoder_rows[ci];
      const JDIMENSION end =
          std::min<JDIMENSION>(band.own_end * v, static_cast<JDIMENSION>(rows.size()));
      for (JDIMENSION by = band.own_first * v; by < end; ++by)
        rows[by] = band.rows[ci][by - band.first * v];
    }
  }
}

// The bands of a pass in bands over rows iMCU rows on threads threads: about
// kPassBandsPerThread per thread, so that the threads' band decoders are small and
// a slow thread holds the others up little. Every band but the last has the rows
// this returns; the last has three or more (so that the two rows of context below
// every other band lie inside the picture), at most two more than the others.
// Zero when that makes one band.
constexpr JDIMENSION kPassBandsPerThread = 6;

JDIMENSION PassBandRows(JDIMENSION rows, int threads) {
  if (threads < 2) return 0;
  const JDIMENSION wanted = kPassBandsPerThread * static_cast<JDIMENSION>(threads);
  const JDIMENSION band_rows = std::max<JDIMENSION>(1, (rows + wanted - 1) / wanted);
  return rows >= band_rows + 3 ? band_rows : 0;
}

// The band decoders of a pass in bands: one per thread of the pool for every band
// but the last, on a stream of band_rows rows and the two below them (so a band at
// the picture's top and one in its middle decode alike: the first row of a middle
// band is only the context of its own), and one for the last band, whose stream
// ends where the picture ends. False when a band's IDCT does not multiply by its
// own tables; no band is open then.
bool OpenPassBands(PreviewDecoderObject& d, const JpegReporting& reporting) {
  const auto threads = static_cast<JDIMENSION>(PassPool().Threads());
  const JDIMENSION last_first = d.sweep.band_start[d.sweep.band_start.size() - 2];
  OpenBands(d, reporting, threads + 1, true, [&](JDIMENSION b, PreviewBand& band) {
    band.first = b == threads ? last_first : 0;
    band.end = b == threads ? d.sweep.imcu_rows : d.band_rows + 2;
  });
  for (const std::unique_ptr<PreviewBand>& band : d.bands) {
    if (band->multiplies_own_tables) continue;
    d.bands.clear();
    return false;
  }
  return true;
}

// The decoder that takes band k of a pass in bands on the pool's thread.
PreviewBand& PassBandDecoder(PreviewDecoderObject& d, int k, int thread) {
  if (k + 2 == static_cast<int>(d.sweep.band_start.size())) return *d.bands.back();
  return *d.bands[static_cast<std::size_t>(thread)];
}

// The rows the sweep reads the master from, for the blocks to be written into.
MasterBlockRows MasterRowsOf(const PreviewDecoderObject& d) {
  MasterBlockRows target;
  target.components = d.sweep.components;
  for (int ci = 0; ci < d.sweep.components; ++ci) {
    target.width_in_blocks[ci] = d.sweep.layout[ci].width_in_blocks;
    target.rows[ci].reserve(d.sweep.master_rows[ci].size());
    for (const JCOEF* row : d.sweep.master_rows[ci])
      target.rows[ci].push_back(const_cast<JCOEF*>(row));
  }
  return target;
}

// One thread absorbs the decoder's stream of empty blocks while the others encode
// the master's bands; each band then waits for the decoder's rows to copy its
// blocks into. Nothing is shown meanwhile: failures come back from the pool.
template <typename Absorb>
void OpenOnMasterBlocks(PreviewDecoderObject& d, const MasterBlocks& blocks, int threads,
                        const Absorb& absorb) {
  MessageSink* const sink = PreviewMessageSink(d, nullptr);
  std::mutex mutex;
  std::condition_variable opened;
  bool ready = false;
  bool failed = false;
  MasterBlockRows target;
  const auto settle = [&](bool success) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      (success ? ready : failed) = true;
    }
    opened.notify_all();
  };
  try {
    // Tasks are taken in order, so the decoder's is under way before any band waits.
    PassPool().Run(blocks.bands + 1, threads, [&](int task, int) {
      if (task == 0) {
        try {
          absorb();
          target = MasterRowsOf(d);
        } catch (...) {
          settle(false);
          throw;
        }
        settle(true);
        return;
      }
      blocks.encode(task - 1);
      {
        std::unique_lock<std::mutex> lock(mutex);
        opened.wait(lock, [&] { return ready || failed; });
        if (failed) return;
      }
      blocks.copy(task - 1, target);
    });
  } catch (...) {
    PreviewMessageSink(d, sink);
    throw;
  }
  PreviewMessageSink(d, sink);
}

}  // namespace

void WriteEmptyMaster(const JpegReporting& reporting, int width, int height, ColorModeValue mode,
                      MemoryStream& out) {
  const JDIMENSION imcu_height = mode == ColorModeValue::Standard ? 16 : 8;
  WriteEmptyRows(reporting, static_cast<JDIMENSION>(height), imcu_height, out,
                 [&](j_compress_ptr cinfo) {
                   cinfo->image_width = static_cast<JDIMENSION>(width);
                   cinfo->input_components = 3;
                   cinfo->in_color_space = JCS_RGB;
                   SetMasterParameters(cinfo, mode);
                 });
}

PreviewSize OpenPreviewDecoder(Master& master, const JpegReporting& reporting, int screen_bits,
                               bool preview, const MasterBlocks* blocks, bool in_bands) {
  master.LowColorWriter.reset();
  master.PreviewDecoder.reset();
  auto owner = std::make_unique<PreviewDecoderObject>();
  PreviewDecoderObject& d = *owner;
  d.cinfo.err = InitJpegErrorManager(d.error, reporting);
  MemoryStream* source = blocks ? blocks->stream : master.MasterStream.get();
  const int threads = PassPool().Threads();
  bool share_bands = false;
  // Opens the decoder, absorbs its stream and finds the rows the sweep reads the
  // master from.
  const auto absorb = [&] {
    RunGuarded(d.error, [&] {
      ReadHeaderFrom(d.cinfo, d.created, source);
      d.cinfo.buffered_image = TRUE;
      d.cinfo.quantize_colors = screen_bits <= 8 ? TRUE : FALSE;
      // The true-colour preview is a BMP: the library's blue-green-red output saves
      // a copy per row and gives the same samples as its RGB output.
      if (!d.cinfo.quantize_colors) d.cinfo.out_color_space = JCS_EXT_BGR;
      d.decoder_arrays = StartAndAbsorb(&d.cinfo);
    });
    d.renders = preview || d.cinfo.quantize_colors;
    d.sweep.components = d.cinfo.num_components;
    d.interleaved = d.sweep.components > 1;
    for (int ci = 0; ci < d.sweep.components; ++ci) {
      const jpeg_component_info& comp = d.cinfo.comp_info[ci];
      ComponentLayout& c = d.sweep.layout[ci];
      c.width_in_blocks = comp.width_in_blocks;
      c.height_in_blocks = comp.height_in_blocks;
      c.h = d.interleaved ? comp.h_samp_factor : 1;
      c.v = d.interleaved ? comp.v_samp_factor : 1;
    }
    if (d.interleaved) {
      const JDIMENSION mcu_w = static_cast<JDIMENSION>(d.cinfo.max_h_samp_factor * DCTSIZE);
      const JDIMENSION mcu_h = static_cast<JDIMENSION>(d.cinfo.max_v_samp_factor * DCTSIZE);
      d.sweep.mcus_per_row = (d.cinfo.image_width + mcu_w - 1) / mcu_w;
      d.sweep.imcu_rows = (d.cinfo.image_height + mcu_h - 1) / mcu_h;
    } else {
      d.sweep.mcus_per_row = d.sweep.layout[0].width_in_blocks;
      d.sweep.imcu_rows = d.sweep.layout[0].height_in_blocks;
    }
    // Bands of the sweep and stripes of the output: a few per thread of the pool, so
    // that a slow thread holds the others up little. A pass in bands takes its own.
    const JDIMENSION band_rows = in_bands && d.renders && !d.cinfo.quantize_colors
                                     ? PassBandRows(d.sweep.imcu_rows, threads)
                                     : 0;
    const JDIMENSION bands =
        band_rows > 0 ? (d.sweep.imcu_rows - 3) / band_rows + 1
        : threads <= 1
            ? 1
            : std::min<JDIMENSION>(d.sweep.imcu_rows, static_cast<JDIMENSION>(2 * threads));
    d.sweep.band_start.resize(bands + 1);
    d.stripes.resize(bands);
    for (JDIMENSION b = 0; b <= bands; ++b)
      d.sweep.band_start[b] = band_rows > 0 ? std::min(b * band_rows, d.sweep.imcu_rows)
                                            : d.sweep.imcu_rows * b / bands;
    d.sweep.band_start[bands] = d.sweep.imcu_rows;
    for (JDIMENSION b = 0; b < bands; ++b) {
      d.stripes[b].first_row = d.sweep.band_start[b];
      d.stripes[b].rows = d.sweep.band_start[b + 1] - d.sweep.band_start[b];
    }
    // With bands, or with no preview, the decoder's own arrays keep the master's
    // coefficients, which the sweep then reads in place; else they receive the
    // blocks of every pass and the master is copied aside first.
    const bool banded = !d.cinfo.quantize_colors && bands > 1;
    const bool in_place = banded || !d.renders;
    // One stripe with a true-colour preview: the decoder's arrays take the file's
    // blocks and the file is coded from them, when its IDCT allows it.
    d.file_from_decoder = !d.cinfo.quantize_colors && d.renders && bands == 1 &&
                          MultipliesByItsOwnTables(&d.cinfo, d.error, -1);
    // With bands of the preview, whose decoders run on the same library, the same
    // IDCT lets the file be coded from their arrays: then no output arrays are made
    // here (see OpenPreviewBands).
    // A pass in bands needs the same of the band decoders, which are made below.
    d.in_bands = band_rows > 0 && MultipliesByItsOwnTables(&d.cinfo, d.error, -1);
    d.band_rows = d.in_bands ? band_rows : 0;
    share_bands = !d.in_bands && banded && d.renders && bands >= 4 &&
                  MultipliesByItsOwnTables(&d.cinfo, d.error, -1);
    for (int ci = 0; ci < d.sweep.components; ++ci) {
      const ComponentLayout& c = d.sweep.layout[ci];
      if (!in_place)
        d.sweep.pristine[ci].reset(
            new JCOEF[std::size_t{c.width_in_blocks} * c.height_in_blocks * DCTSIZE2]);
      d.sweep.master_rows[ci].resize(c.height_in_blocks);
    }
    RunGuarded(d.error, [&] {
      j_common_ptr common = reinterpret_cast<j_common_ptr>(&d.cinfo);
      for (int ci = 0; ci < d.sweep.components; ++ci) {
        const jpeg_component_info& comp = d.cinfo.comp_info[ci];
        const ComponentLayout& c = d.sweep.layout[ci];
        const JDIMENSION v = static_cast<JDIMENSION>(comp.v_samp_factor);
        if (!blocks && !share_bands && !d.in_bands) RequestOutputArrays(d, common, ci);
        for (JDIMENSION row = 0; row < c.height_in_blocks; row += v) {
          JBLOCKARRAY rows =
              (*d.cinfo.mem->access_virt_barray)(common, d.decoder_arrays[ci], row, v, FALSE);
          for (JDIMENSION yi = 0; yi < v && row + yi < c.height_in_blocks; ++yi) {
            const JCOEF*& master_row = d.sweep.master_rows[ci][row + yi];
            master_row = rows[yi][0];
            if (in_place) continue;
            JCOEF* copy =
                &d.sweep.pristine[ci][std::size_t{row + yi} * c.width_in_blocks * DCTSIZE2];
            if (!blocks) std::memcpy(copy, rows[yi], sizeof(JBLOCK) * c.width_in_blocks);
            master_row = copy;
          }
        }
      }
      d.row_buffer = (*d.cinfo.mem->alloc_sarray)(
          common, JPOOL_IMAGE, d.cinfo.output_width * d.cinfo.output_components, 1);
      (*d.cinfo.mem->realize_virt_arrays)(common);
    });
  };
  if (blocks) {
    OpenOnMasterBlocks(d, *blocks, threads, absorb);
    // The output arrays come once the master's source may have gone, so the
    // picture and both coefficient sets are never held at once.
    if (blocks->encoded) blocks->encoded();
    if (!share_bands && !d.in_bands)
      RunGuarded(d.error, [&] {
        j_common_ptr common = reinterpret_cast<j_common_ptr>(&d.cinfo);
        for (int ci = 0; ci < d.sweep.components; ++ci) RequestOutputArrays(d, common, ci);
        (*d.cinfo.mem->realize_virt_arrays)(common);
      });
  } else {
    absorb();
  }
  for (int ci = 0; ci < d.sweep.components; ++ci) {
    const JDIMENSION v = static_cast<JDIMENSION>(d.cinfo.comp_info[ci].v_samp_factor);
    const JDIMENSION rows = (d.sweep.layout[ci].height_in_blocks + v - 1) / v * v;
    d.sweep.decoder_rows[ci].resize(rows);
    d.sweep.output_rows[ci].resize(rows);
  }
  RunGuarded(d.error, [&] {
    j_common_ptr common = reinterpret_cast<j_common_ptr>(&d.cinfo);
    for (int ci = 0; ci < d.sweep.components; ++ci) {
      const JDIMENSION v = static_cast<JDIMENSION>(d.cinfo.comp_info[ci].v_samp_factor);
      for (JDIMENSION row = 0; row < d.sweep.decoder_rows[ci].size(); row += v) {
        // Writable accesses in order also mark the output rows as defined, so the
        // transcoder may read them later.
        JBLOCKARRAY decoder =
            (*d.cinfo.mem->access_virt_barray)(common, d.decoder_arrays[ci], row, v, TRUE);
        for (JDIMENSION yi = 0; yi < v; ++yi) d.sweep.decoder_rows[ci][row + yi] = decoder[yi];
      }
      if (!share_bands && !d.in_bands) FindOutputRows(d, common, ci);
    }
  });
  if (d.in_bands && !OpenPassBands(d, reporting)) {
    // Coded from output arrays of its own, the pass runs as any other.
    d.in_bands = false;
    d.band_rows = 0;
    OpenPreviewBands(d, reporting, true);
  } else if (d.renders && !d.in_bands) {
    OpenPreviewBands(d, reporting, share_bands);
  }
  PreviewSize size;
  size.width = static_cast<int>(d.cinfo.output_width);
  size.height = static_cast<int>(d.cinfo.output_height);
  master.PreviewDecoder = std::move(owner);
  return size;
}

PreviewGeometry PreviewDecoderGeometry(const Master& master) {
  PreviewGeometry g;
  if (master.PreviewDecoder) g.components = master.PreviewDecoder->cinfo.num_components;
  return g;
}

bool PreviewIsLowColor(const Master& master) {
  return master.PreviewDecoder && master.PreviewDecoder->cinfo.quantize_colors;
}

bool PreviewRenders(const Master& master) {
  return master.PreviewDecoder && master.PreviewDecoder->renders;
}

j_decompress_ptr PreviewDecompressor(PreviewDecoderObject& decoder) { return &decoder.cinfo; }

const std::vector<OutputStripe>& OutputStripes(PreviewDecoderObject& decoder) {
  return decoder.stripes;
}

PassSweep& PreviewSweep(PreviewDecoderObject& decoder) { return decoder.sweep; }

bool StripesInPreviewBands(const PreviewDecoderObject& decoder) { return decoder.stripes_in_bands; }

void BeginPreviewPass(Master& master, const PassLevels& levels, bool no_requantize,
                      const OutputCounting& counting) {
  PreviewDecoderObject& d = *master.PreviewDecoder;
  SweepSettings& p = d.sweep.pass;
  for (int ci = 0; ci < d.sweep.components; ++ci) p.levels[ci] = LevelSourceOf(levels, ci);
  for (int ci = 0; ci < d.sweep.components && ci < 4; ++ci) {
    p.dc_table[ci] = counting.dc_table[ci];
    p.ac_table[ci] = counting.ac_table[ci];
  }
  const bool low_color = d.cinfo.quantize_colors != FALSE;
  if (low_color && !master.LowColorWriter) {
    auto writer = std::make_unique<LowColorWriter>();
    LowColorWriter* w = writer.get();
    d.unsure = true;
    RunGuarded(d.error, [&] {
      CreateLowColorWriter(*w, &d.cinfo);
      (*d.cinfo.mem->realize_virt_arrays)(reinterpret_cast<j_common_ptr>(&d.cinfo));
    });
    d.unsure = false;
    master.LowColorWriter = std::move(writer);
  }
  if (low_color && !d.palette_built) {
    // The palette is built once per decoder, inside its first output pass, from
    // the master at divisor 1 with the levels; later passes map to those colours.
    SetPassTables(master, p, true);
    p.requantize = false;
    p.threshold = !no_requantize;
    p.write_output = false;
    p.write_decoder = true;
    p.decoder_quantized = false;
    p.trellis = nullptr;
    p.statistics = nullptr;
    StartSweep(d.sweep, p);
    while (SweepNextBand(d.sweep)) {
    }
    d.palette_built = true;
    d.unsure = true;
    RunGuarded(d.error, [&] {
      jpeg_start_output(&d.cinfo, d.cinfo.input_scan_number);
      // After its palette pass the library would only map the pixels it decoded
      // for the palette, not this pass's blocks: end that pass unread and start one
      // that decodes the blocks with the palette now fixed, as every later pass does.
      jpeg_finish_output(&d.cinfo);
      jpeg_start_output(&d.cinfo, d.cinfo.input_scan_number);
    });
  } else if (d.bands.empty() && d.renders) {
    // Starting the output pass reads no coefficients on this path, so the sweep
    // may fill them while the rows are decoded.
    d.unsure = true;
    RunGuarded(d.error, [&] { jpeg_start_output(&d.cinfo, d.cinfo.input_scan_number); });
  }
  d.unsure = false;
  // With bands, each band starts and ends its own output pass as it renders.
  d.output_open = d.bands.empty() && d.renders;
  SetPassTables(master, p, false);
  if (d.file_from_decoder) SetDecoderMultipliers(&d.cinfo, p);
  if (d.stripes_in_bands || d.in_bands)
    for (const std::unique_ptr<PreviewBand>& band : d.bands) SetDecoderMultipliers(&band->cinfo, p);
  p.requantize = !no_requantize;
  p.threshold = !no_requantize;
  // In bands the sweep only counts; each band is swept again as it is coded.
  p.write_output = !d.file_from_decoder && !d.in_bands;
  p.write_decoder = d.renders && !d.in_bands;
  p.decoder_quantized = d.file_from_decoder || d.stripes_in_bands;
  p.trellis = no_requantize ? nullptr : counting.trellis;
  p.statistics = counting.statistics;
  if (d.in_bands) {
    d.band_pass = p;
    d.band_pass.write_decoder = true;
    d.band_pass.decoder_quantized = true;
    d.band_pass.statistics = nullptr;
  }
  StartSweep(d.sweep, p);
}

void BeginCountingSweep(Master& master, const PassLevels& levels, const OutputCounting& counting,
                        HuffmanStatistics& statistics) {
  PreviewDecoderObject& d = *master.PreviewDecoder;
  SweepSettings& p = d.sweep.pass;
  for (int ci = 0; ci < d.sweep.components; ++ci) p.levels[ci] = LevelSourceOf(levels, ci);
  for (int ci = 0; ci < d.sweep.components && ci < 4; ++ci) {
    p.dc_table[ci] = counting.dc_table[ci];
    p.ac_table[ci] = counting.ac_table[ci];
  }
  SetPassTables(master, p, false);
  p.requantize = true;
  p.threshold = true;
  p.write_output = false;
  p.write_decoder = false;
  p.decoder_quantized = false;
  p.trellis = counting.trellis;
  p.statistics = &statistics;
  StartSweep(d.sweep, p);
}

void SweepRemainingRows(PassSweep& sweep) {
  while (SweepNextBand(sweep)) {
  }
  std::unique_lock<std::mutex> lock(sweep.progress.mutex);
  sweep.progress.row_done.wait(lock, [&] { return sweep.progress.done_count >= sweep.imcu_rows; });
}

void CollectStatistics(PassSweep& sweep, HuffmanStatistics& out) {
  PassProgress& progress = sweep.progress;
  out = HuffmanStatistics{};
  for (std::size_t band = 0; band + 1 < sweep.band_start.size(); ++band) {
    HuffmanStatistics& counts = progress.band_statistics[band];
    for (JDIMENSION r = std::max<JDIMENSION>(sweep.band_start[band], 1);
         r < sweep.band_start[band + 1]; ++r)
      for (int ci = 0; ci < sweep.components; ++ci)
        CorrectPartStart(counts, sweep.pass.dc_table[ci], progress.first_dc[r][ci],
                         progress.last_dc[r - 1][ci]);
    out += counts;
  }
}

namespace {

// The iMCU rows the decoder must find swept before it outputs scanline y: its
// own row, the next one for the upsampler's context, and one more for safety.
JDIMENSION RowsNeededFor(const PreviewDecoderObject& d, JDIMENSION y) {
  const JDIMENSION rows_per_imcu =
      static_cast<JDIMENSION>(DCTSIZE * (d.interleaved ? d.cinfo.max_v_samp_factor : 1));
  return y / rows_per_imcu + 3;
}

}  // namespace

int PreviewBandCount(const PreviewDecoderObject& d) {
  if (d.in_bands) return static_cast<int>(d.sweep.band_start.size() - 1);
  return d.bands.empty() ? 1 : static_cast<int>(d.bands.size());
}

bool PassInBands(const PreviewDecoderObject& d) { return d.in_bands; }

int PassBandThreads(const PreviewDecoderObject& d) {
  return d.in_bands ? static_cast<int>(d.bands.size() - 1) : 0;
}

std::int64_t TrueColorReferenceSize(const PreviewDecoderObject& d) {
  const std::int64_t height = d.cinfo.output_height;
  const std::int64_t size =
      kWorkingBitmapHeaderSize + Bitmap::RowStride(d.cinfo.output_width, 24) * height;
  return d.cinfo.jpeg_color_space == JCS_GRAYSCALE ? size / 3 + 818 : size + 50;
}

namespace {

// Sizes picture for the decoder's true-colour output. The decoder delivers blue,
// green, red (gray repeated three times for a grayscale master) straight into the
// rows at their bottom-up places; the pad bytes after them, which may hold an
// earlier picture's bytes, are cleared.
void PrepareTrueColorRows(const jpeg_decompress_struct& cinfo, Bitmap& picture) {
  const auto width = static_cast<int>(cinfo.output_width);
  const auto height = static_cast<int>(cinfo.output_height);
  picture.Reset(width, height, 24);
  const std::int64_t stride = picture.Stride();
  if (stride > 3 * std::int64_t{width})
    for (int y = 0; y < height; ++y)
      std::memset(picture.TopDownRow(y) + 3 * std::int64_t{width}, 0,
                  static_cast<std::size_t>(stride - 3 * std::int64_t{width}));
}

}  // namespace

std::int64_t BeginTrueColorPreview(PreviewDecoderObject& d, Bitmap& picture) {
  PrepareTrueColorRows(d.cinfo, picture);
  return TrueColorReferenceSize(d);
}

namespace {

void RenderWholePreview(PreviewDecoderObject& d, Bitmap& picture) {
  PassSweep* sweep = &d.sweep;
  const bool sweeping = sweep->progress.settings != nullptr;
  const bool fail = PassFaultIn(&PassFaults::library_error_in_half, 0);
  RunGuarded(d.error, [&] {
    JSAMPROW rows[2 * DCTSIZE];
    while (d.cinfo.output_scanline < d.cinfo.output_height) {
      const JDIMENSION y = d.cinfo.output_scanline;
      if (sweeping) AwaitRows(*sweep, RowsNeededFor(d, y));
      JDIMENSION count = d.cinfo.output_height - y;
      if (count > 2 * DCTSIZE) count = 2 * DCTSIZE;
      for (JDIMENSION k = 0; k < count; ++k) rows[k] = picture.TopDownRow(static_cast<int>(y + k));
      jpeg_read_scanlines(&d.cinfo, rows, count);
      if (fail) ERREXIT1(&d.cinfo, JERR_OUT_OF_MEMORY, 99);
    }
    jpeg_finish_output(&d.cinfo);
    d.output_open = false;
  });
}

// The blocks of the band's overlap rows, which the sweep wrote into the
// neighbouring bands' arrays, into its own.
void CopyOverlapRows(PreviewDecoderObject& d, PreviewBand& band) {
  for (int ci = 0; ci < d.sweep.components; ++ci) {
    const ComponentLayout& c = d.sweep.layout[ci];
    const JDIMENSION v = static_cast<JDIMENSION>(c.v);
    const std::vector<JBLOCKROW>& rows = d.sweep.decoder_rows[ci];
    const auto copy = [&](JDIMENSION from, JDIMENSION to) {
      to = std::min(to, c.height_in_blocks);
      for (JDIMENSION by = from; by < to; ++by)
        std::memcpy(band.rows[ci][by - band.first * v], rows[by],
                    sizeof(JBLOCK) * c.width_in_blocks);
    };
    copy(band.first * v, band.own_first * v);
    copy(band.own_end * v, band.end * v);
  }
}

void RenderBand(PreviewDecoderObject& d, PreviewBand& band, Bitmap& picture, bool fail) {
  const JDIMENSION imcu = PixelRowsPerImcu(d);
  const JDIMENSION top = band.first * imcu;
  const JDIMENSION own_top = band.own_first * imcu - top;
  const JDIMENSION own_bottom =
      std::min<JDIMENSION>(band.own_end * imcu, d.cinfo.output_height) - top;
  RunGuarded(band.error, [&] {
    band.unsure = true;
    jpeg_start_output(&band.cinfo, band.cinfo.input_scan_number);
    band.unsure = false;
    band.output_open = true;
    JSAMPROW rows[2 * DCTSIZE];
    // The rows above the band's own are only the upsampler's context: the library
    // decodes them without converting their colours.
    if (own_top > 0) jpeg_skip_scanlines(&band.cinfo, own_top);
    while (band.cinfo.output_scanline < own_bottom) {
      const JDIMENSION y = band.cinfo.output_scanline;
      JDIMENSION count = own_bottom - y;
      if (count > 2 * DCTSIZE) count = 2 * DCTSIZE;
      for (JDIMENSION k = 0; k < count; ++k)
        rows[k] = picture.TopDownRow(static_cast<int>(top + y + k));
      jpeg_read_scanlines(&band.cinfo, rows, count);
      if (fail) ERREXIT1(&band.cinfo, JERR_OUT_OF_MEMORY, 99);
    }
    // The rows below the band's own are not needed: the library ends an output
    // pass whether or not every row was read.
    band.unsure = true;
    jpeg_finish_output(&band.cinfo);
    band.unsure = false;
    band.output_open = false;
  });
}

}  // namespace

void RenderPreviewBand(PreviewDecoderObject& d, int index, Bitmap& picture) {
  if (d.bands.empty()) {
    RenderWholePreview(d, picture);
    return;
  }
  PreviewBand& band = *d.bands[static_cast<std::size_t>(index)];
  if (d.sweep.progress.settings) AwaitRows(d.sweep, band.end);
  // Coded from the bands' arrays, the overlap rows were swept into both bands.
  if (!d.stripes_in_bands) CopyOverlapRows(d, band);
  RenderBand(d, band, picture, index == 0 && PassFaultIn(&PassFaults::library_error_in_half, 0));
}

void SweepPassBand(PreviewDecoderObject& d, int k, int thread) {
  PreviewBand& band = PassBandDecoder(d, k, thread);
  const std::vector<JDIMENSION>& start = d.sweep.band_start;
  const JDIMENSION rows = d.sweep.imcu_rows;
  const bool last = k + 2 == static_cast<int>(start.size());
  const auto at = static_cast<std::size_t>(k);
  band.first = start[at];
  band.end = last ? rows : start[at + 1] + 2;
  band.own_first = k == 0 ? 0 : band.first + 1;
  band.own_end = last ? rows : start[at + 1] + 1;
  int first_dc[MAX_COMPS_IN_SCAN];
  int last_dc[MAX_COMPS_IN_SCAN];
  // The last row of a band above the last is only the upsampler's context below
  // the band's own rows: of it, only the components sampled more coarsely down
  // than the first (the MCU's height) reach a pixel the band shows, and a row
  // without such components is not swept at all.
  for (JDIMENSION r = band.first; r < band.end; ++r) {
    const bool context = !last && r + 1 == band.end;
    if (context && d.sweep.layout[0].v == 1) continue;
    RequantizeRow(d.sweep, d.band_pass, r, nullptr, first_dc, last_dc, &band, context);
  }
  // The stripe's rows are the first of the band's arrays; its coder reads them,
  // and moves their DCs, through the sweep's output rows.
  OutputStripe& stripe = d.stripes[at];
  for (int ci = 0; ci < d.sweep.components; ++ci) {
    stripe.arrays[ci] = band.arrays[ci];
    const JDIMENSION v = static_cast<JDIMENSION>(d.sweep.layout[ci].v);
    std::vector<JBLOCKROW>& own = d.sweep.output_rows[ci];
    const JDIMENSION end = std::min(start[at + 1] * v, static_cast<JDIMENSION>(own.size()));
    for (JDIMENSION by = band.first * v; by < end; ++by)
      own[by] = band.rows[ci][by - band.first * v];
  }
}

void RenderPassBand(PreviewDecoderObject& d, int k, int thread, Bitmap& picture) {
  RenderBand(d, PassBandDecoder(d, k, thread), picture,
             k == 0 && PassFaultIn(&PassFaults::library_error_in_half, 0));
}

std::int64_t RenderTrueColorPreview(PreviewDecoderObject& d, Bitmap& picture) {
  const std::int64_t reference_size = BeginTrueColorPreview(d, picture);
  for (int b = 0; b < PreviewBandCount(d); ++b) RenderPreviewBand(d, b, picture);
  return reference_size;
}

std::int64_t RenderLowColorPreview(Master& master, Bitmap& picture) {
  PreviewDecoderObject& d = *master.PreviewDecoder;
  LowColorWriter& w = *master.LowColorWriter;
  PassSweep* sweep = &d.sweep;
  const bool sweeping = sweep->progress.settings != nullptr;
  const bool fail = PassFaultIn(&PassFaults::library_error_in_half, 0);
  StartImage(w, picture);
  RunGuarded(d.error, [&] {
    while (d.cinfo.output_scanline < d.cinfo.output_height) {
      if (sweeping) AwaitRows(*sweep, RowsNeededFor(d, d.cinfo.output_scanline));
      const JDIMENSION count = jpeg_read_scanlines(&d.cinfo, w.row_buffer, 1);
      PutRows(w, picture, count);
      if (fail) ERREXIT1(&d.cinfo, JERR_OUT_OF_MEMORY, 99);
    }
    jpeg_finish_output(&d.cinfo);
    d.output_open = false;
    CheckColorCount(w);
  });
  FinishImage(w, picture);
  const std::int64_t size = LowColorImageBytes(picture);
  return d.cinfo.out_color_components == 1 ? size + 50 : size * 3 - 2404;
}

bool AbandonPreviewPass(PreviewDecoderObject& d) {
  if (d.unsure) return false;
  for (const std::unique_ptr<PreviewBand>& band : d.bands) {
    if (band->unsure) return false;
    if (!band->output_open) continue;
    if (!CallGuarded(band->error, [&] { jpeg_finish_output(&band->cinfo); })) return false;
    band->output_open = false;
  }
  if (!d.output_open) return true;
  // The library ends an output pass whether or not every row was read. The pass
  // has shown its failure already: nothing more reaches the window.
  MessageSink* owner = d.error.reporting.sink;
  d.error.reporting.sink = nullptr;
  const bool ended = CallGuarded(d.error, [&] { jpeg_finish_output(&d.cinfo); });
  d.error.reporting.sink = owner;
  if (!ended) return false;
  d.output_open = false;
  return true;
}

MessageSink* PreviewMessageSink(PreviewDecoderObject& d, MessageSink* sink) {
  MessageSink* before = d.error.reporting.sink;
  d.error.reporting.sink = sink;
  return before;
}

namespace {

// The standard decoder of DecodeOutputPreview, outside its guarded bodies.
struct OutputDecoder {
  JpegErrorManager error;
  jpeg_decompress_struct cinfo{};
  bool created = false;
  ~OutputDecoder() {
    if (created) jpeg_destroy_decompress(&cinfo);
  }
};

}  // namespace

void DecodeOutputPreview(MemoryStream& output, const JpegReporting& reporting, Bitmap& picture) {
  OutputDecoder d;
  d.cinfo.err = InitJpegErrorManager(d.error, reporting);
  output.Seek(0);
  MemoryStream* source = &output;
  Bitmap* target = &picture;
  RunGuarded(d.error, [&] {
    ReadHeaderFrom(d.cinfo, d.created, source);
    // As the passes' decoder: blue, green, red straight into the rows.
    d.cinfo.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&d.cinfo);
  });
  PrepareTrueColorRows(d.cinfo, picture);
  RunGuarded(d.error, [&] {
    JSAMPROW rows[2 * DCTSIZE];
    while (d.cinfo.output_scanline < d.cinfo.output_height) {
      const JDIMENSION y = d.cinfo.output_scanline;
      JDIMENSION count = d.cinfo.output_height - y;
      if (count > 2 * DCTSIZE) count = 2 * DCTSIZE;
      for (JDIMENSION k = 0; k < count; ++k) rows[k] = target->TopDownRow(static_cast<int>(y + k));
      jpeg_read_scanlines(&d.cinfo, rows, count);
    }
    jpeg_finish_decompress(&d.cinfo);
  });
}

void DecodeOutputLowColorPreview(MemoryStream& output, const JpegReporting& reporting,
                                 const std::vector<PaletteEntry>& palette, int colours,
                                 Bitmap& picture) {
  OutputDecoder d;
  d.cinfo.err = InitJpegErrorManager(d.error, reporting);
  output.Seek(0);
  MemoryStream* source = &output;
  Bitmap* target = &picture;
  const std::vector<PaletteEntry>* entries = &palette;
  const bool mapped = colours > 0 && static_cast<std::size_t>(colours) <= palette.size();
  RunGuarded(d.error, [&] {
    ReadHeaderFrom(d.cinfo, d.created, source);
    // The library's defaults are the pass decoder's: Floyd-Steinberg dithering,
    // and for colour the two-pass quantizer, which maps to a palette given here
    // just as to the one it builds itself.
    d.cinfo.quantize_colors = TRUE;
    if (d.cinfo.out_color_space != JCS_GRAYSCALE) {
      if (!mapped) ERREXIT1(&d.cinfo, JERR_QUANT_FEW_COLORS, 1);
      j_common_ptr common = reinterpret_cast<j_common_ptr>(&d.cinfo);
      d.cinfo.colormap =
          (*d.cinfo.mem->alloc_sarray)(common, JPOOL_IMAGE, static_cast<JDIMENSION>(colours), 3);
      for (int i = 0; i < colours; ++i) {
        const PaletteEntry& e = (*entries)[static_cast<std::size_t>(i)];
        d.cinfo.colormap[0][i] = e.red;
        d.cinfo.colormap[1][i] = e.green;
        d.cinfo.colormap[2][i] = e.blue;
      }
      d.cinfo.actual_number_of_colors = colours;
    }
    jpeg_start_decompress(&d.cinfo);
  });
  picture.Reset(static_cast<int>(d.cinfo.output_width), static_cast<int>(d.cinfo.output_height), 8);
  const std::size_t width = d.cinfo.output_width;
  const std::size_t pad = static_cast<std::size_t>(picture.Stride()) - width;
  RunGuarded(d.error, [&] {
    while (d.cinfo.output_scanline < d.cinfo.output_height) {
      JSAMPROW row = target->TopDownRow(static_cast<int>(d.cinfo.output_scanline));
      std::memset(row + width, 0, pad);
      jpeg_read_scanlines(&d.cinfo, &row, 1);
    }
    jpeg_finish_decompress(&d.cinfo);
  });
  picture.SetPalette(palette);
}

int PreviewColourCount(const Master& master) {
  if (!PreviewIsLowColor(master) || !master.PreviewDecoder->palette_built) return 0;
  return master.PreviewDecoder->cinfo.actual_number_of_colors;
}

void WritePreviewImage(const Bitmap& picture, MemoryStream& out) {
  if (picture.BitsPerPixel() == 8) {
    WriteLowColorImage(picture, out);
  } else {
    picture.SaveToStream(out);
  }
}

std::string CompressedCaption(std::int64_t output_size, std::int64_t reference_size) {
  // 64-bit: a 32-bit product would wrap for outputs above 21 MB.
  const std::int64_t percent = reference_size > 0 ? output_size * 100 / reference_size : 0;
  return std::to_string(percent) + "% " + std::to_string(output_size) + " Bytes";
}

}  // namespace zentrik
