/*
 * Blends the tables of two neighbouring qualities in place, inside the holder that the last
 * compute call leaves behind.
 */
#include "engine/fractional_tables.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/master.h"
#include "engine/quality_tables.h"

namespace zentrik {

void ComputeFractionalTables(Master& master, int quality, double fraction,
                             const std::function<void(int)>& compute) {
  if (fraction <= 0 || quality >= 100) {
    compute(quality);
    return;
  }
  fraction = std::min(fraction, 1.0);
  // The higher quality goes first and is copied out, because the second call replaces the holder
  // and its tables are the ones edited.
  compute(quality + 1);
  std::array<QuantTable, NUM_QUANT_TBLS> next{};
  std::array<bool, NUM_QUANT_TBLS> present{};
  for (int slot = 0; slot < NUM_QUANT_TBLS; ++slot) {
    present[slot] = QualityTableSlot(master, slot) != nullptr;
    if (present[slot]) next[slot] = QualityTable(master, slot);
  }
  compute(quality);
  TableHolderObject* holder = master.TableHolder.get();
  if (!holder) return;
  for (int slot = 0; slot < NUM_QUANT_TBLS; ++slot) {
    JQUANT_TBL* table = holder->cinfo.quant_tbl_ptrs[slot];
    if (!table || !present[slot]) continue;
    for (int k = 0; k < DCTSIZE2; ++k) {
      const double a = table->quantval[k];
      const double b = next[slot][k];
      // With a = 10, b = 7 and fraction 0.5 this is 8.5, rounded away from zero to 9.
      const long v = std::lround(a + (b - a) * fraction);
      table->quantval[k] = static_cast<UINT16>(std::clamp(v, 1L, 255L));
    }
  }
}

}  // namespace zentrik
