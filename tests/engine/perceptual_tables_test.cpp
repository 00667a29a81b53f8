// The perceptual table family: baseline steps at every quality, finer as the
// quality rises (all ones at 100), and the table set Optimise for Size takes
// unless another is asked for.
#include <gtest/gtest.h>

#include <optional>

#include "engine/picture_state.h"
#include "engine/quality_tables.h"

namespace zentrik {
namespace {

TEST(PerceptualTables, BaselineStepsFinerAsTheQualityRises) {
  const PerceptualTableFamily family = DefaultPerceptualTables();
  for (const int slot : {0, 1}) {
    QuantTable previous = PerceptualQuantTable(family, 1, slot);
    for (int quality = 1; quality <= 100; ++quality) {
      SCOPED_TRACE("slot " + std::to_string(slot) + " q" + std::to_string(quality));
      const QuantTable table = PerceptualQuantTable(family, quality, slot);
      for (int k = 0; k < DCTSIZE2; ++k) {
        EXPECT_GE(table[k], 1);
        EXPECT_LE(table[k], 255);
        EXPECT_LE(table[k], previous[k]) << "coefficient " << k;
      }
      previous = table;
    }
    for (int k = 0; k < DCTSIZE2; ++k) EXPECT_EQ(previous[k], 1) << "quality 100, slot " << slot;
  }
}

// At a middle quality the steps grow from the lowest frequencies to the highest,
// on each axis and along the diagonal.
TEST(PerceptualTables, StepsGrowWithTheFrequency) {
  const PerceptualTableFamily family = DefaultPerceptualTables();
  for (const int slot : {0, 1}) {
    const QuantTable table = PerceptualQuantTable(family, 50, slot);
    for (int i = 1; i < DCTSIZE; ++i) {
      EXPECT_GE(table[i], table[i - 1]) << "slot " << slot << " row 0, column " << i;
      EXPECT_GE(table[i * DCTSIZE], table[(i - 1) * DCTSIZE]) << "slot " << slot << " column 0";
      EXPECT_GE(table[i * DCTSIZE + i], table[(i - 1) * DCTSIZE + i - 1]) << "slot " << slot;
    }
    EXPECT_LT(table[1], table[DCTSIZE2 - 1]);
  }
}

TEST(PerceptualTables, OptimiseForSizeTakesThemUnlessAnotherSetIsAsked) {
  struct Case {
    bool optimize;
    std::optional<QuantTableSet> asked;
    QuantTableSet expected;
  };
  const Case cases[] = {
      {false, std::nullopt, QuantTableSet::Standard},
      {true, std::nullopt, QuantTableSet::Perceptual},
      {true, QuantTableSet::Standard, QuantTableSet::Standard},
      {true, QuantTableSet::Tuned, QuantTableSet::Tuned},
      {false, QuantTableSet::Tuned, QuantTableSet::Tuned},
      {false, QuantTableSet::Perceptual, QuantTableSet::Perceptual},
  };
  for (const Case& c : cases) {
    PictureState state;
    state.OptimizeSize = c.optimize;
    state.Tables = c.asked;
    EXPECT_EQ(PassTableSet(state), c.expected);
  }
}

}  // namespace
}  // namespace zentrik
