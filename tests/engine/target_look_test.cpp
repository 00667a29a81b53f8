// The look targets (SSIMULACRA2, Butteraugli) on real passes, targets landing
// between whole qualities with Optimise for Size, the tables in between, a
// search that is stopped, and a search on a copy of the picture.
#include <gtest/gtest.h>

#include <atomic>
#include <utility>
#include <vector>

#include "engine/fractional_tables.h"
#include "engine/perceptual_metrics.h"
#include "engine/quality_search.h"
#include "engine/quality_tables.h"
#include "engine/save_output.h"
#include "engine_test_support.h"

namespace zentrik {
namespace {

// Smooth gradients with a little fine texture: a photograph's look, whose
// SSIMULACRA2 rises steadily with the quality.
std::uint32_t SmoothPixel(int x, int y) {
  const int n = static_cast<int>(((x * 37u + y * 91u) * 2654435761u) >> 28) & 7;
  const int r = 70 + x / 2 + n;
  const int g = 90 + y + n;
  const int b = 110 + (x + y) / 4 + n;
  return static_cast<std::uint32_t>(r << 16 | g << 8 | b);
}

void OpenSmooth(test::EngineFixture& f, int width, int height, ColorModeValue mode) {
  f.Load(width, height, 24, SmoothPixel);
  f.SetMode(mode);
  NewPicture(f.state, f.Settings());
}

bool MeetsAt(PictureState& state, const LookTarget& target, int quality, double fraction = 0) {
  state.QualityFraction = fraction;
  Recompress(state, quality);
  return MeetsLook(MeasurePassPerceptual(state), target);
}

std::int64_t SizeAt(PictureState& state, int quality, double fraction = 0) {
  state.QualityFraction = fraction;
  Recompress(state, quality);
  return SavedOutputSize(state, false);
}

// The step just below (quality, fraction) in eighths.
std::pair<int, double> StepBelow(int quality, double fraction) {
  if (fraction > 0) return {quality, fraction - 0.125};
  return {quality - 1, 0.875};
}

const LookTarget kLooks[] = {{LookMetric::Ssimulacra2, 70},
                             {LookMetric::Ssimulacra2, 85},
                             {LookMetric::Butteraugli, 2.5}};

// The chosen file meets the look and the next lower quality does not; with
// Optimise for Size the answer may lie between two qualities, then the eighth
// below it misses and the file is no larger than the whole quality's.
TEST(TargetLook, SmallestFileMeetingTheLook) {
  bool landed_between = false;
  for (const bool optimize : {false, true}) {
    for (const LookTarget& target : kLooks) {
      SCOPED_TRACE(testing::Message() << "optimize " << optimize << ", metric "
                                      << int(target.metric) << ", " << target.value);
      test::EngineFixture f;
      OpenSmooth(f, 160, 120, ColorModeValue::Standard);
      f.state.OptimizeSize = optimize;
      const QualitySearchResult r = SearchTargetLook(f.state, target, false);
      ASSERT_TRUE(r.outcome.met);
      ASSERT_TRUE(r.perceptual);
      EXPECT_TRUE(MeetsLook(*r.perceptual, target));
      // The pass on show is the chosen one.
      EXPECT_EQ(f.state.Quality, r.outcome.quality);
      EXPECT_EQ(f.state.QualityFraction, r.outcome.fraction);
      EXPECT_EQ(SavedOutputSize(f.state, false), r.saved_size);
      EXPECT_EQ(LookScore(MeasurePassPerceptual(f.state), target.metric),
                LookScore(*r.perceptual, target.metric));
      if (!optimize) EXPECT_EQ(r.outcome.fraction, 0);
      ASSERT_GT(r.outcome.quality, 1);
      const auto [below_q, below_f] = optimize ? StepBelow(r.outcome.quality, r.outcome.fraction)
                                               : std::pair<int, double>{r.outcome.quality - 1, 0};
      EXPECT_FALSE(MeetsAt(f.state, target, below_q, below_f)) << below_q << "+" << below_f;
      landed_between = landed_between || r.outcome.fraction > 0;
      if (optimize) {
        const int whole = r.outcome.fraction > 0 ? r.outcome.quality + 1 : r.outcome.quality;
        EXPECT_LE(r.saved_size, SizeAt(f.state, whole));
      }
    }
  }
  // Some target here falls between two qualities.
  EXPECT_TRUE(landed_between);
}

// A look no quality reaches ends at quality 100, unmet.
TEST(TargetLook, UnreachableLook) {
  test::EngineFixture f;
  f.Open(64, 48, ColorModeValue::Standard);
  const QualitySearchResult r =
      SearchTargetLook(f.state, {LookMetric::Butteraugli, 1e-6}, false);
  EXPECT_FALSE(r.outcome.met);
  EXPECT_EQ(r.outcome.quality, 100);
  EXPECT_EQ(f.state.Quality, 100);
}

// With Optimise for Size a size target may take tables between two qualities:
// the file still fits, is no smaller than the whole quality's, and the eighth
// above does not fit. Without it the answer stays a whole quality.
TEST(TargetLook, SizeTargetBetweenQualities) {
  for (const bool optimize : {false, true}) {
    SCOPED_TRACE(optimize);
    test::EngineFixture f;
    f.Open(160, 120, ColorModeValue::Standard);
    f.state.OptimizeSize = optimize;
    const std::int64_t limit = (SizeAt(f.state, 60) + SizeAt(f.state, 61)) / 2;
    const QualitySearchResult r = SearchTargetSize(f.state, limit, false);
    ASSERT_TRUE(r.outcome.met);
    EXPECT_LE(r.saved_size, limit);
    EXPECT_EQ(SavedOutputSize(f.state, false), r.saved_size);
    if (!optimize) {
      EXPECT_EQ(r.outcome.fraction, 0);
      continue;
    }
    EXPECT_GE(r.saved_size, SizeAt(f.state, r.outcome.quality));
    const double above = r.outcome.fraction + 0.125;
    EXPECT_GT(above >= 1 ? SizeAt(f.state, r.outcome.quality + 1)
                         : SizeAt(f.state, r.outcome.quality, above),
              limit);
  }
}

// The tables between two qualities: the ends are the qualities' own, the middle
// lies entry by entry between them; a plain pass ignores the fraction.
TEST(TargetLook, FractionalTables) {
  test::EngineFixture f;
  f.Open(64, 48, ColorModeValue::Standard);
  auto tables_at = [&](int q, double fraction, bool optimize) {
    f.state.OptimizeSize = optimize;
    f.state.QualityFraction = fraction;
    Recompress(f.state, q);
    return std::make_pair(QualityTable(f.state.Master, 0), QualityTable(f.state.Master, 1));
  };
  const auto q40 = tables_at(40, 0, true);
  const auto q41 = tables_at(41, 0, true);
  EXPECT_EQ(tables_at(40, 1.0, true), q41);
  // Without Optimise for Size (its own tables) the fraction is ignored.
  EXPECT_EQ(tables_at(40, 0.5, false), tables_at(40, 0, false));
  const auto half = tables_at(40, 0.5, true);
  EXPECT_NE(half, q40);
  EXPECT_NE(half, q41);
  for (int k = 0; k < DCTSIZE2; ++k) {
    EXPECT_LE(half.first[k], q40.first[k]);
    EXPECT_GE(half.first[k], q41.first[k]);
  }
  // Quality 100 has nothing above it.
  EXPECT_EQ(tables_at(100, 0.5, true), tables_at(100, 0, true));
}

// A raised stop ends the search before its next pass; the ranges narrow.
TEST(TargetLook, StopAndRange) {
  test::EngineFixture f;
  f.Open(96, 64, ColorModeValue::Standard);
  std::atomic<bool> stop{false};
  std::vector<std::pair<int, int>> ranges;
  int passes = 0;
  SearchControl control;
  control.stop = &stop;
  control.range = [&](int low, int high) { ranges.emplace_back(low, high); };
  auto recompress = [&](PictureState& state, int q) {
    if (++passes == 2) stop = true;
    return Recompress(state, q);
  };
  EXPECT_THROW(SearchTargetSize(f.state, 2000, false, recompress, control), SearchStopped);
  EXPECT_EQ(passes, 2);
  // The third range came before the stop was seen.
  ASSERT_EQ(ranges.size(), 3u);
  EXPECT_EQ(ranges[0], std::make_pair(1, 100));
  for (std::size_t i = 1; i < ranges.size(); ++i) {
    EXPECT_GE(ranges[i].first, ranges[i - 1].first);
    EXPECT_LE(ranges[i].second, ranges[i - 1].second);
    EXPECT_LT(ranges[i].second - ranges[i].first, ranges[i - 1].second - ranges[i - 1].first);
  }
}

// A search on a copy gives the file the same search gives on the picture itself,
// and leaves the picture's views as they were.
TEST(TargetLook, SearchOnACopy) {
  for (const bool optimize : {false, true}) {
    SCOPED_TRACE(optimize);
    test::EngineFixture f;
    OpenSmooth(f, 160, 120, ColorModeValue::ExtraColor);
    f.state.OptimizeSize = optimize;
    f.state.Levels.BlockLevelGrid[3] = 2;
    Recompress(f.state, 50);
    const std::string caption = f.shell.Compressed()->caption;
    const Bitmap shown = f.shell.Compressed()->bitmap;

    std::unique_ptr<SearchPicture> copy = CopyForSearch(f.state);
    BuildMaster(copy->state, {f.state.Quality, f.state.ColorMode});
    const LookTarget target{LookMetric::Ssimulacra2, 75};
    const QualitySearchResult searched = SearchTargetLook(copy->state, target, false);
    EXPECT_EQ(f.shell.Compressed()->caption, caption);
    EXPECT_TRUE(f.shell.Compressed()->bitmap.Pixels() == shown.Pixels());

    const QualitySearchResult here = SearchTargetLook(f.state, target, false);
    EXPECT_EQ(here.outcome.quality, searched.outcome.quality);
    EXPECT_EQ(here.outcome.fraction, searched.outcome.fraction);
    EXPECT_EQ(f.state.WorkStream->Bytes(), copy->state.WorkStream->Bytes());
  }
}

}  // namespace
}  // namespace zentrik
