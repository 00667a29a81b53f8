/*
 * Runs both metrics one after the other over the same pictures and block grid, then merges their
 * results into one record for the whole picture and each level.
 */
#include "engine/perceptual_metrics.h"

#include "engine/butteraugli_distance.h"
#include "engine/ssimulacra2.h"

namespace zentrik {

PerceptualMetrics ComparePerceptual(const Bitmap& source, const Bitmap& preview,
                                    const std::vector<std::uint8_t>& block_levels,
                                    const std::atomic<bool>* stop) {
  const std::optional<Ssimulacra2Scores> ssimulacra2 =
      Ssimulacra2(source, preview, block_levels, stop);
  const ButteraugliMetrics butteraugli = Butteraugli(source, preview, block_levels, stop);
  PerceptualMetrics metrics;
  auto scores = [](std::optional<double> s, const ButteraugliScores& b) {
    PerceptualScores p;
    p.ssimulacra2 = s;
    p.butteraugli = b.max;
    p.butteraugli_3norm = b.norm3;
    return p;
  };
  // Without an SSIMULACRA2 result its score stays empty while the Butteraugli distances are still
  // reported.
  metrics.whole = scores(ssimulacra2 ? std::optional(ssimulacra2->whole) : std::nullopt,
                         butteraugli.whole);
  for (int level = 0; level < 4; ++level) {
    // Butteraugli's result decides which levels are filled.
    if (!butteraugli.levels[level]) continue;
    metrics.levels[level] =
        scores(ssimulacra2 ? ssimulacra2->levels[level] : std::nullopt, *butteraugli.levels[level]);
    // Level 0 holds unmarked blocks, so it does not count as a region.
    if (level > 0) metrics.has_regions = true;
  }
  return metrics;
}

}  // namespace zentrik
