/*
 * Both directions of search run through Bisect, which knows only a yes-or-no test for a quality,
 * and RunSearch turns that test into a real pass. For each step it sets QualityFraction, calls
 * recompress, takes the saved size and then asks the caller's judge, which reads either that size
 * or the views the pass has just drawn. That order matters, because the judges measure whatever
 * state shows at the moment. CopyForSearch builds a separate picture on which the same searches
 * can run.
 */
#include "engine/quality_search.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <stdexcept>

#include "engine/picture_state.h"
#include "engine/save_output.h"

namespace zentrik {
namespace {

constexpr int kLowest = 1;
constexpr int kHighest = 100;
// How many qualities beyond a bisection's answer are tried.
constexpr int kNeighbours = 2;

// Bisects for the boundary between qualities that meet a target and those that
// do not, meets(q) being true on the low side (size) or the high side (look).
template <typename Meets>
SearchOutcome Bisect(Meets&& meets, bool low_side_meets,
                     const std::function<void(int, int)>& range = {}) {
  // Answers by quality, so a probe beyond the answer that the bisection already tried costs no
  // second pass and no extra step.
  std::map<int, bool> seen;
  SearchOutcome outcome;
  auto test = [&](int q) {
    auto it = seen.find(q);
    if (it != seen.end()) return it->second;
    ++outcome.steps;
    return seen[q] = meets(q);
  };
  // good and bad bracket the boundary; the ends outside 1..100 are never measured.
  int good = low_side_meets ? kLowest - 1 : kHighest + 1;
  // For a size the bracket starts at good 0 and bad 101, for a look at good 101 and bad 0. A
  // midpoint lies strictly between the two, so it stays within 1..100.
  int bad = low_side_meets ? kHighest + 1 : kLowest - 1;
  while (std::abs(bad - good) > 1) {
    const int mid = (good + bad) / 2;
    if (range)
      range(std::clamp(std::min(good, bad), kLowest, kHighest),
            std::clamp(std::max(good, bad), kLowest, kHighest));
    (test(mid) ? good : bad) = mid;
  }
  // Move on while a quality just beyond the answer meets the target as well.
  const int step = low_side_meets ? 1 : -1;
  // With a size answer of 40, 41 has already missed and 42 is tried; if 42 fits, it becomes the
  // answer and 43 and 44 are next. The loop ends once both neighbours miss or leave the range, and
  // good only moves one way, so it terminates.
  for (bool moved = true; moved;) {
    moved = false;
    for (int k = 1; k <= kNeighbours; ++k) {
      const int q = good + k * step;
      if (q < kLowest || q > kHighest) break;
      if (test(q)) {
        good = q;
        moved = true;
        break;
      }
    }
  }
  // good still outside 1..100 means that no tested quality met the target.
  outcome.met = good >= kLowest && good <= kHighest;
  outcome.quality = outcome.met ? good : (low_side_meets ? kLowest : kHighest);
  return outcome;
}

// Throws both when state has no views at all and when the wanted kind is absent, so callers can
// use the reference unchecked.
PictureView& ViewOf(PictureState& state, ViewKind kind) {
  PictureView* view = state.views ? state.views->FindView(kind) : nullptr;
  if (!view) throw std::invalid_argument("No picture to compare");
  return *view;
}

}  // namespace

SearchOutcome HighestQualityWithin(std::int64_t limit,
                                   const std::function<std::int64_t(int)>& size_at,
                                   const std::function<void(int, int)>& range) {
  return Bisect([&](int q) { return size_at(q) <= limit; }, true, range);
}

SearchOutcome LowestQualityReaching(double target, const std::function<double(int)>& ssim_at,
                                    const std::function<void(int, int)>& range) {
  return Bisect([&](int q) { return ssim_at(q) >= target; }, false, range);
}

// With marked regions the score is that of level 0 alone, if it has one; otherwise the whole
// picture is judged.
double LookScore(const PerceptualMetrics& m, LookMetric metric) {
  const PerceptualScores& scores = m.has_regions && m.levels[0] ? *m.levels[0] : m.whole;
  if (metric == LookMetric::Butteraugli) return scores.butteraugli;
  return scores.ssimulacra2.value_or(100.0);
}

// The comparisons run in opposite directions: Butteraugli is a distance, so 0.9 meets a target of
// 1.0, while an SSIMULACRA2 score of 89 misses a target of 90.
bool MeetsLook(const PerceptualMetrics& m, const LookTarget& target) {
  const double score = LookScore(m, target.metric);
  return target.metric == LookMetric::Butteraugli ? score <= target.value : score >= target.value;
}

std::int64_t SavedOutputSize(PictureState& state, bool progressive) {
  if (!state.WorkStream) return 0;
  if (!progressive) return state.WorkStream->Size();
  return ProgressiveOutputSize(state);
}

// Reads the views as they stand, so it must follow the pass it is meant to measure.
PictureMetrics MeasurePass(PictureState& state) {
  return ComparePictures(ViewOf(state, ViewKind::Source).ViewBitmap(),
                         ViewOf(state, ViewKind::Compressed).ViewBitmap(),
                         state.Levels.BlockLevelGrid);
}

PerceptualMetrics MeasurePassPerceptual(PictureState& state) {
  return ComparePerceptual(ViewOf(state, ViewKind::Source).ViewBitmap(),
                           ViewOf(state, ViewKind::Compressed).ViewBitmap(),
                           state.Levels.BlockLevelGrid);
}

namespace {

constexpr int kEighths = 8;

// Runs the search; each measured quality is a pass, and meets(size) judges the
// pass just run. Afterwards the chosen quality's pass is the last one run.
template <typename Meets>
QualitySearchResult RunSearch(PictureState& state, bool progressive,
                              const RecompressCall& recompress, const SearchControl& control,
                              bool low_side_meets, Meets&& meets) {
  QualitySearchResult result;
  using Step = std::pair<int, int>;  // quality, eighths towards the next one
  std::map<Step, std::int64_t> sizes;
  std::map<Step, bool> met;
  Step last{0, 0};
  auto pass = [&](Step step) {
    // Checked before state is touched, so a stop leaves QualityFraction and the output as the
    // previous pass left them.
    if (control.stop && control.stop->load()) throw SearchStopped();
    // Set before recompress on whole qualities too, where it is 0, so a fraction left by an
    // earlier search cannot leak into this one.
    state.QualityFraction = static_cast<double>(step.second) / kEighths;
    result.pass = recompress(state, step.first);
    last = step;
    sizes[step] = SavedOutputSize(state, progressive);
    return met[step] = meets(sizes[step]);
  };
  result.outcome = Bisect([&](int q) { return pass({q, 0}); }, low_side_meets, control.range);
  Step chosen{result.outcome.quality, 0};
  // Between the answer and its neighbour that misses, the tables in eighths.
  const int q = result.outcome.quality;
  // base is the lower of the two whole qualities around the boundary. If 70 is the answer, a size
  // search looks between 70 and 71, a look search between 69 and 70.
  const int base = low_side_meets ? q : q - 1;
  // An answer of 100 for a size or 1 for a look has no neighbour on the missing side, so it stays
  // whole.
  if (state.OptimizeSize && result.outcome.met && base >= kLowest && base < kHighest) {
    // Both ends are already known from the whole qualities, so three passes settle the eighths,
    // for example 4, 6 and 5.
    int good = low_side_meets ? 0 : kEighths;
    int bad = low_side_meets ? kEighths : 0;
    if (control.range) control.range(base, base + 1);
    while (std::abs(bad - good) > 1) {
      const int mid = (good + bad) / 2;
      ++result.outcome.steps;
      (pass({base, mid}) ? good : bad) = mid;
    }
    // A good still at 0 or 8 is the whole quality already chosen. A look answer of 5 eighths above
    // 69 is reported as quality 69 with fraction 0.625.
    if (good > 0 && good < kEighths) chosen = {base, good};
  }
  // The last probe is often a miss, so the chosen step is run again to bring the views and
  // WorkStream back to it. This pass is not counted in steps.
  if (last != chosen) pass(chosen);
  state.QualityFraction = static_cast<double>(chosen.second) / kEighths;
  result.outcome.quality = chosen.first;
  result.outcome.fraction = state.QualityFraction;
  result.saved_size = sizes[chosen];
  return result;
}

}  // namespace

QualitySearchResult SearchTargetSize(PictureState& state, std::int64_t limit, bool progressive,
                                     const RecompressCall& recompress,
                                     const SearchControl& control) {
  return RunSearch(state, progressive, recompress, control, true,
                   [&](std::int64_t size) { return size <= limit; });
}

QualitySearchResult SearchTargetSsim(PictureState& state, double target, bool progressive,
                                     const RecompressCall& recompress,
                                     const SearchControl& control) {
  std::optional<PictureMetrics> last;
  QualitySearchResult result =
      RunSearch(state, progressive, recompress, control, false, [&](std::int64_t) {
        // The size is ignored here; recompress has already redrawn the compressed view that is
        // measured.
        last = MeasurePass(state);
        return TargetSsim(*last) >= target;
      });
  // The chosen pass is the last one run, and the last one measured.
  result.metrics = last ? *last : MeasurePass(state);
  return result;
}

QualitySearchResult SearchTargetLook(PictureState& state, const LookTarget& target,
                                     bool progressive, const RecompressCall& recompress,
                                     const SearchControl& control) {
  std::optional<PerceptualMetrics> last;
  QualitySearchResult result =
      RunSearch(state, progressive, recompress, control, false, [&](std::int64_t) {
        last = MeasurePassPerceptual(state);
        return MeetsLook(*last, target);
      });
  result.perceptual = last ? *last : MeasurePassPerceptual(state);
  return result;
}

std::unique_ptr<SearchPicture> CopyForSearch(PictureState& from) {
  const PictureView& source = ViewOf(from, ViewKind::Source);
  auto copy = std::make_unique<SearchPicture>();
  PictureState& to = copy->state;
  // Points to a sibling member, so the SearchPicture has to stay at its heap address; handing on
  // the unique_ptr keeps it there.
  to.views = &copy->views;
  static_cast<HeadlessView&>(copy->views.EnsureView(ViewKind::Source)).bitmap =
      source.ViewBitmap();
  // The compressed view must exist before the first measurement, or ViewOf throws.
  copy->views.EnsureView(ViewKind::Compressed).Prepare(from.PictureWidth, from.PictureHeight);
  to.PictureWidth = from.PictureWidth;
  to.PictureHeight = from.PictureHeight;
  to.ColorMode = from.ColorMode;
  to.Quality = from.Quality;
  to.ScreenBits = from.ScreenBits;
  to.GrayscaleSource = from.GrayscaleSource;
  to.OptimizeSize = from.OptimizeSize;
  to.Tables = from.Tables;
  // Set rather than copied, whatever the original picture uses.
  to.KeepMasterStream = false;
  to.PassesInBands = from.PassesInBands;
  to.SourceProfile = from.SourceProfile;
  to.OutputProfiles = from.OutputProfiles;
  to.SourceExif = from.SourceExif;
  to.SourceXmp = from.SourceXmp;
  to.SourceOrientation = from.SourceOrientation;
  to.KeepInOutput = from.KeepInOutput;
  to.MaxMegapixels = from.MaxMegapixels;
  to.MaxFileMegabytes = from.MaxFileMegabytes;
  to.BitmapHeader = from.BitmapHeader;
  // The copy gets a Bitmap object of its own, or stays null when the original has none.
  if (from.DisplayBitmap) to.DisplayBitmap = std::make_unique<Bitmap>(*from.DisplayBitmap);
  to.Levels.Width = from.Levels.Width;
  to.Levels.Height = from.Levels.Height;
  to.Levels.GridSize = from.Levels.GridSize;
  to.Levels.BlockLevelGrid = from.Levels.BlockLevelGrid;
  to.Levels.ChromaLevelGrid = from.Levels.ChromaLevelGrid;
  return copy;
}

}  // namespace zentrik
