// Optimal Huffman tables without the library's extra entropy sweep.
//
// With optimize_coding on, the library codes every scan twice: once to count the
// Huffman symbols, once to write them with the tables built from those counts. The
// compression pass already visits every block while requantizing, so it counts the
// same symbols there, builds the same tables the library would build and installs
// them; the file is then written in one sweep with optimize_coding off. The bytes
// are identical to the library's optimised output.
//
// Contract:
// - The output is one sequential baseline scan holding all components (what
//   jpeg_copy_critical_parameters and the defaults give: no scan script, no restart
//   markers, Huffman coding, 8-bit samples). InstallOptimalTables refuses anything else.
// - Count every real block of the coefficient arrays handed to
//   jpeg_write_coefficients once, with the values that go into the file, and per
//   component in the order the scan codes them. A component with one block per MCU
//   (every component of a grayscale or 4:4:4 picture, the chroma of 4:2:0) is coded
//   in plain row order. In an interleaved scan a component with h x v blocks per MCU
//   (the luminance of 4:2:0) is coded band by band (v block rows), MCU by MCU inside
//   the band, row by row inside the MCU: ForEachBandBlockInScanOrder gives that order.
//   The order of components relative to each other does not matter.
// - Each component carries its own last DC, 0 at the start of the scan. The padding
//   blocks the library adds at the right and bottom edges of interleaved scans are
//   not counted by the caller: InstallOptimalTables adds them from the geometry.
// - Parts of the picture (whole MCU rows) may be counted separately, each into its
//   own HuffmanStatistics with last DCs starting at 0, then summed with +=. For every
//   part but the first, CorrectPartStart fixes the DC symbol of each component's first
//   block, which was counted against 0 instead of the previous part's last DC.
// - Library errors (a coefficient out of the baseline range, exactly as the library
//   reports it for optimize_coding; a table with nothing counted; a request outside
//   the contract) leave through the compression object's error manager, so
//   InstallOptimalTables runs in a guarded body.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

namespace zentrik {

// Symbol counts per table slot, as the library's optimizer keeps them: index = the
// Huffman symbol (DC: magnitude category; AC: run << 4 | size, 0x00 end of block,
// 0xF0 sixteen zeros); entry 256 is the reserved code point and stays 0 here.
struct HuffmanStatistics {
  long dc[NUM_HUFF_TBLS][257] = {};
  long ac[NUM_HUFF_TBLS][257] = {};

  HuffmanStatistics& operator+=(const HuffmanStatistics& other);
};

// Counts the symbols of one quantized block (natural order, as stored in the
// coefficient arrays) into the component's tables and advances its last DC.
void CountBlock(HuffmanStatistics& statistics, const JCOEF* block, int dc_table, int ac_table,
                int& last_dc);

// For a part counted from last DC 0 that continues the scan after a part ending at
// previous_last_dc: moves the component's first block's DC symbol to its true category.
void CorrectPartStart(HuffmanStatistics& statistics, int dc_table, int first_dc,
                      int previous_last_dc);

// Blocks per MCU of component ci in the scan: h x v when the scan is interleaved,
// 1 x 1 when the component is coded alone.
struct ScanBlockShape {
  int mcu_width;
  int mcu_height;
};
ScanBlockShape ScanBlockShapeOf(const jpeg_compress_struct& cinfo, int ci);

// Calls visit(row_in_band, column) for the blocks of a band of band_rows block rows
// (mcu_height rows, fewer at the bottom edge) in the order the scan codes them.
template <typename Visit>
void ForEachBandBlockInScanOrder(int band_rows, int width_in_blocks, int mcu_width, Visit&& visit) {
  if (mcu_width == 1 && band_rows == 1) {
    for (int column = 0; column < width_in_blocks; ++column) visit(0, column);
    return;
  }
  for (int first = 0; first < width_in_blocks; first += mcu_width) {
    const int end = std::min(first + mcu_width, width_in_blocks);
    for (int row = 0; row < band_rows; ++row) {
      for (int column = first; column < end; ++column) visit(row, column);
    }
  }
}

// One table as the standard's procedure builds it from symbol frequencies: code
// lengths limited to 16 bits, one code point reserved, ties broken as the library
// breaks them. bits[0] is unused (0), as in JHUFF_TBL.
struct OptimalHuffmanTable {
  std::uint8_t bits[17] = {};
  std::uint8_t huffval[256] = {};
  int symbol_count = 0;
};
// False when no symbol was counted (a scan always codes some), or when the
// unlimited tree would need codes longer than 32 bits (the library refuses such
// counts too). Negative counts are treated as none.
bool BuildOptimalTable(const long (&frequencies)[257], OptimalHuffmanTable& table);

// Builds the tables of every slot the components use from the counts (adding the
// scan's padding blocks), stores them in cinfo's table slots to be written, and
// turns optimize_coding off. Call after jpeg_copy_critical_parameters (or the
// colour set-up) and before jpeg_write_coefficients.
void InstallOptimalTables(j_compress_ptr cinfo, const HuffmanStatistics& statistics);

}  // namespace zentrik
