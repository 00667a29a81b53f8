// Finds the quality for a target: the highest quality whose saved file is at most
// a byte count, or the lowest whose SSIM, SSIMULACRA2 or Butteraugli distance
// reaches a value (the smallest file with that look). Each step is one pass.
//
// The searches bisect over 1..100 (about seven steps). The size is not always
// monotonic in the quality, so around the answer the next qualities beyond it are
// tried as well and the search moves on while one of them still meets the target.
// Every quality is measured at most once; the last pass run is the chosen one's,
// so the views, WorkStream and the captions show the answer.
//
// With OptimizeSize set, a target lands between whole qualities as well: once the
// whole quality is found, the search goes on over the tables scaled between it and
// its neighbour (PictureState::QualityFraction, in eighths), and the answer may be
// such a fractional quality.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include "engine/headless.h"
#include "engine/metrics.h"
#include "engine/perceptual_metrics.h"
#include "engine/picture_state.h"
#include "engine/pipeline.h"

namespace zentrik {

struct SearchOutcome {
  int quality = 1;
  // False when no quality meets the target: then quality is the closest end
  // (1 for a size, 100 for a look).
  bool met = false;
  int steps = 0;  // qualities measured
  // How far the chosen tables lie from quality's towards quality + 1 (0..1, in
  // eighths); 0 unless OptimizeSize let the search go between whole qualities.
  double fraction = 0;
};

// What a look target asks for: SSIMULACRA2 at least value, or a Butteraugli
// (maximum) distance at most value; of the unmarked area when regions are marked.
enum class LookMetric { Ssimulacra2, Butteraugli };
struct LookTarget {
  LookMetric metric = LookMetric::Ssimulacra2;
  double value = 90;
};
// The score of the metric the target judges by, and whether it meets the target.
// A picture too small for SSIMULACRA2 scores 100.
double LookScore(const PerceptualMetrics& m, LookMetric metric);
bool MeetsLook(const PerceptualMetrics& m, const LookTarget& target);

// A search run for a front end: range hears the qualities the answer still lies
// between before each step; a raised stop ends the search with SearchStopped
// before its next pass.
struct SearchControl {
  std::function<void(int low, int high)> range;
  const std::atomic<bool>* stop = nullptr;
};
struct SearchStopped : std::runtime_error {
  SearchStopped() : std::runtime_error("The search was stopped") {}
};

// The highest quality q with size_at(q) <= limit.
SearchOutcome HighestQualityWithin(std::int64_t limit,
                                   const std::function<std::int64_t(int)>& size_at,
                                   const std::function<void(int, int)>& range = {});
// The lowest quality q with ssim_at(q) >= target.
SearchOutcome LowestQualityReaching(double target, const std::function<double(int)>& ssim_at,
                                    const std::function<void(int, int)>& range = {});

struct QualitySearchResult {
  SearchOutcome outcome;
  PassResult pass;                        // the chosen quality's pass, the displayed one
  std::int64_t saved_size = 0;            // the file a save would write, in bytes
  std::optional<PictureMetrics> metrics;  // set by the SSIM search
  std::optional<PerceptualMetrics> perceptual;  // set by the look search
};

// The bytes a save of the current output writes: WorkStream, or its progressive
// transcode. Library failures throw FatalLibraryError.
std::int64_t SavedOutputSize(PictureState& state, bool progressive);

// The compared source and preview of the last pass, with the block level grid.
// Throws std::invalid_argument without a source or preview view.
PictureMetrics MeasurePass(PictureState& state);
// The perceptual metrics of the same two views (engine/perceptual_metrics.h).
PerceptualMetrics MeasurePassPerceptual(PictureState& state);

// One pass at a quality; the searches run theirs through it (Recompress, or a
// front end's wrapper of it).
using RecompressCall = std::function<PassResult(PictureState&, int quality)>;

// Searches with the picture's current regions and colour mode. A pass failure is
// passed on as recompress raises it.
QualitySearchResult SearchTargetSize(PictureState& state, std::int64_t limit, bool progressive,
                                     const RecompressCall& recompress = &Recompress,
                                     const SearchControl& control = {});
QualitySearchResult SearchTargetSsim(PictureState& state, double target, bool progressive,
                                     const RecompressCall& recompress = &Recompress,
                                     const SearchControl& control = {});
// The smallest file whose SSIMULACRA2 or Butteraugli distance meets the target.
QualitySearchResult SearchTargetLook(PictureState& state, const LookTarget& target,
                                     bool progressive,
                                     const RecompressCall& recompress = &Recompress,
                                     const SearchControl& control = {});

// A picture of its own for a search away from the front end's thread: the source
// pixels, the grids, the options and the metadata of state, shown in headless
// views, so that nothing the front end shows or edits is touched. Its master is
// made by BuildMaster(copy->state, ...) on the searching thread; its passes give
// the same files as passes of state with the same inputs.
struct SearchPicture {
  HeadlessShell views;
  PictureState state;
};
// Throws std::invalid_argument when state shows no source picture.
std::unique_ptr<SearchPicture> CopyForSearch(PictureState& state);

}  // namespace zentrik
