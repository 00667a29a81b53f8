#include "engine/huffman_statistics.h"

#include <jerror.h>

#include <array>
#include <bit>
#include <cstring>

#include "engine/zigzag_order.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zentrik {
namespace {

// Baseline limits for 8-bit samples: AC magnitudes below 2^10, DC differences below 2^11.
constexpr int kMaxAcBits = 10;
constexpr int kMaxDcBits = 11;

#if defined(__SSE2__)
// kZigzagBits[b][v]: the zigzag-order bits of the coefficients whose natural-order
// positions are the set bits of v in byte b of a natural-order mask.
using ZigzagBitTable = std::array<std::array<std::uint64_t, 256>, 8>;
constexpr ZigzagBitTable MakeZigzagBits() {
  std::array<int, 64> zigzag_of{};
  for (int k = 0; k < 64; ++k) zigzag_of[kNaturalOrder[k]] = k;
  ZigzagBitTable table{};
  for (int b = 0; b < 8; ++b) {
    for (int v = 0; v < 256; ++v) {
      std::uint64_t bits = 0;
      for (int i = 0; i < 8; ++i) {
        if (v & (1 << i)) bits |= std::uint64_t{1} << zigzag_of[b * 8 + i];
      }
      table[b][v] = bits;
    }
  }
  return table;
}
constexpr ZigzagBitTable kZigzagBits = MakeZigzagBits();

// Bit k set when the k-th coefficient in zigzag order is nonzero.
inline std::uint64_t NonzeroMask(const JCOEF* block) {
  const __m128i zero = _mm_setzero_si128();
  std::uint64_t zigzag = 0;
#pragma GCC unroll 4
  for (int pair = 0; pair < 4; ++pair) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + pair * 16));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + pair * 16 + 8));
    // Saturating packing keeps every nonzero value nonzero.
    const unsigned natural =
        ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_packs_epi16(a, b), zero)));
    zigzag |=
        kZigzagBits[2 * pair][natural & 0xFF] | kZigzagBits[2 * pair + 1][(natural >> 8) & 0xFF];
  }
  return zigzag;
}
#else
inline std::uint64_t NonzeroMask(const JCOEF* block) {
  std::uint64_t zigzag = 0;
  for (int k = 0; k < 64; ++k) zigzag |= std::uint64_t{block[kNaturalOrder[k]] != 0} << k;
  return zigzag;
}
#endif

inline int MagnitudeBits(int value) {
  return std::bit_width(static_cast<unsigned>(value < 0 ? -value : value));
}

// The size of every nonzero AC value, indexed by its bits as unsigned. The 16 bits
// of 32768 fold into 15 so that the symbol stays inside the run's row of the table
// (both sizes are out of range and refused before any table is built). The values
// the sweep meets are small, so the few lines of the table they use stay cached.
// The table is filled on first use rather than by the compiler: 65,536 entries are
// more than some compilers' constant evaluation allows.
using AcSizeTable = std::array<std::uint8_t, 65536>;
AcSizeTable MakeAcSizes() {
  AcSizeTable table{};
  for (int bits = 1; bits < 65536; ++bits) {
    const int value = bits < 32768 ? bits : bits - 65536;
    unsigned magnitude = static_cast<unsigned>(value < 0 ? -value : value);
    magnitude -= magnitude >> 15;
    table[static_cast<std::size_t>(bits)] = static_cast<std::uint8_t>(std::bit_width(magnitude));
  }
  return table;
}
const AcSizeTable& AcSizes() {
  static const AcSizeTable table = MakeAcSizes();  // thread-safe once
  return table;
}

bool HasOutOfRangeSymbol(const HuffmanStatistics& statistics, int dc_table, int ac_table) {
  for (int bits = kMaxDcBits + 1; bits <= 16; ++bits) {
    if (statistics.dc[dc_table][bits] != 0) return true;
  }
  for (int run = 0; run < 16; ++run) {
    for (int size = kMaxAcBits + 1; size < 16; ++size) {
      if (statistics.ac[ac_table][(run << 4) + size] != 0) return true;
    }
  }
  return false;
}

}  // namespace

HuffmanStatistics& HuffmanStatistics::operator+=(const HuffmanStatistics& other) {
  for (int t = 0; t < NUM_HUFF_TBLS; ++t) {
    for (int s = 0; s < 257; ++s) {
      dc[t][s] += other.dc[t][s];
      ac[t][s] += other.ac[t][s];
    }
  }
  return *this;
}

void CountBlock(HuffmanStatistics& statistics, const JCOEF* block, int dc_table, int ac_table,
                int& last_dc) {
  const int dc = block[0];
  statistics.dc[dc_table][MagnitudeBits(dc - last_dc)]++;
  last_dc = dc;

  long* ac = statistics.ac[ac_table];
  const AcSizeTable& sizes = AcSizes();
  std::uint64_t nonzero = NonzeroMask(block) & ~std::uint64_t{1};
  unsigned next = 1;  // zigzag position after the last coded coefficient
  while (nonzero != 0) {
    const auto k = static_cast<unsigned>(std::countr_zero(nonzero));
    nonzero &= nonzero - 1;
    unsigned run = k - next;
    next = k + 1;
    if (run > 15) [[unlikely]] {
      ac[0xF0] += run >> 4;
      run &= 15;
    }
    ac[(run << 4) + sizes[static_cast<std::uint16_t>(block[kNaturalOrder[k]])]]++;
  }
  if (next != 64) ac[0x00]++;
}

void CorrectPartStart(HuffmanStatistics& statistics, int dc_table, int first_dc,
                      int previous_last_dc) {
  statistics.dc[dc_table][MagnitudeBits(first_dc)]--;
  statistics.dc[dc_table][MagnitudeBits(first_dc - previous_last_dc)]++;
}

ScanBlockShape ScanBlockShapeOf(const jpeg_compress_struct& cinfo, int ci) {
  if (cinfo.num_components == 1) return {1, 1};
  return {cinfo.comp_info[ci].h_samp_factor, cinfo.comp_info[ci].v_samp_factor};
}

bool BuildOptimalTable(const long (&frequencies)[257], OptimalHuffmanTable& table) {
  // The procedure of the standard's Annex K.2, step for step as the library runs it,
  // so that equal frequencies resolve to the same tree and the same tables.
  constexpr int kMaxCodeLength = 32;
  long freq[257];
  std::memcpy(freq, frequencies, sizeof(freq));
  std::uint8_t bits[kMaxCodeLength + 1] = {};
  int codesize[257] = {};
  int others[257];
  for (int& o : others) o = -1;

  // The reserved pseudo-symbol ends up last among the longest codes, so no real
  // symbol gets the all-ones code.
  // Without a single real symbol the length limit below would run off the table.
  bool any = false;
  for (int i = 0; i < 256; ++i) {
    if (freq[i] < 0) freq[i] = 0;
    any = any || freq[i] != 0;
  }
  if (!any) return false;
  freq[256] = 1;

  for (;;) {
    // Smallest nonzero frequency; on ties the larger symbol.
    int c1 = -1;
    long v = 1000000000L;
    for (int i = 0; i <= 256; ++i) {
      if (freq[i] && freq[i] <= v) {
        v = freq[i];
        c1 = i;
      }
    }
    // Next smallest, likewise.
    int c2 = -1;
    v = 1000000000L;
    for (int i = 0; i <= 256; ++i) {
      if (freq[i] && freq[i] <= v && i != c1) {
        v = freq[i];
        c2 = i;
      }
    }
    if (c2 < 0) break;

    freq[c1] += freq[c2];
    freq[c2] = 0;
    codesize[c1]++;
    while (others[c1] >= 0) {
      c1 = others[c1];
      codesize[c1]++;
    }
    others[c1] = c2;
    codesize[c2]++;
    while (others[c2] >= 0) {
      c2 = others[c2];
      codesize[c2]++;
    }
  }

  for (int i = 0; i <= 256; ++i) {
    if (codesize[i]) {
      if (codesize[i] > kMaxCodeLength) return false;
      bits[codesize[i]]++;
    }
  }

  // Limit the lengths to 16: take two symbols off the longest length, give one the
  // pair's prefix and turn a code of the next shorter used length into a prefix.
  int i = kMaxCodeLength;
  for (; i > 16; --i) {
    while (bits[i] > 0) {
      int j = i - 2;
      while (bits[j] == 0) --j;
      bits[i] -= 2;
      bits[i - 1]++;
      bits[j + 1] += 2;
      bits[j]--;
    }
  }
  // The reserved code point leaves the longest length still in use.
  while (bits[i] == 0) --i;
  bits[i]--;

  std::memcpy(table.bits, bits, sizeof(table.bits));
  // Symbols in order of their unlimited code length, then of value.
  int p = 0;
  for (int length = 1; length <= kMaxCodeLength; ++length) {
    for (int symbol = 0; symbol <= 255; ++symbol) {
      if (codesize[symbol] == length) table.huffval[p++] = static_cast<std::uint8_t>(symbol);
    }
  }
  table.symbol_count = p;
  return true;
}

void InstallOptimalTables(j_compress_ptr cinfo, const HuffmanStatistics& statistics) {
  if (cinfo->num_components < 1 || cinfo->num_components > MAX_COMPS_IN_SCAN ||
      cinfo->scan_info != nullptr || cinfo->arith_code || cinfo->restart_interval != 0 ||
      cinfo->restart_in_rows != 0 || cinfo->data_precision != 8) {
    ERREXIT(cinfo, JERR_NOTIMPL);
  }
  for (int ci = 0; ci < cinfo->num_components; ++ci) {
    const jpeg_component_info& component = cinfo->comp_info[ci];
    if (component.dc_tbl_no < 0 || component.dc_tbl_no >= NUM_HUFF_TBLS ||
        component.ac_tbl_no < 0 || component.ac_tbl_no >= NUM_HUFF_TBLS ||
        component.h_samp_factor < 1 || component.v_samp_factor < 1) {
      ERREXIT(cinfo, JERR_NOTIMPL);
    }
  }

  HuffmanStatistics counts = statistics;
  if (cinfo->num_components > 1) {
    // An interleaved scan codes whole MCUs; the blocks past a component's edge are
    // copies of their left neighbour's DC with no AC: a zero DC difference and an
    // end of block each.
    int max_h = 1;
    int max_v = 1;
    for (int ci = 0; ci < cinfo->num_components; ++ci) {
      max_h = std::max(max_h, cinfo->comp_info[ci].h_samp_factor);
      max_v = std::max(max_v, cinfo->comp_info[ci].v_samp_factor);
    }
    const std::int64_t width = cinfo->image_width;
    const std::int64_t height = cinfo->image_height;
    const std::int64_t mcus_across = (width + 8 * max_h - 1) / (8 * max_h);
    const std::int64_t mcus_down = (height + 8 * max_v - 1) / (8 * max_v);
    for (int ci = 0; ci < cinfo->num_components; ++ci) {
      const jpeg_component_info& component = cinfo->comp_info[ci];
      const std::int64_t h = component.h_samp_factor;
      const std::int64_t v = component.v_samp_factor;
      const std::int64_t blocks_across = (width * h + 8 * max_h - 1) / (8 * max_h);
      const std::int64_t blocks_down = (height * v + 8 * max_v - 1) / (8 * max_v);
      const std::int64_t padding = mcus_across * h * mcus_down * v - blocks_across * blocks_down;
      counts.dc[component.dc_tbl_no][0] += static_cast<long>(padding);
      counts.ac[component.ac_tbl_no][0] += static_cast<long>(padding);
    }
  }

  bool dc_done[NUM_HUFF_TBLS] = {};
  bool ac_done[NUM_HUFF_TBLS] = {};
  for (int ci = 0; ci < cinfo->num_components; ++ci) {
    const jpeg_component_info& component = cinfo->comp_info[ci];
    if (HasOutOfRangeSymbol(counts, component.dc_tbl_no, component.ac_tbl_no)) {
      ERREXIT(cinfo, JERR_BAD_DCT_COEF);
    }
  }
  const auto install = [cinfo](JHUFF_TBL*& slot, const long(&frequencies)[257], int number) {
    OptimalHuffmanTable table;
    if (!BuildOptimalTable(frequencies, table)) {
      // Blocks were coded but none counted for this table, or the counts are too
      // skewed for 32-bit codes.
      bool counted = false;
      for (int i = 0; i < 256; ++i) counted = counted || frequencies[i] > 0;
      if (!counted) ERREXIT1(cinfo, JERR_NO_HUFF_TABLE, number);
      ERREXIT(cinfo, JERR_HUFF_CLEN_OVERFLOW);
    }
    if (slot == nullptr) slot = jpeg_alloc_huff_table(reinterpret_cast<j_common_ptr>(cinfo));
    std::memcpy(slot->bits, table.bits, sizeof(slot->bits));
    std::memset(slot->huffval, 0, sizeof(slot->huffval));
    std::memcpy(slot->huffval, table.huffval, static_cast<std::size_t>(table.symbol_count));
    slot->sent_table = FALSE;
  };
  for (int ci = 0; ci < cinfo->num_components; ++ci) {
    const jpeg_component_info& component = cinfo->comp_info[ci];
    if (!dc_done[component.dc_tbl_no]) {
      install(cinfo->dc_huff_tbl_ptrs[component.dc_tbl_no], counts.dc[component.dc_tbl_no],
              component.dc_tbl_no);
      dc_done[component.dc_tbl_no] = true;
    }
    if (!ac_done[component.ac_tbl_no]) {
      install(cinfo->ac_huff_tbl_ptrs[component.ac_tbl_no], counts.ac[component.ac_tbl_no],
              0x10 + component.ac_tbl_no);
      ac_done[component.ac_tbl_no] = true;
    }
  }
  cinfo->optimize_coding = FALSE;
}

}  // namespace zentrik
