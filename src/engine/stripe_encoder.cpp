/*
 * Codes the output picture as separate entropy stripes and joins their bits into one JPEG scan.
 * PrepareStripes comes first: it installs the shared Huffman tables, sets up a compressor per
 * stripe and works out from symbol counts where each stripe's bits start. EncodeStripe then codes
 * one stripe into its own stream and realigns the scan bytes, while BeforeRow, hooked in as the
 * library's progress monitor, lowers the DCs row by row. JoinStripes needs every stripe encoded,
 * since it merges the bytes that neighbours share.
 */
#include "engine/stripe_encoder.h"

#include <jerror.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

#include "engine/compressor_owner.h"
#include "engine/huffman_statistics.h"
#include "engine/jpeg_reporting.h"
#include "engine/output_encoder.h"
#include "engine/pass_faults.h"
#include "engine/preview_decoder.h"
#include "engine/preview_decoder_object.h"
#include "import/jpeg_stream.h"

namespace zentrik {

struct StripeCoder;

namespace {

// The library hands its callback nothing but cinfo, so BeforeRow casts cinfo->progress back to
// this struct to reach the coder. The cast relies on pub being at offset 0.
struct StripeProgress {
  jpeg_progress_mgr pub;  // first member: the library sees only this
  StripeCoder* coder = nullptr;
};

}  // namespace

struct StripeCoder : CompressorOwner {
  // Borrowed from the decoder, like stripe below: the decoder's sweep and stripe list must outlive
  // the job and keep their place in memory.
  const PassSweep* sweep = nullptr;
  const OutputStripe* stripe = nullptr;
  StripeProgress progress;
  // What every DC of a component is lowered by while its row is coded.
  int dc_offset[MAX_COMPONENTS] = {};
  // The row whose DCs are lowered now, or none.
  long lowered_row = -1;
  std::int64_t bit_offset = 0;  // where the stripe starts in the joined scan
  // Counts code and magnitude bits without the library's closing padding, so the next stripe
  // starts at exactly bit_offset + bit_length.
  std::int64_t bit_length = 0;
  MemoryStream stream;
  // The stripe's scan bits shifted to bit_offset % 8: the first and the last byte
  // (shared with the neighbours), and the stuffed bytes between them.
  std::size_t byte_count = 0;
  // Its top bit_offset % 8 bits are zero, leaving room for the previous stripe's last bits. If
  // byte_count is 1, this byte holds the whole stripe and tail is unused.
  std::uint8_t head = 0;
  std::uint8_t tail = 0;
  std::vector<std::uint8_t> interior;
};

namespace {

// Adds delta to every DC of the stripe's iMCU row (its own numbering).
void ShiftRowDcs(StripeCoder& s, long row, int delta) {
  const PassSweep& d = *s.sweep;
  for (int ci = 0; ci < d.components; ++ci) {
    // True for all components of stripe 0, whose predictions rightly start at 0.
    if (s.dc_offset[ci] == 0) continue;
    const ComponentLayout& c = d.layout[ci];
    const JDIMENSION v = static_cast<JDIMENSION>(c.v);
    // Turns the stripe's row number into a block row of the whole picture: with first_row 10, row
    // 3 and v 2, block rows 26 and 27 are shifted.
    const JDIMENSION first = (s.stripe->first_row + static_cast<JDIMENSION>(row)) * v;
    // The picture's last iMCU row can have fewer than v real block rows, hence the second bound.
    for (JDIMENSION by = first; by < first + v && by < c.height_in_blocks; ++by) {
      JBLOCKROW blocks = d.output_rows[ci][by];
      for (JDIMENSION bx = 0; bx < c.width_in_blocks; ++bx)
        blocks[bx][0] = static_cast<JCOEF>(blocks[bx][0] + delta * s.dc_offset[ci]);
    }
  }
}

// Resetting lowered_row makes a second call harmless, so the DCs cannot be raised twice.
void PutBackDcs(StripeCoder& s) {
  if (s.lowered_row >= 0) ShiftRowDcs(s, s.lowered_row, 1);
  s.lowered_row = -1;
}

// Called by the library before it codes each iMCU row.
void BeforeRow(j_common_ptr cinfo) {
  StripeCoder& s = *reinterpret_cast<StripeProgress*>(cinfo->progress)->coder;
  const long row = cinfo->progress->pass_counter;
  // A repeated call for the same row must not lower its DCs again.
  if (row == s.lowered_row) return;
  // The previous row is restored before the next is lowered, so at most one row of the stripe
  // differs from its true values at a time.
  PutBackDcs(s);
  ShiftRowDcs(s, row, -1);
  s.lowered_row = row;
}

// Code length of every symbol of a table slot.
struct CodeLengths {
  std::uint8_t length[256] = {};
};

// huffval lists the symbols by growing code length and bits[l] says how many have length l. With
// bits[2] = 1 and bits[3] = 2, the first symbol gets 2 and the next two get 3; symbols without a
// code keep 0.
CodeLengths LengthsOf(const JHUFF_TBL& table) {
  CodeLengths lengths;
  int p = 0;
  for (int l = 1; l <= 16; ++l)
    for (int i = 0; i < table.bits[l]; ++i) lengths.length[table.huffval[p++]] = static_cast<std::uint8_t>(l);
  return lengths;
}

// Pixel rows of the stripe's compressor.
JDIMENSION StripeHeight(const jpeg_compress_struct& main, const OutputStripe& stripe,
                        bool last, JDIMENSION mcu_height) {
  // The picture's height need not be a multiple of the MCU height: at 1000 pixel rows, first_row
  // 60 and MCU height 16, the last stripe has 40 rows, not 48.
  if (last) return main.image_height - stripe.first_row * mcu_height;
  return stripe.rows * mcu_height;
}

void CopyTables(const jpeg_compress_struct& from, j_compress_ptr to) {
  j_common_ptr common = reinterpret_cast<j_common_ptr>(to);
  for (int slot = 0; slot < NUM_QUANT_TBLS; ++slot) {
    const JQUANT_TBL* source = from.quant_tbl_ptrs[slot];
    if (!source) continue;
    JQUANT_TBL*& target = to->quant_tbl_ptrs[slot];
    if (!target) target = jpeg_alloc_quant_table(common);
    std::memcpy(target->quantval, source->quantval, sizeof(target->quantval));
    // Unsent tables are written into the stripe's own header, which JoinStripes takes from stripe
    // 0.
    target->sent_table = FALSE;
  }
  for (int slot = 0; slot < NUM_HUFF_TBLS; ++slot) {
    const JHUFF_TBL* pairs[2] = {from.dc_huff_tbl_ptrs[slot], from.ac_huff_tbl_ptrs[slot]};
    JHUFF_TBL** targets[2] = {&to->dc_huff_tbl_ptrs[slot], &to->ac_huff_tbl_ptrs[slot]};
    for (int k = 0; k < 2; ++k) {
      if (!pairs[k]) continue;
      if (!*targets[k]) *targets[k] = jpeg_alloc_huff_table(common);
      std::memcpy((*targets[k])->bits, pairs[k]->bits, sizeof(pairs[k]->bits));
      std::memcpy((*targets[k])->huffval, pairs[k]->huffval, sizeof(pairs[k]->huffval));
      (*targets[k])->sent_table = FALSE;
    }
  }
  // With optimisation on, the library would build tables from this stripe alone, and neither the
  // codes nor the computed bit lengths would fit the joined scan.
  to->optimize_coding = FALSE;
}

// Offset of the scan data in a file the library wrote: right after the scan header.
std::size_t ScanStart(const std::vector<std::uint8_t>& file) {
  // Starts past the start-of-image marker and hops from segment to segment. A length field counts
  // itself but not the marker, hence 2 + length: a scan header at 20 with length 12 puts the data
  // at 34.
  std::size_t at = 2;
  while (at + 4 <= file.size()) {
    if (file[at] != 0xFF) break;
    const int marker = file[at + 1];
    const std::size_t length = std::size_t{file[at + 2]} << 8 | file[at + 3];
    at += 2 + length;
    if (marker == 0xDA) return at;
  }
  throw std::logic_error("stripe without a scan");
}

[[noreturn]] void ThrowStripeFailure(StripeCoder& s) {
  throw FatalLibraryError(LastJpegMessage(s.error));
}

}  // namespace

// Defined here, as is the destructor, because unique_ptr needs the complete StripeCoder to delete
// it.
StripeJob::StripeJob() = default;
StripeJob::~StripeJob() = default;

void PrepareStripes(StripeJob& job, OutputEncoder& encoder, PreviewDecoderObject& decoder,
                    const HuffmanStatistics& statistics) {
  jpeg_compress_struct& main = OutputCompressorOf(encoder);
  JpegErrorManager& main_error = OutputErrorsOf(encoder);
  MessageSink* owner = main_error.reporting.sink;
  // Detached while the tables are built so that a failure reaches the caller only as an exception;
  // it is put back before the throw, so both outcomes restore it.
  main_error.reporting.sink = nullptr;
  const bool tables = CallGuarded(main_error, [&] { InstallOptimalTables(&main, statistics); });
  main_error.reporting.sink = owner;
  if (!tables) throw FatalLibraryError(LastJpegMessage(main_error));

  job.decoder = &decoder;
  const PassSweep& d = decoder.sweep;
  const std::vector<OutputStripe>& stripes = decoder.stripes;
  const bool interleaved = main.num_components > 1;
  int max_h = 1, max_v = 1;
  for (int ci = 0; ci < main.num_components; ++ci) {
    max_h = std::max(max_h, main.comp_info[ci].h_samp_factor);
    max_v = std::max(max_v, main.comp_info[ci].v_samp_factor);
  }
  const JDIMENSION mcu_height =
      static_cast<JDIMENSION>(DCTSIZE * (interleaved ? max_v : main.comp_info[0].v_samp_factor));
  CodeLengths dc_lengths[NUM_HUFF_TBLS], ac_lengths[NUM_HUFF_TBLS];
  for (int slot = 0; slot < NUM_HUFF_TBLS; ++slot) {
    if (main.dc_huff_tbl_ptrs[slot]) dc_lengths[slot] = LengthsOf(*main.dc_huff_tbl_ptrs[slot]);
    if (main.ac_huff_tbl_ptrs[slot]) ac_lengths[slot] = LengthsOf(*main.ac_huff_tbl_ptrs[slot]);
  }

  job.coders.clear();
  std::int64_t offset = 0;
  for (std::size_t k = 0; k < stripes.size(); ++k) {
    job.coders.push_back(std::make_unique<StripeCoder>());
    StripeCoder& s = *job.coders.back();
    s.sweep = &d;
    s.stripe = &stripes[k];
    const bool last = k + 1 == stripes.size();
    const JDIMENSION height = StripeHeight(main, stripes[k], last, mcu_height);
    s.cinfo.err = InitJpegErrorManager(s.error, JpegReporting{nullptr, main_error.reporting.caption});
    s.progress.pub.progress_monitor = BeforeRow;
    s.progress.coder = &s;
    MemoryStream* stream = &s.stream;
    j_decompress_ptr source = &decoder.cinfo;
    const bool ok = CallGuarded(s.error, [&] {
      jpeg_create_compress(&s.cinfo);
      s.created = true;
      jpeg_copy_critical_parameters(source, &s.cinfo);
      // Must follow jpeg_copy_critical_parameters, which sets the source's full height. CopyTables
      // comes after it for the same reason: the call also installs default Huffman tables and the
      // source's quantization tables.
      s.cinfo.image_height = height;
      CopyTables(main, &s.cinfo);
      AttachStreamDestination(&s.cinfo, stream);
    });
    if (!ok) ThrowStripeFailure(s);
    // Set after jpeg_create_compress, which clears most of the struct, this pointer included.
    s.cinfo.progress = &s.progress.pub;
    // If the scan's last DC before the stripe was 50 and the stripe's first is 52, lowering by 50
    // leaves 2; predicted from 0, that codes the same difference of 2.
    if (k > 0)
      for (int ci = 0; ci < d.components; ++ci)
        s.dc_offset[ci] = d.progress.last_dc[stripes[k].first_row - 1][ci];

    // The stripe's bits: every symbol's code and extra bits, the padding blocks of
    // an interleaved scan (a zero DC difference and an end of block) included.
    // The symbols of the sweep's bands inside the stripe.
    HuffmanStatistics counts;
    const JDIMENSION stripe_end = stripes[k].first_row + stripes[k].rows;
    // A band counts wholly towards the stripe its start lies in, so no band may cross a stripe
    // boundary.
    for (std::size_t b = 0; b + 1 < d.band_start.size(); ++b)
      if (d.band_start[b] >= stripes[k].first_row && d.band_start[b] < stripe_end)
        counts += d.progress.band_statistics[b];
    if (interleaved) {
      const std::int64_t width = main.image_width;
      const std::int64_t mcus_across = (width + 8 * max_h - 1) / (8 * max_h);
      const std::int64_t mcus_down = (std::int64_t{height} + 8 * max_v - 1) / (8 * max_v);
      for (int ci = 0; ci < main.num_components; ++ci) {
        const jpeg_component_info& component = main.comp_info[ci];
        const std::int64_t h = component.h_samp_factor;
        const std::int64_t v = component.v_samp_factor;
        const std::int64_t across = (width * h + 8 * max_h - 1) / (8 * max_h);
        const std::int64_t down = (std::int64_t{height} * v + 8 * max_v - 1) / (8 * max_v);
        // Blocks in whole MCUs less the real blocks. For a 100 x 40 stripe with 2x2 luma sampling,
        // there are 7 x 3 MCUs, so 84 luma blocks against 13 x 5 = 65 real ones: 19 are padding.
        const std::int64_t padding = mcus_across * h * mcus_down * v - across * down;
        counts.dc[component.dc_tbl_no][0] += static_cast<long>(padding);
        counts.ac[component.ac_tbl_no][0] += static_cast<long>(padding);
      }
    }
    std::int64_t bits = 0;
    bool dc_done[NUM_HUFF_TBLS] = {}, ac_done[NUM_HUFF_TBLS] = {};
    for (int ci = 0; ci < main.num_components; ++ci) {
      const int dc = main.comp_info[ci].dc_tbl_no;
      const int ac = main.comp_info[ci].ac_tbl_no;
      // Counts are kept per table slot, so a slot shared by components is added once. A DC symbol
      // is itself its number of extra bits, an AC symbol has it in the low four: 0x23 with a
      // 10-bit code costs 13 bits.
      if (!dc_done[dc]) {
        for (int symbol = 0; symbol < 256; ++symbol)
          bits += std::int64_t{counts.dc[dc][symbol]} * (dc_lengths[dc].length[symbol] + symbol);
        dc_done[dc] = true;
      }
      if (!ac_done[ac]) {
        for (int symbol = 0; symbol < 256; ++symbol)
          bits += std::int64_t{counts.ac[ac][symbol]} * (ac_lengths[ac].length[symbol] + (symbol & 15));
        ac_done[ac] = true;
      }
    }
    // Known before anything is coded, which is what lets the stripes be encoded independently.
    s.bit_offset = offset;
    s.bit_length = bits;
    offset += bits;
  }
}

void EncodeStripe(StripeJob& job, int k) {
  StripeCoder& s = *job.coders[static_cast<std::size_t>(k)];
  if (k == 0 && PassFaultIn(&PassFaults::bad_alloc_in_half, 1)) throw std::bad_alloc();
  const bool fail = k == 0 && PassFaultIn(&PassFaults::library_error_in_half, 1);
  // About what the stripe's share of the last output needed.
  s.stream.Reserve(static_cast<std::int64_t>(s.bit_length / 8 + 1024));
  jvirt_barray_ptr* arrays = const_cast<jvirt_barray_ptr*>(s.stripe->arrays);
  const bool ok = CallGuarded(s.error, [&] {
    jpeg_write_coefficients(&s.cinfo, arrays);
    if (fail) ERREXIT1(&s.cinfo, JERR_OUT_OF_MEMORY, 99);
    // The rows are coded inside this call, which invokes BeforeRow ahead of each iMCU row.
    jpeg_finish_compress(&s.cinfo);
  });
  // The last row coded is still lowered here. Restoring comes before the check of ok so that a
  // failed stripe also leaves the DCs as they were.
  PutBackDcs(s);
  if (!ok) ThrowStripeFailure(s);

  // Unstuff, shift right by the alignment, stuff again.
  const std::vector<std::uint8_t>& file = s.stream.Bytes();
  const std::size_t begin = ScanStart(file);
  const std::size_t end = file.size() - 2;  // the end-of-image marker
  const int align = static_cast<int>(s.bit_offset % 8);
  const std::int64_t total_bits = align + s.bit_length;
  s.byte_count = static_cast<std::size_t>((total_bits + 7) / 8);
  s.interior.clear();
  s.interior.reserve(end - begin + (end - begin) / 64 + 16);
  unsigned carry = 0;  // the low bits of the last byte read, to be shifted in
  std::size_t produced = 0;
  std::size_t unstuffed = 0;
  // Sorts bytes by position into head, interior and tail. Bytes past byte_count are dropped: with
  // align 3 and 20 bits, 4 bytes are produced but 23 bits fill only 3, and the fourth is mere
  // padding.
  auto put = [&](std::uint8_t byte) {
    if (produced == 0) {
      s.head = byte;
    } else if (produced + 1 == s.byte_count) {
      s.tail = byte;
    } else if (produced < s.byte_count) {
      s.interior.push_back(byte);
      if (byte == 0xFF) s.interior.push_back(0);
    }
    ++produced;
  };
  for (std::size_t at = begin; at < end; ++at) {
    const unsigned byte = file[at];
    if (byte == 0xFF) ++at;  // the stuffed zero
    ++unstuffed;
    // With align 3, byte 10110101 gives its top five bits to this output byte and carries 101 into
    // the top of the next. With align 0 the carry stays 0 and bytes pass unchanged.
    put(static_cast<std::uint8_t>((carry << (8 - align)) | (byte >> align)));
    carry = byte & ((1u << align) - 1);
  }
  if (align > 0) put(static_cast<std::uint8_t>(carry << (8 - align)));
  if (unstuffed != static_cast<std::size_t>((s.bit_length + 7) / 8) || produced < s.byte_count)
    throw std::logic_error("stripe length differs from its symbol counts: " + std::to_string(unstuffed) + " bytes for " + std::to_string(s.bit_length) + " bits, stripe " + std::to_string(k));
  // Only the stripe's own bits: the library's padding 1-bits go.
  const int last_bits = static_cast<int>(total_bits - 8 * std::int64_t(s.byte_count - 1));
  // Keeps the top last_bits bits: for 23 bits in 3 bytes, last_bits is 7 and the mask 0xFE. The
  // cleared bits let JoinStripes OR in the next stripe's head.
  const auto keep = static_cast<std::uint8_t>(0xFF00u >> last_bits);
  if (s.byte_count == 1) {
    s.head &= keep;
  } else {
    s.tail &= keep;
  }
}

void JoinStripes(const StripeJob& job, MemoryStream& output) {
  const StripeCoder& first = *job.coders.front();
  const std::vector<std::uint8_t>& header_file = first.stream.Bytes();
  const std::size_t header_size = ScanStart(header_file);
  std::vector<std::uint8_t> header(header_file.begin(),
                                   header_file.begin() + static_cast<std::ptrdiff_t>(header_size));
  // The frame header carries the whole picture's height.
  const JDIMENSION height = job.decoder->cinfo.image_height;
  for (std::size_t at = 2; at + 4 <= header.size();) {
    const int marker = header[at + 1];
    const std::size_t length = std::size_t{header[at + 2]} << 8 | header[at + 3];
    // Matches the frame headers; C4, C8 and CC lie in the same range but are other segments.
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
      // The height follows the marker, the length and the precision byte, high byte first: 1000 is
      // stored as 03 E8.
      header[at + 5] = static_cast<std::uint8_t>(height >> 8);
      header[at + 6] = static_cast<std::uint8_t>(height & 0xFF);
      break;
    }
    at += 2 + length;
  }
  std::size_t total = header.size() + 8;
  for (const auto& s : job.coders) total += s->interior.size() + 4;
  output.Reserve(static_cast<std::int64_t>(total));
  output.Write(header.data(), header.size());

  // Holds boundary bytes until the next bulk write; it must be flushed before an interior is
  // written, or the bytes would change order.
  std::vector<std::uint8_t> edge;
  auto emit = [&](std::uint8_t byte) {
    edge.push_back(byte);
    if (byte == 0xFF) edge.push_back(0);
  };
  auto flush_edge = [&] {
    if (!edge.empty()) output.Write(edge.data(), edge.size());
    edge.clear();
  };
  // The unfinished byte between stripes: its top pending_bits bits are set so far, the others
  // zero. At the start of each stripe pending_bits is below 8.
  unsigned pending = 0;
  int pending_bits = 0;
  for (const auto& coder : job.coders) {
    const StripeCoder& s = *coder;
    // The cap keeps the cast within int. The sum is used only for a one-byte stripe, which has at
    // most 8 bits, so the cap does not alter it.
    const int total_bits = pending_bits + static_cast<int>(std::min<std::int64_t>(s.bit_length, 64));
    if (s.byte_count == 1) {
      // A tiny stripe may not fill the byte: 3 pending bits plus 4 leave 7 waiting for the next
      // stripe, while 3 plus 5 complete it.
      pending |= s.head;
      pending_bits = total_bits;
      if (pending_bits == 8) {
        emit(static_cast<std::uint8_t>(pending));
        pending = 0;
        pending_bits = 0;
      }
      continue;
    }
    emit(static_cast<std::uint8_t>(pending | s.head));
    flush_edge();
    // Already stuffed by EncodeStripe, so it bypasses emit.
    if (!s.interior.empty()) output.Write(s.interior.data(), s.interior.size());
    pending = s.tail;
    pending_bits = static_cast<int>((pending_bits + s.bit_length) - 8 * std::int64_t(s.byte_count - 1));
    if (pending_bits == 8) {
      emit(static_cast<std::uint8_t>(pending));
      pending = 0;
      pending_bits = 0;
    }
  }
  // The scan ends on a whole byte, padded with 1-bits.
  if (pending_bits > 0) emit(static_cast<std::uint8_t>(pending | (0xFFu >> pending_bits)));
  // Pushed directly, since emit would put a zero after the 0xFF and spoil the end-of-image marker.
  edge.push_back(0xFF);
  edge.push_back(0xD9);
  flush_edge();
}

}  // namespace zentrik
