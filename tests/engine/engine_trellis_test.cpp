#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <random>

#include "engine/block_requantizer.h"
#include "engine/trellis.h"

namespace zentrik {
namespace {

using Table = std::array<std::uint16_t, 64>;
using Block = std::array<JCOEF, 64>;

Table Flat(int q) {
  Table t;
  t.fill(static_cast<std::uint16_t>(q));
  return t;
}

// Steps growing with frequency, as quality tables do.
Table Sloped(int base) {
  Table t;
  for (int k = 0; k < 64; ++k) t[k] = static_cast<std::uint16_t>(base + 3 * (k / 8 + k % 8));
  return t;
}

// A master block whose AC values fall off with frequency like a photograph's,
// at the given amplitude.
Block PhotoBlock(std::mt19937& random, int amplitude) {
  Block block{};
  std::normal_distribution<double> noise(0.0, 1.0);
  block[0] = static_cast<JCOEF>(amplitude * 4 * noise(random));
  for (int k = 1; k < 64; ++k) {
    const double falloff = 1.0 / (1 + (k / 8) + (k % 8));
    int v = static_cast<int>(amplitude * falloff * noise(random));
    block[k] = static_cast<JCOEF>(std::clamp(v, -1020, 1020));
  }
  return block;
}

// Lengths that make long runs and large magnitudes cheap: a table unlike the
// standard ones, as counted tables can be.
AcCodeLengths Skewed() {
  AcCodeLengths codes;
  for (int s = 0; s < 256; ++s) {
    const int run = s >> 4, size = s & 15;
    if (size > 10 || (size == 0 && run != 0 && run != 15)) continue;
    codes.length[s] = static_cast<std::uint8_t>(16 - run / 2 - (size > 0 ? size / 2 : 0));
  }
  codes.length[0x00] = 2;
  return codes;
}

TEST(TrellisQuantize, NeverCostsMoreThanRoundingAtTheSameLambda) {
  struct Case {
    const char* name;
    Table table;
    AcCodeLengths codes;
    int amplitude;
    double strength;
  };
  const Case cases[] = {
      {"flat 2, luma codes", Flat(2), StandardAcCodeLengths(0), 60, 1.0},
      {"flat 16, luma codes", Flat(16), StandardAcCodeLengths(0), 200, 1.0},
      {"sloped 4, chroma codes", Sloped(4), StandardAcCodeLengths(1), 120, 1.0},
      {"sloped 30, luma codes, strong", Sloped(30), StandardAcCodeLengths(0), 400, 8.0},
      {"sloped 1, skewed codes", Sloped(1), Skewed(), 80, 1.0},
      {"flat 1, luma codes, weak", Flat(1), StandardAcCodeLengths(0), 900, 0.1},
      {"flat 90, skewed codes", Flat(90), Skewed(), 1000, 2.0},
  };
  std::mt19937 random(7);
  for (const Case& c : cases) {
    DivisorTable divisors;
    MakeDivisorTable(c.table.data(), divisors);
    for (int n = 0; n < 300; ++n) {
      const Block master = PhotoBlock(random, c.amplitude);
      Block rounded = master;
      RequantizeBlock(rounded.data(), c.table.data());
      Block chosen;
      const double lambda = TrellisLambda(master.data(), c.strength);
      TrellisQuantizeBlock(master.data(), divisors, c.codes, lambda, chosen.data());
      const double plain =
          BlockRateDistortionCost(master.data(), rounded.data(), c.table.data(), c.codes, lambda);
      const double trellis =
          BlockRateDistortionCost(master.data(), chosen.data(), c.table.data(), c.codes, lambda);
      ASSERT_LE(trellis, plain * (1 + 1e-12) + 1e-9) << c.name << " block " << n;
      EXPECT_EQ(chosen[0], rounded[0]) << c.name << ": the DC is rounded";
      for (int k = 1; k < 64; ++k) {
        // Each value keeps its sign and never grows past the rounded one.
        const int r = rounded[k], v = chosen[k];
        ASSERT_TRUE(v == 0 || (v > 0) == (r > 0)) << c.name << " block " << n << " at " << k;
        ASSERT_LE(std::abs(v), std::abs(r)) << c.name << " block " << n << " at " << k;
      }
    }
  }
}

// Without a price on bits, rounding is the best choice; with a high one, the
// search drops values rounding keeps.
TEST(TrellisQuantize, LambdaTradesErrorForBits) {
  std::mt19937 random(11);
  const Table table = Sloped(6);
  DivisorTable divisors;
  MakeDivisorTable(table.data(), divisors);
  const AcCodeLengths codes = StandardAcCodeLengths(0);
  int dropped = 0;
  for (int n = 0; n < 200; ++n) {
    const Block master = PhotoBlock(random, 150);
    Block rounded = master;
    RequantizeBlock(rounded.data(), table.data());
    Block chosen;
    TrellisQuantizeBlock(master.data(), divisors, codes, 0.0, chosen.data());
    // Ties aside (a half step either way), the same values.
    EXPECT_NEAR(BlockRateDistortionCost(master.data(), chosen.data(), table.data(), codes, 0.0),
                BlockRateDistortionCost(master.data(), rounded.data(), table.data(), codes, 0.0),
                1e-9)
        << "block " << n;
    TrellisQuantizeBlock(master.data(), divisors, codes, 50.0, chosen.data());
    for (int k = 1; k < 64; ++k) dropped += rounded[k] != 0 && chosen[k] == 0;
  }
  EXPECT_GT(dropped, 0);
}

// A symbol without a code is never chosen.
TEST(TrellisQuantize, AvoidsSymbolsWithoutCode) {
  AcCodeLengths codes = StandardAcCodeLengths(0);
  for (int run = 0; run < 16; ++run) codes.length[(run << 4) | 2] = 0;  // no size-2 symbol
  const Table table = Flat(4);
  DivisorTable divisors;
  MakeDivisorTable(table.data(), divisors);
  std::mt19937 random(3);
  for (int n = 0; n < 200; ++n) {
    const Block master = PhotoBlock(random, 60);
    Block chosen;
    TrellisQuantizeBlock(master.data(), divisors, codes, TrellisLambda(master.data(), 1.0),
                         chosen.data());
    for (int k = 1; k < 64; ++k) {
      const int magnitude = std::abs(chosen[k]);
      ASSERT_FALSE(magnitude == 2 || magnitude == 3) << "block " << n << " at " << k;
    }
  }
}

TEST(TrellisQuantize, CodeLengthsOfTheStandardTables) {
  const AcCodeLengths luma = StandardAcCodeLengths(0);
  const AcCodeLengths chroma = StandardAcCodeLengths(1);
  // Annex K: EOB is 1010 (4 bits) and ZRL 11 bits in the luminance table; 00 and 10 bits in chroma.
  EXPECT_EQ(luma.length[0x00], 4);
  EXPECT_EQ(luma.length[0x01], 2);
  EXPECT_EQ(luma.length[0xF0], 11);
  EXPECT_EQ(chroma.length[0x00], 2);
  EXPECT_EQ(chroma.length[0xF0], 10);
  int luma_codes = 0;
  for (std::uint8_t length : luma.length) luma_codes += length != 0;
  EXPECT_EQ(luma_codes, 162);
}

}  // namespace
}  // namespace zentrik
