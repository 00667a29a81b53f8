// Rate-distortion requantization: instead of rounding each coefficient on its own,
// chooses the block's quantized values that minimise
//
//   cost = distortion + lambda x bits
//
// where distortion is the sum over the AC coefficients of ((v - q x n) / q)^2 (the
// error in units of the coefficient's own step, so coarser steps tolerate more),
// and bits is what the block's AC symbols take with the given Huffman code lengths
// (code length plus magnitude bits, sixteen-zero runs, end of block). The search is
// a trellis over the zigzag positions: each coefficient is either dropped into a
// run of zeros or kept at its rounded value or at the largest value of a smaller
// magnitude category, and every run-length symbol between two kept coefficients is
// costed exactly. Plain rounding is one path of that trellis, so the chosen block
// never costs more than the rounded one. The DC is rounded as before.
//
// lambda grows with the block's AC energy, as textured blocks hide their error:
// lambda = strength x (kEnergyFloor + mean AC square) / kEnergyScale.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// jpeglib.h needs size_t and FILE declared first.
// clang-format off
#include <jpeglib.h>
// clang-format on

namespace zentrik {

struct DivisorTable;

// Code length in bits of every AC symbol (run << 4 | size) of one Huffman table;
// 0 means the symbol has no code and is never chosen.
struct AcCodeLengths {
  std::uint8_t length[256] = {};
};

// The lengths of the standard AC tables (slot 0 luminance, slot 1 chrominance):
// what a pass without counted statistics searches with.
AcCodeLengths StandardAcCodeLengths(int slot);
// The lengths of a table in the library's form (bits[1..16] codes of each length,
// huffval the symbols in code order).
AcCodeLengths AcCodeLengthsOf(const std::uint8_t* bits, const std::uint8_t* huffval);

// The block's lambda at the strength (1 gives the reference trade-off).
double TrellisLambda(const JCOEF* master, double strength);

// The cost above of quantized (natural order) against master with table's divisors.
// Infinite when a symbol the block needs has no code.
double BlockRateDistortionCost(const JCOEF* master, const JCOEF* quantized,
                               const std::uint16_t* table, const AcCodeLengths& codes,
                               double lambda);

// Quantizes master (natural order, the quality-100 coefficients) into quantized by
// the search; quantized[0] is the rounded DC.
void TrellisQuantizeBlock(const JCOEF* master, const DivisorTable& table,
                          const AcCodeLengths& codes, double lambda, JCOEF* quantized);

// What a pass searches with: the AC code lengths of every Huffman table slot and
// the strength of its lambda.
struct TrellisCodes {
  AcCodeLengths ac[NUM_HUFF_TBLS];
  double strength = 1.0;
};

}  // namespace zentrik
