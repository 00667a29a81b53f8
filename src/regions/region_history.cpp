#include "regions/region_history.h"

#include <algorithm>

namespace zentrik {
namespace {

int NextSlot(int slot) { return (slot + 1) % kUndoDepth; }
int PreviousSlot(int slot) { return (slot + kUndoDepth - 1) % kUndoDepth; }

// The buffers are sized together with the grid; anything else means no picture is
// set up (or the history was never sized), and then there is nothing to copy.
bool HistoryFitsGrid(const LevelGrids& grids) {
  const std::size_t size = grids.BlockLevelGrid.size();
  if (size == 0 || grids.History.RedoSnapshot.size() != size) return false;
  return std::all_of(grids.History.UndoSlots.begin(), grids.History.UndoSlots.end(),
                     [size](const std::vector<std::uint8_t>& slot) { return slot.size() == size; });
}

void CopyGrid(const std::vector<std::uint8_t>& from, std::vector<std::uint8_t>& to) {
  std::copy(from.begin(), from.end(), to.begin());
}

}  // namespace

bool SnapshotRegions(LevelGrids& grids) {
  if (!HistoryFitsGrid(grids)) return false;
  RegionHistory& h = grids.History;
  CopyGrid(grids.BlockLevelGrid, h.UndoSlots[h.SlotIndex]);
  h.SlotIndex = NextSlot(h.SlotIndex);
  if (h.UndoCount < kUndoDepth) ++h.UndoCount;
  h.RedoCount = 0;
  return true;
}

bool SnapshotRegions(LevelGrids& grids, ReplacedSnapshot& replaced) {
  if (!HistoryFitsGrid(grids)) return false;
  const RegionHistory& h = grids.History;
  replaced.slot = h.UndoSlots[h.SlotIndex];
  replaced.undo_count = h.UndoCount;
  replaced.redo_count = h.RedoCount;
  replaced.slot_index = h.SlotIndex;
  return SnapshotRegions(grids);
}

void TakeBackSnapshot(LevelGrids& grids, const ReplacedSnapshot& replaced) {
  if (!HistoryFitsGrid(grids) || replaced.slot.size() != grids.BlockLevelGrid.size()) return;
  RegionHistory& h = grids.History;
  h.SlotIndex = replaced.slot_index;
  CopyGrid(replaced.slot, h.UndoSlots[h.SlotIndex]);
  h.UndoCount = replaced.undo_count;
  h.RedoCount = replaced.redo_count;
}

bool UndoRegions(LevelGrids& grids) {
  RegionHistory& h = grids.History;
  if (h.UndoCount == 0 || !HistoryFitsGrid(grids)) return false;
  // The state shown before the first undo of a run has no slot of its own.
  if (h.RedoCount == 0) CopyGrid(grids.BlockLevelGrid, h.RedoSnapshot);
  ++h.RedoCount;
  h.SlotIndex = PreviousSlot(h.SlotIndex);
  CopyGrid(h.UndoSlots[h.SlotIndex], grids.BlockLevelGrid);
  --h.UndoCount;
  return true;
}

bool RedoRegions(LevelGrids& grids) {
  RegionHistory& h = grids.History;
  if (h.RedoCount == 0 || !HistoryFitsGrid(grids)) return false;
  // The slot after the one shown holds the state that followed it, except for the
  // newest state, which only the redo snapshot has.
  if (h.RedoCount == 1) {
    CopyGrid(h.RedoSnapshot, grids.BlockLevelGrid);
  } else {
    CopyGrid(h.UndoSlots[NextSlot(h.SlotIndex)], grids.BlockLevelGrid);
  }
  ++h.UndoCount;
  h.SlotIndex = NextSlot(h.SlotIndex);
  --h.RedoCount;
  return true;
}

void ClearRegionHistory(LevelGrids& grids) {
  grids.History.UndoCount = 0;
  grids.History.RedoCount = 0;
  grids.History.SlotIndex = 0;
}

bool CanUndo(const LevelGrids& grids) { return grids.History.UndoCount > 0; }

bool CanRedo(const LevelGrids& grids) { return grids.History.RedoCount > 0; }

}  // namespace zentrik
