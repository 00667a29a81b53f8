// Finds the quality for a target: the highest quality whose saved file is at most
// a byte count, or the lowest whose SSIM reaches a value. Each step is one pass.
//
// The searches bisect over 1..100 (about seven steps). The size is not always
// monotonic in the quality, so around the answer the next qualities beyond it are
// tried as well and the search moves on while one of them still meets the target.
// Every quality is measured at most once; the last pass run is the chosen one's,
// so the views, WorkStream and the captions show the answer.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "engine/metrics.h"
#include "engine/perceptual_metrics.h"
#include "engine/pipeline.h"

namespace zentrik {

struct SearchOutcome {
  int quality = 1;
  // False when no quality meets the target: then quality is the closest end
  // (1 for a size, 100 for a look).
  bool met = false;
  int steps = 0;  // qualities measured
};

// The highest quality q with size_at(q) <= limit.
SearchOutcome HighestQualityWithin(std::int64_t limit,
                                   const std::function<std::int64_t(int)>& size_at);
// The lowest quality q with ssim_at(q) >= target.
SearchOutcome LowestQualityReaching(double target, const std::function<double(int)>& ssim_at);

struct QualitySearchResult {
  SearchOutcome outcome;
  PassResult pass;                        // the chosen quality's pass, the displayed one
  std::int64_t saved_size = 0;            // the file a save would write, in bytes
  std::optional<PictureMetrics> metrics;  // set by the look search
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
                                     const RecompressCall& recompress = &Recompress);
QualitySearchResult SearchTargetSsim(PictureState& state, double target, bool progressive,
                                     const RecompressCall& recompress = &Recompress);

}  // namespace zentrik
