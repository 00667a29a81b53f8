// Optimal Huffman tables built from counted symbols must give exactly the file the
// library writes with optimize_coding on. Coefficients come from the library itself:
// generated pictures encoded at quality 100 (all-one tables), read back, edited where
// a case needs extreme or empty blocks, requantized at the qualities under test and
// written both ways.
#include "engine/huffman_statistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "base/mix_hash.h"
#include "engine/headless.h"
#include "engine/jpeg_reporting.h"
#include "engine/memory_jpeg.h"
#include "engine/picture_state.h"

namespace zentrik {
namespace {

enum class Layout { Grayscale, Full, Subsampled };

const char* LayoutName(Layout layout) {
  switch (layout) {
    case Layout::Grayscale:
      return "grayscale";
    case Layout::Full:
      return "4:4:4";
    case Layout::Subsampled:
      return "4:2:0";
  }
  return "";
}

std::uint32_t Hash(std::uint32_t x) { return MixHash(x); }

// Smooth shading, a few hard edges and sensor-like noise.
std::uint8_t PhotoSample(int x, int y, int channel) {
  double v = 128 + 70 * std::sin(x * 0.045 + channel) * std::cos(y * 0.031 - channel * 0.5) +
             30 * std::sin((x + 2 * y) * 0.21);
  if ((x / 23 + y / 17) % 5 == 0) v = 255 - v;
  v += static_cast<int>(Hash(x * 7919 + y * 104729 + channel) % 21) - 10;
  return static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
}

struct Environment {
  Environment() { state.views = &shell; }
  HeadlessShell shell;
  PictureState state;
};

// The quality-100 encoding of a generated picture.
std::vector<std::uint8_t> EncodeMaster(PictureState& state, Layout layout, int width, int height) {
  const int channels = layout == Layout::Grayscale ? 1 : 3;
  std::vector<JSAMPLE> pixels(static_cast<std::size_t>(width) * height * channels);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < channels; ++c) {
        pixels[(static_cast<std::size_t>(y) * width + x) * channels + c] = PhotoSample(x, y, c);
      }
    }
  }
  MemoryCompressor out(state);
  jpeg_compress_struct& c = out.cinfo;
  const bool ok = CallGuarded(out.errors, [&] {
    jpeg_mem_dest(&c, &out.buffer, &out.size);
    c.image_width = width;
    c.image_height = height;
    c.input_components = channels;
    c.in_color_space = channels == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 100, TRUE);
    if (layout == Layout::Full) c.comp_info[0].h_samp_factor = c.comp_info[0].v_samp_factor = 1;
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
      JSAMPROW row = &pixels[static_cast<std::size_t>(c.next_scanline) * width * channels];
      jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
  });
  EXPECT_TRUE(ok) << LastJpegMessage(out.errors);
  return out.Bytes();
}

// A block in natural order, reached by component, block row and block column.
using BlockEdit = std::function<void(int component, int row, int column, JCOEF* block)>;

// The master's coefficients, kept pristine, and the decoder whose arrays carry the
// requantized blocks to both writers.
class CoefficientSet {
 public:
  CoefficientSet(PictureState& state, const std::vector<std::uint8_t>& master,
                 const BlockEdit& edit)
      : master_(master), reader_(state) {
    jpeg_decompress_struct& d = reader_.dinfo;
    const bool ok = CallGuarded(reader_.errors, [&] {
      jpeg_mem_src(&d, master_.data(), master_.size());
      jpeg_read_header(&d, TRUE);
      arrays_ = jpeg_read_coefficients(&d);
    });
    EXPECT_TRUE(ok) << LastJpegMessage(reader_.errors);
    if (!ok) return;
    pristine_.resize(d.num_components);
    ForEachBlock([&](int ci, int row, int column, JCOEF* block) {
      if (edit) edit(ci, row, column, block);
      pristine_[ci].insert(pristine_[ci].end(), block, block + DCTSIZE2);
    });
    ready_ = true;
  }

  bool ready() const { return ready_; }
  jpeg_decompress_struct& dinfo() { return reader_.dinfo; }
  jvirt_barray_ptr* arrays() { return arrays_; }

  // Visits every block in row order per component.
  template <typename Visit>
  void ForEachBlock(Visit&& visit) {
    jpeg_decompress_struct& d = reader_.dinfo;
    for (int ci = 0; ci < d.num_components; ++ci) {
      const jpeg_component_info& comp = d.comp_info[ci];
      for (JDIMENSION row = 0; row < comp.height_in_blocks; ++row) {
        JBLOCKARRAY rows = (*d.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&d),
                                                        arrays_[ci], row, 1, TRUE);
        for (JDIMENSION column = 0; column < comp.width_in_blocks; ++column) {
          visit(ci, static_cast<int>(row), static_cast<int>(column), rows[0][column]);
        }
      }
    }
  }

  // Rounding division of the pristine blocks by the tables of the compressor.
  void Requantize(const jpeg_compress_struct& c) {
    std::vector<std::size_t> next(pristine_.size(), 0);
    ForEachBlock([&](int ci, int, int, JCOEF* block) {
      const UINT16* q = c.quant_tbl_ptrs[c.comp_info[ci].quant_tbl_no]->quantval;
      const JCOEF* source = &pristine_[ci][next[ci]];
      next[ci] += DCTSIZE2;
      for (int i = 0; i < DCTSIZE2; ++i) {
        const int v = source[i];
        const int d = q[i];
        block[i] = static_cast<JCOEF>(v >= 0 ? (v + d / 2) / d : -((-v + d / 2) / d));
      }
    });
  }

  // Counts the current blocks in scan order, band by band, as a pass would. With
  // split_band set, the bands from there on are counted as a second part.
  HuffmanStatistics Count(const jpeg_compress_struct& c, int split_band = -1) {
    jpeg_decompress_struct& d = reader_.dinfo;
    HuffmanStatistics parts[2];
    int last_dc[2][MAX_COMPONENTS] = {};
    int first_dc[MAX_COMPONENTS] = {};
    for (int ci = 0; ci < d.num_components; ++ci) {
      const jpeg_component_info& comp = d.comp_info[ci];
      const ScanBlockShape shape = ScanBlockShapeOf(c, ci);
      const int dc_table = c.comp_info[ci].dc_tbl_no;
      const int ac_table = c.comp_info[ci].ac_tbl_no;
      for (int band = 0; band * shape.mcu_height < static_cast<int>(comp.height_in_blocks);
           ++band) {
        const int start = band * shape.mcu_height;
        const int rows = std::min<int>(shape.mcu_height, comp.height_in_blocks - start);
        JBLOCKARRAY blocks = (*d.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&d),
                                                          arrays_[ci], start, rows, FALSE);
        const int part = split_band >= 0 && band >= split_band ? 1 : 0;
        if (part == 1 && band == split_band) first_dc[ci] = blocks[0][0][0];
        ForEachBandBlockInScanOrder(
            rows, comp.width_in_blocks, shape.mcu_width, [&](int row, int column) {
              CountBlock(parts[part], blocks[row][column], dc_table, ac_table, last_dc[part][ci]);
            });
      }
    }
    if (split_band >= 0) {
      for (int ci = 0; ci < d.num_components; ++ci) {
        CorrectPartStart(parts[1], c.comp_info[ci].dc_tbl_no, first_dc[ci], last_dc[0][ci]);
      }
      parts[0] += parts[1];
    }
    return parts[0];
  }

 private:
  std::vector<std::uint8_t> master_;
  Decompressor reader_;
  jvirt_barray_ptr* arrays_ = nullptr;
  std::vector<std::vector<JCOEF>> pristine_;
  bool ready_ = false;
};

// Where two files part, for a readable failure instead of two byte dumps.
std::string FirstDifference(const std::vector<std::uint8_t>& a,
                            const std::vector<std::uint8_t>& b) {
  std::size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size()) +
         ", first difference at byte " + std::to_string(i);
}

struct WriteResult {
  bool ok = false;
  std::string message;
  std::vector<std::uint8_t> bytes;
};

// Writes the current blocks at the given quality, by the library's optimiser or with
// counted tables.
WriteResult Write(PictureState& state, CoefficientSet& set, int quality, bool counted,
                  bool requantize, int split_band = -1) {
  MemoryCompressor out(state);
  jpeg_compress_struct& c = out.cinfo;
  HuffmanStatistics statistics;
  WriteResult result;
  result.ok = CallGuarded(out.errors, [&] {
    jpeg_mem_dest(&c, &out.buffer, &out.size);
    jpeg_copy_critical_parameters(&set.dinfo(), &c);
    jpeg_set_quality(&c, quality, TRUE);
  });
  if (result.ok) {
    if (requantize) set.Requantize(c);
    if (counted) statistics = set.Count(c, split_band);
    result.ok = CallGuarded(out.errors, [&] {
      if (counted) {
        InstallOptimalTables(&c, statistics);
      } else {
        c.optimize_coding = TRUE;
      }
      jpeg_write_coefficients(&c, set.arrays());
      jpeg_finish_compress(&c);
    });
  }
  result.message = LastJpegMessage(out.errors);
  if (result.ok) result.bytes = out.Bytes();
  return result;
}

// Edits that put the coding's corners into the master: the largest magnitudes and DC
// steps of the baseline range, runs of exactly 15, 16 and 62 zeros, all-zero blocks.
void ExtremeBlock(int, int row, int column, JCOEF* block) {
  const int kind = (row * 7 + column) % 7;
  std::fill(block + 1, block + DCTSIZE2, JCOEF{0});
  block[0] = (row + column) % 2 ? 1023 : -1023;
  switch (kind) {
    case 0:
      for (int i = 1; i < DCTSIZE2; ++i) block[i] = i % 2 ? 1023 : -1023;
      break;
    case 1:
      block[63] = -1023;  // the last coefficient after 62 zeros
      break;
    case 2:
      block[4] = 700;  // zigzag 16: a run of 15
      break;
    case 3:
      block[11] = -3;  // zigzag 17: a run of 16
      break;
    case 4:
      block[1] = 1;
      block[63] = 1;
      block[33] = -512;
      break;
    case 5:
      block[0] = 0;
      break;
    default:
      break;  // DC only
  }
}

// Mostly empty blocks with a flat DC, now and then a few coefficients.
void SparseBlock(int, int row, int column, JCOEF* block) {
  const std::uint32_t h = Hash(row * 4099 + column);
  std::fill(block, block + DCTSIZE2, JCOEF{0});
  block[0] = h % 9 == 0 ? static_cast<JCOEF>(h % 200) - 100 : 40;
  if (h % 13 == 0) {
    block[1] = static_cast<JCOEF>(h % 61) - 30;
    block[8 * (h % 8) + (h >> 8) % 8] = static_cast<JCOEF>((h >> 12) % 9) - 4;
  }
}

// Random blocks: every run length and every size of the baseline range, densities
// from nearly empty to nearly full, so that rare symbols and many ties occur.
void RandomBlock(int component, int row, int column, JCOEF* block) {
  std::uint32_t h = Hash(component * 7919 + row * 104729 + column * 1299709);
  const std::uint32_t density = h % 5;  // 1/64 .. 60/64 of the AC values set
  const std::uint32_t threshold[] = {1, 4, 16, 40, 60};
  for (int k = 0; k < DCTSIZE2; ++k) {
    h = Hash(h + k);
    const int size = 1 + static_cast<int>((h >> 8) % 10);
    const int magnitude = (1 << (size - 1)) + static_cast<int>((h >> 16) % (1u << (size - 1)));
    const bool set = k == 0 || (h & 63) < threshold[density];
    block[k] = set ? static_cast<JCOEF>((h >> 28) & 1 ? -magnitude : magnitude) : JCOEF{0};
  }
  block[0] = static_cast<JCOEF>(static_cast<int>(h % 2047) - 1023);
}

std::vector<int> AllQualities() {
  std::vector<int> q;
  for (int i = 1; i <= 100; ++i) q.push_back(i);
  return q;
}

struct Case {
  const char* name;
  Layout layout;
  int width, height;
  void (*edit)(int, int, int, JCOEF*);
  std::vector<int> qualities;
};

TEST(HuffmanStatistics, CountedTablesWriteTheLibrarysOptimisedFile) {
  const std::vector<int> few = {1, 2, 5, 10, 25, 50, 75, 90, 95, 99, 100};
  std::vector<Case> cases;
  for (Layout layout : {Layout::Grayscale, Layout::Full, Layout::Subsampled}) {
    cases.push_back({"photo", layout, 1, 1, nullptr, AllQualities()});
    cases.push_back({"photo", layout, 17, 17, nullptr, AllQualities()});
    cases.push_back({"photo", layout, 37, 23, nullptr, AllQualities()});
    cases.push_back({"photo", layout, 640, 480, nullptr, AllQualities()});
    cases.push_back({"photo", layout, 33, 150, nullptr, few});
    cases.push_back({"extreme", layout, 1, 1, ExtremeBlock, few});
    cases.push_back({"extreme", layout, 37, 23, ExtremeBlock, few});
    cases.push_back({"extreme", layout, 120, 72, ExtremeBlock, few});
    cases.push_back({"sparse", layout, 17, 17, SparseBlock, few});
    cases.push_back({"sparse", layout, 400, 304, SparseBlock, few});
    cases.push_back({"random", layout, 37, 23, RandomBlock, few});
    cases.push_back({"random", layout, 256, 200, RandomBlock, few});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + LayoutName(c.layout) + " " + std::to_string(c.width) +
                 "x" + std::to_string(c.height));
    Environment env;
    const std::vector<std::uint8_t> master = EncodeMaster(env.state, c.layout, c.width, c.height);
    CoefficientSet set(env.state, master, c.edit ? BlockEdit(c.edit) : BlockEdit());
    ASSERT_TRUE(set.ready());
    for (int quality : c.qualities) {
      SCOPED_TRACE("quality " + std::to_string(quality));
      const WriteResult library = Write(env.state, set, quality, false, true);
      const WriteResult counted = Write(env.state, set, quality, true, false);
      ASSERT_TRUE(library.ok) << library.message;
      ASSERT_TRUE(counted.ok) << counted.message;
      ASSERT_TRUE(counted.bytes == library.bytes) << FirstDifference(counted.bytes, library.bytes);
    }
  }
}

// Every 16-bit AC value, alone in a block at the start and at the end of the
// zigzag order, gives one symbol of its run and size (32768's 16 bits folded into
// 15) and an end of block only where the block goes on after it.
TEST(HuffmanStatistics, EveryAcValueCountsItsSize) {
  for (int value = -32768; value <= 32767; ++value) {
    if (value == 0) continue;
    const int magnitude = value < 0 ? -value : value;
    int size = 0;
    while ((magnitude >> size) != 0) ++size;
    if (size > 15) size = 15;
    for (int position : {1, 63}) {  // zigzag 1 and 63 are natural 1 and 63
      JBLOCK block{};
      block[position] = static_cast<JCOEF>(value);
      HuffmanStatistics statistics;
      int last_dc = 0;
      CountBlock(statistics, block, 0, 1, last_dc);
      const int run = position - 1;
      const int symbol = (run > 15 ? (run & 15) : run) << 4 | size;
      ASSERT_EQ(statistics.ac[1][symbol], 1) << "value " << value << " at " << position;
      ASSERT_EQ(statistics.ac[1][0x00], position == 63 ? 0 : 1) << "value " << value;
      ASSERT_EQ(statistics.ac[1][0xF0], run >> 4) << "value " << value;
    }
  }
}

TEST(HuffmanStatistics, PartsCountedApartSumToTheWhole) {
  struct Split {
    Layout layout;
    int width, height, band;
  } splits[] = {{Layout::Grayscale, 37, 23, 1},
                {Layout::Full, 64, 64, 4},
                {Layout::Subsampled, 37, 23, 1},
                {Layout::Subsampled, 100, 90, 3}};
  for (const Split& s : splits) {
    SCOPED_TRACE(std::string(LayoutName(s.layout)) + " " + std::to_string(s.width) + "x" +
                 std::to_string(s.height));
    Environment env;
    CoefficientSet set(env.state, EncodeMaster(env.state, s.layout, s.width, s.height), {});
    ASSERT_TRUE(set.ready());
    const WriteResult library = Write(env.state, set, 60, false, true);
    const WriteResult parts = Write(env.state, set, 60, true, false, s.band);
    ASSERT_TRUE(parts.ok) << parts.message;
    EXPECT_TRUE(parts.bytes == library.bytes) << FirstDifference(parts.bytes, library.bytes);
  }
}

// Symbol frequencies that grow like the Fibonacci numbers make the unlimited tree
// deeper than 16, so the length limit has to rearrange it as the library does.
TEST(HuffmanStatistics, DeepTreesAreLimitedAsTheLibraryLimitsThem) {
  Environment env;
  constexpr int kSide = 1072;  // 134 x 134 blocks, more than the 17710 needed
  CoefficientSet set(env.state, EncodeMaster(env.state, Layout::Grayscale, kSide, kSide),
                     [](int, int row, int column, JCOEF* block) {
                       std::fill(block, block + DCTSIZE2, JCOEF{0});
                       // Block n gets symbol class k where F(1)+...+F(k-1) <= n.
                       int n = row * (kSide / 8) + column;
                       int a = 1, b = 1, k = 0;
                       while (k < 20 && n >= a) {
                         n -= a;
                         const int next = a + b;
                         a = b;
                         b = next;
                         ++k;
                       }
                       if (k < 20)
                         block[(k % 8) * 8 + k / 8 + 1] = static_cast<JCOEF>(1 << (k % 9));
                     });
  ASSERT_TRUE(set.ready());
  const WriteResult library = Write(env.state, set, 100, false, false);
  const WriteResult counted = Write(env.state, set, 100, true, false);
  ASSERT_TRUE(library.ok) << library.message;
  ASSERT_TRUE(counted.ok) << counted.message;
  EXPECT_TRUE(counted.bytes == library.bytes) << FirstDifference(counted.bytes, library.bytes);

  long frequencies[257] = {};
  long a = 1, b = 1;
  for (int s = 0; s < 24; ++s) {
    frequencies[s * 3] = a;
    const long next = a + b;
    a = b;
    b = next;
  }
  OptimalHuffmanTable table;
  ASSERT_TRUE(BuildOptimalTable(frequencies, table));
  int codes = 0;
  double kraft = 0;
  for (int length = 1; length <= 16; ++length) {
    codes += table.bits[length];
    kraft += table.bits[length] * std::ldexp(1.0, -length);
  }
  EXPECT_EQ(codes, 24);
  EXPECT_EQ(table.symbol_count, 24);
  EXPECT_LT(kraft, 1.0);  // the all-ones code of the longest length stays free
}

// Out of the baseline range the library's optimiser refuses the coefficients; the
// counted tables refuse them the same way instead of writing a broken file.
TEST(HuffmanStatistics, OutOfRangeCoefficientsFailAsInTheLibrary) {
  struct Bad {
    const char* name;
    void (*edit)(int, int, int, JCOEF*);
  } bads[] = {
      {"AC of 1024", [](int, int, int, JCOEF* b) { b[9] = 1024; }},
      {"AC of -32768", [](int, int, int, JCOEF* b) { b[63] = -32768; }},
      {"DC step of 2048", [](int, int, int column, JCOEF* b) { b[0] = column % 2 ? 1024 : -1024; }},
  };
  for (const Bad& bad : bads) {
    SCOPED_TRACE(bad.name);
    Environment env;
    CoefficientSet set(env.state, EncodeMaster(env.state, Layout::Full, 40, 16), bad.edit);
    ASSERT_TRUE(set.ready());
    const WriteResult library = Write(env.state, set, 100, false, false);
    const WriteResult counted = Write(env.state, set, 100, true, false);
    EXPECT_FALSE(library.ok);
    EXPECT_FALSE(counted.ok);
    EXPECT_EQ(counted.message, library.message);
  }
}

// A table with no symbol counted means the caller skipped the blocks: refused with
// a library error, never a table built from nothing.
TEST(HuffmanStatistics, UncountedTablesAreRefused) {
  long none[257] = {};
  OptimalHuffmanTable table;
  EXPECT_FALSE(BuildOptimalTable(none, table));

  Environment env;
  CoefficientSet set(env.state, EncodeMaster(env.state, Layout::Grayscale, 16, 8), {});
  ASSERT_TRUE(set.ready());
  MemoryCompressor out(env.state);
  HuffmanStatistics empty;
  const bool ok = CallGuarded(out.errors, [&] {
    jpeg_mem_dest(&out.cinfo, &out.buffer, &out.size);
    jpeg_copy_critical_parameters(&set.dinfo(), &out.cinfo);
    InstallOptimalTables(&out.cinfo, empty);
  });
  EXPECT_FALSE(ok);
  EXPECT_NE(LastJpegMessage(out.errors).find("Huffman table"), std::string::npos)
      << LastJpegMessage(out.errors);
}

}  // namespace
}  // namespace zentrik
