#include "regions/region_history.h"

#include <algorithm>

#include "engine/picture_state.h"

namespace zentrik {
namespace {

int NextSlot(int slot) { return (slot + 1) % kUndoDepth; }
int PreviousSlot(int slot) { return (slot + kUndoDepth - 1) % kUndoDepth; }

// The buffers are sized together with the grid; anything else means no picture is
// set up (or the history was never sized), and then there is nothing to copy.
bool HistoryFitsGrid(const PictureState& state) {
  const std::size_t size = state.BlockLevelGrid.size();
  if (size == 0 || state.History.RedoSnapshot.size() != size) return false;
  return std::all_of(state.History.UndoSlots.begin(), state.History.UndoSlots.end(),
                     [size](const std::vector<std::uint8_t>& slot) { return slot.size() == size; });
}

void CopyGrid(const std::vector<std::uint8_t>& from, std::vector<std::uint8_t>& to) {
  std::copy(from.begin(), from.end(), to.begin());
}

}  // namespace

void SnapshotRegions(PictureState& state) {
  if (!HistoryFitsGrid(state)) return;
  RegionHistory& h = state.History;
  CopyGrid(state.BlockLevelGrid, h.UndoSlots[h.SlotIndex]);
  h.SlotIndex = NextSlot(h.SlotIndex);
  if (h.UndoCount < kUndoDepth) ++h.UndoCount;
  h.RedoCount = 0;
  UpdateUndoControls(state);
}

void UndoRegions(PictureState& state) {
  RegionHistory& h = state.History;
  if (h.UndoCount == 0 || !HistoryFitsGrid(state)) return;
  // The state shown before the first undo of a run has no slot of its own.
  if (h.RedoCount == 0) CopyGrid(state.BlockLevelGrid, h.RedoSnapshot);
  ++h.RedoCount;
  h.SlotIndex = PreviousSlot(h.SlotIndex);
  CopyGrid(h.UndoSlots[h.SlotIndex], state.BlockLevelGrid);
  --h.UndoCount;
  UpdateUndoControls(state);
}

void RedoRegions(PictureState& state) {
  RegionHistory& h = state.History;
  if (h.RedoCount == 0 || !HistoryFitsGrid(state)) return;
  // The slot after the one shown holds the state that followed it, except for the
  // newest state, which only the redo snapshot has.
  if (h.RedoCount == 1) {
    CopyGrid(h.RedoSnapshot, state.BlockLevelGrid);
  } else {
    CopyGrid(h.UndoSlots[NextSlot(h.SlotIndex)], state.BlockLevelGrid);
  }
  ++h.UndoCount;
  h.SlotIndex = NextSlot(h.SlotIndex);
  --h.RedoCount;
  UpdateUndoControls(state);
}

void ClearRegionHistory(PictureState& state) {
  state.History.UndoCount = 0;
  state.History.RedoCount = 0;
  state.History.SlotIndex = 0;
  UpdateUndoControls(state);
}

void UpdateUndoControls(PictureState& state) {
  if (state.shell) {
    state.shell->UpdateUndoControls(state.History.UndoCount > 0, state.History.RedoCount > 0);
  }
}

}  // namespace zentrik
