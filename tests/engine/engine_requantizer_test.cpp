#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "engine/block_requantizer.h"
#include "engine/picture_state.h"

namespace zentrik {
namespace {

TEST(RequantizeBlock, RoundsHalvesAwayFromZeroSymmetrically) {
  struct Case {
    int v, q, expected;
  };
  const Case cases[] = {{4, 10, 0},     {5, 10, 1},       {14, 10, 1},   {15, 10, 2},  {-4, 10, 0},
                        {-5, 10, -1},   {-15, 10, -2},    {0, 7, 0},     {7, 1, 7},    {-7, 1, -7},
                        {1023, 255, 4}, {-1024, 255, -4}, {127, 255, 0}, {128, 255, 1}};
  for (const Case& c : cases) {
    JBLOCK block{};
    std::array<std::uint16_t, 64> table;
    table.fill(1);
    block[0] = static_cast<JCOEF>(c.v);  // the DC is divided like the others
    block[9] = static_cast<JCOEF>(c.v);
    table[0] = table[9] = static_cast<std::uint16_t>(c.q);
    RequantizeBlock(block, table.data());
    EXPECT_EQ(block[0], c.expected) << c.v << "/" << c.q;
    EXPECT_EQ(block[9], c.expected) << c.v << "/" << c.q;
  }
}

// The pass divides through reciprocals; it must agree with plain division for
// every coefficient and every divisor a table can hold.
TEST(RequantizeBlock, FastPathMatchesDivisionEverywhere) {
  const int divisors[] = {1,   2,   3,   7,   10,  99,   100,   127,
                          128, 200, 254, 255, 256, 1000, 32767, 65535};
  for (int q : divisors) {
    std::array<std::uint16_t, 64> table;
    table.fill(static_cast<std::uint16_t>(q));
    DivisorTable fast_table;
    MakeDivisorTable(table.data(), fast_table);
    for (int start = -32768; start < 32768; start += 64) {
      JBLOCK plain, fast;
      for (int k = 0; k < 64; ++k) plain[k] = fast[k] = static_cast<JCOEF>(start + k);
      RequantizeBlock(plain, table.data());
      RequantizeBlockFast(fast, fast_table);
      for (int k = 0; k < 64; ++k) ASSERT_EQ(plain[k], fast[k]) << (start + k) << "/" << q;
    }
  }
}

// The pass's fused step (vector path where the range allows, scalar beyond it) must
// give RequantizeBlock's quotients and their products with the divisors for every
// divisor of a baseline table and every value, including the ones past the vector
// range and divisors past 255 in the same table, on every path the processor has.
TEST(RequantizeBlock, PassStepMatchesDivisionForEveryValueAndDivisor) {
  std::vector<RequantizePath> paths;
  for (RequantizePath path : {RequantizePath::Plain, RequantizePath::Sse2, RequantizePath::Avx2})
    if (RequantizePathAvailable(path)) paths.push_back(path);
  std::vector<std::array<std::uint16_t, 64>> tables;
  for (int q = 1; q <= 256; ++q) {
    std::array<std::uint16_t, 64> table;
    table.fill(static_cast<std::uint16_t>(q));
    tables.push_back(table);
  }
  std::array<std::uint16_t, 64> mixed;
  for (int k = 0; k < 64; ++k) mixed[k] = static_cast<std::uint16_t>(1 + (k * 37) % 255);
  tables.push_back(mixed);
  mixed[63] = 1000;
  tables.push_back(mixed);
  for (const auto& table : tables) {
    DivisorTable divisors;
    MakeDivisorTable(table.data(), divisors);
    for (int start = -32768; start <= 32767 - 63; start += 61) {
      const bool near_zero = start >= -4200 && start <= 4200;
      for (int extreme : {0, -32768, 32767, -32767, 32766}) {
        if (extreme != 0 && !near_zero) continue;
        JBLOCK master, expected, quantized, dequantized;
        for (int k = 0; k < 64; ++k) master[k] = static_cast<JCOEF>(start + k);
        if (extreme != 0) master[(start + 32768) % 64] = static_cast<JCOEF>(extreme);
        std::copy(std::begin(master), std::end(master), std::begin(expected));
        RequantizeBlock(expected, table.data());
        for (RequantizePath path : paths) {
          RequantizeBlockInto(master, quantized, dequantized, divisors, path);
          for (int k = 0; k < 64; ++k) {
            ASSERT_EQ(quantized[k], expected[k])
                << master[k] << "/" << table[k] << " path " << static_cast<int>(path);
            ASSERT_EQ(dequantized[k], static_cast<JCOEF>(expected[k] * table[k]))
                << master[k] << "/" << table[k] << " path " << static_cast<int>(path);
          }
        }
      }
    }
  }
}

// The vector step against the plain one: every 16-bit value in every position of
// a block (the DC included, which neither may change), at the levels the grids hold
// and past them.
TEST(ApplyLevelThreshold, VectorPathMatchesThePlainOneForEveryValue) {
  if (!RequantizePathAvailable(RequantizePath::Sse2)) GTEST_SKIP() << "no vector path";
  for (int level : {0, 1, 2, 3, 4, 9, 255}) {
    for (int start = -32768; start <= 32767; ++start) {
      JBLOCK plain, vector;
      for (int k = 0; k < 64; ++k) plain[k] = static_cast<JCOEF>(start + k);
      std::copy(std::begin(plain), std::end(plain), std::begin(vector));
      ApplyLevelThreshold(plain, level, RequantizePath::Plain);
      ApplyLevelThreshold(vector, level, RequantizePath::Sse2);
      ASSERT_TRUE(std::equal(std::begin(plain), std::end(plain), std::begin(vector)))
          << "level " << level << " block from " << start;
    }
  }
}

TEST(ApplyLevelThreshold, ChangesPerLevel) {
  // Input magnitude -> result, per level; every magnitude not listed stays.
  struct Case {
    int level;
    std::vector<std::pair<int, int>> changes;
  };
  const Case cases[] = {
      {0, {}},
      {1, {{1, 0}}},
      {2, {{1, 0}, {2, 0}, {4, 3}, {8, 7}, {9, 7}, {16, 15}, {17, 15}, {18, 15}}},
      {3, {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {8, 7}, {9, 7}, {16, 15}, {17, 15}, {18, 15}}},
  };
  for (const Case& c : cases) {
    for (int sign : {1, -1}) {
      for (int magnitude = 0; magnitude <= 40; ++magnitude) {
        int expected = magnitude;
        for (auto [from, to] : c.changes)
          if (from == magnitude) expected = to;
        JBLOCK block{};
        block[0] = static_cast<JCOEF>(sign * magnitude);
        block[63] = static_cast<JCOEF>(sign * magnitude);
        ApplyLevelThreshold(block, c.level);
        EXPECT_EQ(block[0], sign * magnitude) << "the DC never changes";
        EXPECT_EQ(block[63], sign * expected)
            << "level " << c.level << " value " << sign * magnitude;
      }
    }
  }
}

TEST(BlockLevel, FollowsTheModeAndTheBlockArea) {
  PictureState state;
  state.PictureWidth = 37;  // Y area 5 x 3 blocks; chroma area 3 x 2 in Standard mode
  state.PictureHeight = 23;
  const int s8 = 37 / 8 + 1, s16 = 37 / 16 + 1;
  state.Levels.BlockLevelGrid.assign((23 / 8 + 1) * s8, 0);
  state.Levels.ChromaLevelGrid.assign((23 / 16 + 1) * s16, 0);
  state.Levels.BlockLevelGrid[1 * s8 + 4] = 3;
  state.Levels.BlockLevelGrid[2 * s8 + 0] = 1;
  state.Levels.BlockLevelGrid[0 * s8 + 5] = 2;  // the grid's extra column lies outside the area
  state.Levels.ChromaLevelGrid[1 * s16 + 2] = 2;
  struct Case {
    ColorModeValue mode;
    int component, bx, by, expected;
  };
  const Case cases[] = {
      {ColorModeValue::Grayscale, 0, 4, 1, 3},  {ColorModeValue::Grayscale, 0, 0, 2, 1},
      {ColorModeValue::Grayscale, 0, 5, 0, 0},  {ColorModeValue::Grayscale, 0, 0, 3, 0},
      {ColorModeValue::ExtraColor, 0, 4, 1, 2}, {ColorModeValue::ExtraColor, 1, 4, 1, 3},
      {ColorModeValue::ExtraColor, 2, 4, 1, 3}, {ColorModeValue::ExtraColor, 0, 0, 2, 0},
      {ColorModeValue::ExtraColor, 2, 0, 2, 1}, {ColorModeValue::Standard, 0, 4, 1, 3},
      {ColorModeValue::Standard, 1, 2, 1, 2},   {ColorModeValue::Standard, 2, 2, 1, 2},
      {ColorModeValue::Standard, 1, 4, 1, 0},   {ColorModeValue::Standard, 1, 3, 0, 0},
      {ColorModeValue::Standard, 0, 5, 0, 0},
  };
  for (const Case& c : cases) {
    state.ColorMode = c.mode;
    EXPECT_EQ(BlockLevel(state, c.component, c.bx, c.by), c.expected)
        << "mode " << int(c.mode) << " component " << c.component << " (" << c.bx << "," << c.by
        << ")";
  }
}

}  // namespace
}  // namespace zentrik
