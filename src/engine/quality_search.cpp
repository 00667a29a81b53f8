#include "engine/quality_search.h"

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
SearchOutcome Bisect(Meets&& meets, bool low_side_meets) {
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
  int bad = low_side_meets ? kHighest + 1 : kLowest - 1;
  while (std::abs(bad - good) > 1) {
    const int mid = (good + bad) / 2;
    (test(mid) ? good : bad) = mid;
  }
  // Move on while a quality just beyond the answer meets the target as well.
  const int step = low_side_meets ? 1 : -1;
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
  outcome.met = good >= kLowest && good <= kHighest;
  outcome.quality = outcome.met ? good : (low_side_meets ? kLowest : kHighest);
  return outcome;
}

PictureView& ViewOf(PictureState& state, ViewKind kind) {
  PictureView* view = state.views ? state.views->FindView(kind) : nullptr;
  if (!view) throw std::invalid_argument("No picture to compare");
  return *view;
}

}  // namespace

SearchOutcome HighestQualityWithin(std::int64_t limit,
                                   const std::function<std::int64_t(int)>& size_at) {
  return Bisect([&](int q) { return size_at(q) <= limit; }, true);
}

SearchOutcome LowestQualityReaching(double target, const std::function<double(int)>& ssim_at) {
  return Bisect([&](int q) { return ssim_at(q) >= target; }, false);
}

std::int64_t SavedOutputSize(PictureState& state, bool progressive) {
  if (!state.WorkStream) return 0;
  if (!progressive) return state.WorkStream->Size();
  return ProgressiveOutputSize(state);
}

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

// Runs the search; each measured quality is a pass. Afterwards the chosen
// quality's pass is the last one run.
template <typename Search>
QualitySearchResult RunSearch(PictureState& state, bool progressive,
                              const RecompressCall& recompress, Search&& search) {
  QualitySearchResult result;
  std::map<int, std::int64_t> sizes;
  int last = 0;
  auto pass = [&](int q) {
    result.pass = recompress(state, q);
    last = q;
    sizes[q] = SavedOutputSize(state, progressive);
    return sizes[q];
  };
  result.outcome = search(pass);
  if (last != result.outcome.quality) pass(result.outcome.quality);
  result.saved_size = sizes[result.outcome.quality];
  return result;
}

}  // namespace

QualitySearchResult SearchTargetSize(PictureState& state, std::int64_t limit, bool progressive,
                                     const RecompressCall& recompress) {
  return RunSearch(state, progressive, recompress, [&](auto& pass) {
    return HighestQualityWithin(limit, [&](int q) { return pass(q); });
  });
}

QualitySearchResult SearchTargetSsim(PictureState& state, double target, bool progressive,
                                     const RecompressCall& recompress) {
  std::map<int, PictureMetrics> measured;
  QualitySearchResult result = RunSearch(state, progressive, recompress, [&](auto& pass) {
    return LowestQualityReaching(target, [&](int q) {
      pass(q);
      const PictureMetrics m = MeasurePass(state);
      measured[q] = m;
      return TargetSsim(m);
    });
  });
  auto it = measured.find(result.outcome.quality);
  result.metrics = it != measured.end() ? it->second : MeasurePass(state);
  return result;
}

}  // namespace zentrik
