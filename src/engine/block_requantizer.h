// BlockRequantizer: turns a master block (quality-100 coefficients) into a block of
// the file being built: rounding division by the block's quality table, then the
// region threshold of the block's level. The master's blocks are never modified;
// callers hand in a copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// jpeglib.h needs size_t and FILE declared first.
// clang-format off
#include <jpeglib.h>
// clang-format on

namespace zentrik {

struct PictureState;

// Rounds each of the 64 values to the nearest multiple of its divisor (halves away
// from zero, symmetric for negative values) and keeps the quotient.
void RequantizeBlock(JCOEF* block, const std::uint16_t* table);

// The same division through reciprocals, bit-identical to RequantizeBlock for
// every 16-bit coefficient and divisor; what the pass uses per block.
struct DivisorTable {
  std::uint16_t q[DCTSIZE2];
  std::uint32_t half[DCTSIZE2];
  std::uint32_t reciprocal[DCTSIZE2];  // ceil(2^32 / q), 0 for q = 1
  std::uint32_t unit[DCTSIZE2];        // all ones for q = 1, else 0
  // The vector path's 16-bit view of the same divisors: q / 2 and
  // min(65535, 2^16 / q); taken when every divisor is at most 255.
  alignas(16) std::uint16_t half16[DCTSIZE2];
  alignas(16) std::uint16_t inverse16[DCTSIZE2];
  bool vector_divisors = false;
};
void MakeDivisorTable(const std::uint16_t* table, DivisorTable& out);
void RequantizeBlockFast(JCOEF* block, const DivisorTable& table);

// The pass's step per block: master divided by the table into quantized (exactly
// RequantizeBlock) and quantized x divisor into dequantized, in one go. Tables of
// divisors up to 255 (every baseline quality table) take a vector path, others the
// scalar one.
void RequantizeBlockInto(const JCOEF* master, JCOEF* quantized, JCOEF* dequantized,
                         const DivisorTable& table);

// The ways RequantizeBlockInto can run; it takes the best the processor has. All
// give the same values.
enum class RequantizePath { Plain, Sse2, Avx2 };
bool RequantizePathAvailable(RequantizePath path);
// RequantizeBlockInto on the given path (one the processor has).
void RequantizeBlockInto(const JCOEF* master, JCOEF* quantized, JCOEF* dequantized,
                         const DivisorTable& table, RequantizePath path);

// Level 0 leaves the block alone; levels 1..3 drop or shrink small AC values.
void ApplyLevelThreshold(JCOEF* block, int level);
// The same on the given path (the vector paths share one SSE2 step).
void ApplyLevelThreshold(JCOEF* block, int level, RequantizePath path);

// quantized x divisor, what the IDCT multiplies back, wrapped to 16 bits.
void DequantizeBlock(const JCOEF* quantized, JCOEF* dequantized, const DivisorTable& table);

// The effective level of block (bx, by) of component 0 (Y), 1 (Cb) or 2 (Cr), in that
// component's own block grid. Blocks outside the component's block area give 0.
int BlockLevel(const PictureState& state, int component, int bx, int by);

}  // namespace zentrik
