// Tables between two qualities: each entry of the tables of quality + 1 and of
// quality, weighted by fraction, for a target that falls between whole steps.
// Whatever tables a mode makes for a whole quality, the same rule scales them.
#pragma once

#include <functional>

namespace zentrik {

class Master;

// Leaves the master's TableHolder with compute(quality)'s tables moved the
// fraction (0..1) of the way to compute(quality + 1)'s, entry by entry, rounded
// and kept within 1..255. compute(q) replaces the holder with quality q's tables;
// a fraction of 0 or a quality of 100 is compute(quality) alone.
void ComputeFractionalTables(Master& master, int quality, double fraction,
                             const std::function<void(int)>& compute);

}  // namespace zentrik
