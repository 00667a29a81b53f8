// Rate-distortion requantization: instead of rounding each coefficient on its own,
// chooses the block's quantized values that minimise
//
//   cost = distortion + lambda x bits
//
// where distortion is the sum over the AC coefficients of (v - q x n)^2 / (q x m),
// m the mean AC step of the table (so coarser steps tolerate more error, though
// less than in proportion to their square), and bits is what the block's AC
// symbols take with the given Huffman code lengths (code length plus magnitude
// bits, sixteen-zero runs, end of block). The search is a trellis over the zigzag
// positions: each coefficient is either dropped into a run of zeros or kept at its
// rounded value or at the largest value of a smaller magnitude category, and every
// run-length symbol between two kept coefficients is costed exactly. Plain rounding
// is one path of that trellis, so the chosen block never costs more than the
// rounded one. The block search rounds the DC; a second, row-wide search
// (TrellisQuantizeDcRow) then picks the DCs of a row of blocks.
//
// lambda grows with the block's AC energy, as textured blocks hide their error:
// lambda = strength x (kEnergyFloor + mean AC square) / kEnergyScale. Subsampled
// chroma searches with a strength of its own (TrellisComponentStrength).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// jpeglib.h needs size_t and FILE declared first.
// clang-format off
#include <jpeglib.h>
// clang-format on

#include "engine/quality_tables.h"

namespace zentrik {

struct DivisorTable;

// How a search weighs errors and bits beyond its strength. The factor on each
// coefficient's squared error in steps is (step / mean AC step)^step_weight_exponent,
// and lambda = strength x kEnergyFloor / kEnergyScale x
// ((energy_floor x kEnergyFloor + mean AC square) / kEnergyFloor)^energy_power.
// The defaults are the reference search (lambda as below).
struct TrellisShape {
  double step_weight_exponent = 1.0;
  double energy_floor = 1.0;
  double energy_power = 1.0;
};

// The shape a search with that table set uses: the reference one, or for the
// perceptual tables one tuned with them.
TrellisShape TrellisShapeFor(QuantTableSet tables);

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

// The factor on the squared error in steps of coefficient k (natural order) of the
// table in the block search's distortion: its step over the mean AC step.
double TrellisStepWeight(const std::uint16_t* table, int k, const TrellisShape& shape = {});

// The block's lambda at the strength (1 gives the reference trade-off).
double TrellisLambda(const JCOEF* master, double strength, const TrellisShape& shape = {});

// The strength a component searches with: the pass's strength, or for a chroma
// component sampled more coarsely than luma another one. With the standard tables
// that chroma's is smaller, as its every value's error reaches several pixels; with
// the tuned tables (chroma steps as fine as luma's) it is larger, so that their
// files are small at equal luma detail as well as at equal colour error.
// The perceptual tables' chroma has a factor of its own.
double TrellisComponentStrength(double strength, bool subsampled,
                                QuantTableSet tables = QuantTableSet::Standard);

// The cost above of quantized (natural order) against master with table's divisors.
// Infinite when a symbol the block needs has no code.
double BlockRateDistortionCost(const JCOEF* master, const JCOEF* quantized,
                               const std::uint16_t* table, const AcCodeLengths& codes,
                               double lambda, const TrellisShape& shape = {});

// Quantizes master (natural order, the quality-100 coefficients) into quantized by
// the search; quantized[0] is the rounded DC.
void TrellisQuantizeBlock(const JCOEF* master, const DivisorTable& table,
                          const AcCodeLengths& codes, double lambda, JCOEF* quantized,
                          const TrellisShape& shape = {});

// Code length in bits of every DC symbol (the magnitude category 0..11 of the
// difference to the previous block's DC); 0 means the category has no code.
struct DcCodeLengths {
  std::uint8_t length[16] = {};
};

// The lengths of the standard DC tables (slot 0 luminance, slot 1 chrominance).
DcCodeLengths StandardDcCodeLengths(int slot);
// The lengths of a DC table in the library's form.
DcCodeLengths DcCodeLengthsOf(const std::uint8_t* bits, const std::uint8_t* huffval);

// The DCs of a row of count blocks in the order their differences are coded,
// master_dc[i] the quality-100 DC of block i, lambda[i] its lambda and previous the
// DC before the first block. Cost:
//
//   sum over the blocks of weight x ((master_dc - q x dc) / q)^2 + lambda x bits
//
// with weight the DC step's weight in the block search (TrellisStepWeight), so that
// the DC's error counts as the AC errors do, and bits the DC difference symbol (code length plus
// magnitude bits; a category without a code is costed as the longest code, 16 bits, as the file's
// own tables are counted afterwards and will hold it).
double DcRowRateDistortionCost(const int* master_dc, const JCOEF* dc, const double* lambda,
                               int count, int q, const DcCodeLengths& codes, int previous,
                               double weight = 1.0);

// Chooses dc[0..count-1] that minimise that cost, each the rounded value or one
// step either side, by a dynamic programme over the row. Rounding every DC is one
// of its paths, so the row never costs more than the rounded one.
void TrellisQuantizeDcRow(const int* master_dc, const double* lambda, int count, int q,
                          const DcCodeLengths& codes, int previous, JCOEF* dc, double weight = 1.0);

// The strength a pass at the quality (1..100) searches with: the reference
// trade-off at every quality.
// For the perceptual tables the strength follows the quality (see trellis.cpp).
double TrellisStrengthForQuality(int quality, QuantTableSet tables = QuantTableSet::Standard);

// What a pass searches with: the AC and DC code lengths of every Huffman table slot
// and the strength of its lambda.
struct TrellisCodes {
  AcCodeLengths ac[NUM_HUFF_TBLS];
  DcCodeLengths dc[NUM_HUFF_TBLS];
  double strength = 1.0;
  QuantTableSet tables = QuantTableSet::Standard;  // what the pass quantizes with
  TrellisShape shape;
};

}  // namespace zentrik
