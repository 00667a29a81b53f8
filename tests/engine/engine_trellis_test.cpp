#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <vector>

#include "engine/block_requantizer.h"
#include "engine/trellis.h"
#include "engine/zigzag_order.h"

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

// An error counts as its square over the coefficient's step times the table's mean
// AC step: the same error costs less on a coarse step, but only in proportion to
// the step, not to its square. Without a price on bits the cost is that error alone.
TEST(TrellisQuantize, ErrorWeighsByItsStepAndTheMeanStep) {
  struct Case {
    const char* name;
    int coarse_at;  // natural position given the step 40; every other step 10
    std::array<std::pair<int, int>, 2> values;  // natural position, master value
    double cost;
  };
  // Mean AC step with one step of 40: (62 x 10 + 40) / 63 = 660 / 63.
  constexpr double kMean = 660.0 / 63;
  const Case cases[] = {
      // 5 on a step of 10 rounds to 1 (error 5), 14 to 1 (error 4).
      {"two fine steps", 9, {{{1, 5}, {8, 14}}}, (25 + 16) / (10 * kMean)},
      // 20 on the step of 40 rounds to 1 (error 20): 400 / (40 x mean).
      {"coarse and fine", 1, {{{1, 20}, {8, 5}}}, 400 / (40 * kMean) + 25 / (10 * kMean)},
      // The DC's error is no part of the cost.
      {"DC and coarse", 63, {{{0, 7}, {63, 30}}}, 100 / (40 * kMean)},
  };
  for (const Case& c : cases) {
    Table table = Flat(10);
    table[c.coarse_at] = 40;
    Block master{};
    for (auto [at, v] : c.values) master[at] = static_cast<JCOEF>(v);
    Block rounded = master;
    RequantizeBlock(rounded.data(), table.data());
    const AcCodeLengths codes = StandardAcCodeLengths(0);
    EXPECT_NEAR(BlockRateDistortionCost(master.data(), rounded.data(), table.data(), codes, 0.0),
                c.cost, 1e-12)
        << c.name;
  }
}

// On blocks with a few values the search finds the least cost over every choice
// it may make (each value dropped, rounded or the top of a smaller magnitude
// category), checked against every combination.
TEST(TrellisQuantize, BestOverEveryChoiceOnSparseBlocks) {
  struct Case {
    const char* name;
    Table table;
    AcCodeLengths codes;
    double lambda;
  };
  Table steep = Sloped(2);
  steep[kNaturalOrder[40]] = 200;
  const Case cases[] = {
      {"sloped 3, luma codes", Sloped(3), StandardAcCodeLengths(0), 0.4},
      {"sloped 8, chroma codes, strong", Sloped(8), StandardAcCodeLengths(1), 3.0},
      {"one coarse step, skewed codes", steep, Skewed(), 1.0},
  };
  std::mt19937 random(13);
  std::uniform_int_distribution<int> value(-300, 300);
  std::array<int, 63> positions;
  for (int k = 0; k < 63; ++k) positions[k] = k + 1;
  for (const Case& c : cases) {
    DivisorTable divisors;
    MakeDivisorTable(c.table.data(), divisors);
    for (int n = 0; n < 150; ++n) {
      Block master{};
      master[0] = static_cast<JCOEF>(value(random));
      std::shuffle(positions.begin(), positions.end(), random);
      const int at[3] = {positions[0], positions[1], positions[2]};
      for (int a : at) master[a] = static_cast<JCOEF>(value(random) / (1 + n % 4));
      Block rounded = master;
      RequantizeBlock(rounded.data(), c.table.data());
      std::vector<int> choices[3];
      for (int i = 0; i < 3; ++i) {
        const int r = std::abs(rounded[at[i]]);
        choices[i].push_back(0);
        for (int top = 1; top < r; top = 2 * top + 1) choices[i].push_back(top);
        if (r > 0) choices[i].push_back(r);
      }
      double least = std::numeric_limits<double>::infinity();
      Block trial = rounded;
      for (int a : choices[0])
        for (int b : choices[1])
          for (int d : choices[2]) {
            const int magnitude[3] = {a, b, d};
            for (int i = 0; i < 3; ++i)
              trial[at[i]] = static_cast<JCOEF>(rounded[at[i]] < 0 ? -magnitude[i] : magnitude[i]);
            least = std::min(least, BlockRateDistortionCost(master.data(), trial.data(),
                                                            c.table.data(), c.codes, c.lambda));
          }
      Block chosen;
      TrellisQuantizeBlock(master.data(), divisors, c.codes, c.lambda, chosen.data());
      ASSERT_NEAR(
          BlockRateDistortionCost(master.data(), chosen.data(), c.table.data(), c.codes, c.lambda),
          least, 1e-9 * (1 + least))
          << c.name << " block " << n;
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

// Subsampled chroma gives up values against luma by the table set: with the
// standard tables, whose chroma steps are coarse already, it keeps more than luma
// would on the same blocks; with the tuned tables, whose chroma steps are as fine
// as luma's, it gives up more. Chroma at luma's resolution searches as luma does.
TEST(TrellisQuantize, SubsampledChromaTradeFollowsTheTables) {
  struct Case {
    const char* name;
    bool subsampled;
    QuantTableSet tables;
    int order;  // sign of (values the component drops - values luma drops)
  };
  const Case cases[] = {
      {"subsampled, standard tables", true, QuantTableSet::Standard, -1},
      {"subsampled, tuned tables", true, QuantTableSet::Tuned, 1},
      {"full resolution, standard tables", false, QuantTableSet::Standard, 0},
      {"full resolution, tuned tables", false, QuantTableSet::Tuned, 0},
  };
  const Table table = Sloped(6);
  DivisorTable divisors;
  MakeDivisorTable(table.data(), divisors);
  const AcCodeLengths codes = StandardAcCodeLengths(1);
  for (const Case& c : cases) {
    for (const double pass_strength : {0.5, 1.0, 2.0}) {
      std::mt19937 random(17);
      const double strength = TrellisComponentStrength(pass_strength, c.subsampled, c.tables);
      int luma_dropped = 0;
      int dropped = 0;
      for (int n = 0; n < 200; ++n) {
        const Block master = PhotoBlock(random, 150);
        Block luma, chosen;
        TrellisQuantizeBlock(master.data(), divisors, codes,
                             TrellisLambda(master.data(), pass_strength), luma.data());
        TrellisQuantizeBlock(master.data(), divisors, codes, TrellisLambda(master.data(), strength),
                             chosen.data());
        for (int k = 1; k < 64; ++k) {
          luma_dropped += luma[k] == 0;
          dropped += chosen[k] == 0;
        }
      }
      const int order = (dropped > luma_dropped) - (dropped < luma_dropped);
      EXPECT_EQ(order, c.order) << c.name << " at strength " << pass_strength << ": " << dropped
                                << " dropped, luma " << luma_dropped;
    }
  }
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

// DC lengths with categories missing and the large ones cheap, as counted tables
// of a picture with few DC changes can be.
DcCodeLengths SparseDc() {
  DcCodeLengths codes;
  codes.length[0] = 1;
  codes.length[1] = 3;
  codes.length[4] = 3;
  codes.length[7] = 2;
  return codes;
}

// A row of master DCs: a slow drift with noise at the given amplitude, so
// neighbours often round to values one apart.
std::vector<int> DcRow(std::mt19937& random, int count, double drift, double amplitude) {
  std::normal_distribution<double> noise(0.0, amplitude);
  std::vector<int> row;
  double level = noise(random) * 20;
  for (int i = 0; i < count; ++i) {
    level += drift;
    row.push_back(std::clamp(static_cast<int>(level + noise(random)), -1023 * 8, 1023 * 8));
  }
  return row;
}

std::vector<JCOEF> RoundedDcs(const std::vector<int>& master, int q) {
  std::vector<JCOEF> rounded;
  for (int dc : master) {
    JBLOCK block = {};
    block[0] = static_cast<JCOEF>(dc);
    std::uint16_t table[64];
    std::fill_n(table, 64, static_cast<std::uint16_t>(q));
    RequantizeBlock(block, table);
    rounded.push_back(block[0]);
  }
  return rounded;
}

// The row search finds the least cost over its candidates (checked against every
// combination on short rows), never costs more than rounding, and keeps every DC
// within a step of the rounded one.
TEST(TrellisQuantizeDc, RowSearchIsTheBestWithinAStepOfRounding) {
  struct Case {
    const char* name;
    int q;
    DcCodeLengths codes;
    double drift, amplitude, lambda;
    int previous;
    double weight = 1.0;
  };
  const Case cases[] = {
      {"q 8, luma codes", 8, StandardDcCodeLengths(0), 0.5, 6, 0.3, 0},
      {"q 2, chroma codes, strong", 2, StandardDcCodeLengths(1), 0.2, 2, 4.0, 5},
      {"q 40, luma codes, steep", 40, StandardDcCodeLengths(0), 30, 20, 1.0, -3},
      {"q 16, sparse codes", 16, SparseDc(), 3, 12, 2.0, 1},
      {"q 1, luma codes, weak", 1, StandardDcCodeLengths(0), 0, 4, 0.05, 0},
      {"q 99, chroma codes", 99, StandardDcCodeLengths(1), -40, 60, 8.0, 20},
      {"q 6, luma codes, light error", 6, StandardDcCodeLengths(0), 0.4, 5, 0.3, 2, 0.25},
      {"q 12, sparse codes, heavy error", 12, SparseDc(), 2, 10, 1.0, 0, 3.0},
  };
  std::mt19937 random(5);
  for (const Case& c : cases) {
    for (int n = 0; n < 60; ++n) {
      const int count = n % 2 ? 6 : 1 + n;
      const std::vector<int> master = DcRow(random, count, c.drift, c.amplitude);
      std::vector<double> lambda(master.size());
      for (double& l : lambda) l = c.lambda * (0.5 + std::uniform_real_distribution<>()(random));
      const std::vector<JCOEF> rounded = RoundedDcs(master, c.q);
      std::vector<JCOEF> chosen(master.size());
      TrellisQuantizeDcRow(master.data(), lambda.data(), count, c.q, c.codes, c.previous,
                           chosen.data(), c.weight);
      const auto cost = [&](const std::vector<JCOEF>& dc) {
        return DcRowRateDistortionCost(master.data(), dc.data(), lambda.data(), count, c.q, c.codes,
                                       c.previous, c.weight);
      };
      const double trellis = cost(chosen);
      ASSERT_LE(trellis, cost(rounded) * (1 + 1e-12) + 1e-9) << c.name << " row " << n;
      for (int i = 0; i < count; ++i)
        ASSERT_LE(std::abs(chosen[i] - rounded[i]), 1) << c.name << " row " << n << " at " << i;
      if (count != 6) continue;
      double least = std::numeric_limits<double>::infinity();
      std::vector<JCOEF> trial(6);
      for (int combination = 0; combination < 729; ++combination) {
        for (int i = 0, rest = combination; i < 6; ++i, rest /= 3)
          trial[i] = static_cast<JCOEF>(rounded[i] + rest % 3 - 1);
        least = std::min(least, cost(trial));
      }
      ASSERT_NEAR(trellis, least, 1e-9 * (1 + least)) << c.name << " row " << n;
    }
  }
}

// Without a price on bits the row is rounded (ties aside); with a high one, a
// row of DCs wavering around a half step settles on one value.
TEST(TrellisQuantizeDc, LambdaTradesErrorForBits) {
  const DcCodeLengths codes = StandardDcCodeLengths(0);
  const std::vector<int> master = {76, 84, 74, 86, 77, 83, 73, 87};  // q 10: 8, 8, 7, 9, ...
  const std::vector<double> none(master.size(), 0.0), high(master.size(), 1.0);
  const std::vector<JCOEF> rounded = RoundedDcs(master, 10);
  std::vector<JCOEF> chosen(master.size());
  const int count = static_cast<int>(master.size());
  TrellisQuantizeDcRow(master.data(), none.data(), count, 10, codes, 8, chosen.data());
  EXPECT_EQ(chosen, rounded);
  TrellisQuantizeDcRow(master.data(), high.data(), count, 10, codes, 8, chosen.data());
  EXPECT_EQ(chosen, std::vector<JCOEF>(master.size(), 8));
}

TEST(TrellisQuantizeDc, CodeLengthsOfTheStandardTables) {
  const DcCodeLengths luma = StandardDcCodeLengths(0);
  const DcCodeLengths chroma = StandardDcCodeLengths(1);
  const std::uint8_t luma_lengths[12] = {2, 3, 3, 3, 3, 3, 4, 5, 6, 7, 8, 9};
  const std::uint8_t chroma_lengths[12] = {2, 2, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  for (int category = 0; category < 12; ++category) {
    EXPECT_EQ(luma.length[category], luma_lengths[category]) << category;
    EXPECT_EQ(chroma.length[category], chroma_lengths[category]) << category;
  }
}

}  // namespace
}  // namespace zentrik
