// RegionHistory: undo and redo of region edits, four steps deep. It keeps whole
// copies of the block level grid in a ring of four slots plus one snapshot of the
// newest state, taken at the first of a run of undos.
//
// The five buffers belong to the picture: AllocateLevelGrids (level_grids.h) sizes
// them together with the grid and ReleaseLevelGrids frees them, so no edit
// allocates. Every operation here is a no-op while no picture is set up.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace zentrik {

struct PictureState;

inline constexpr int kUndoDepth = 4;

struct RegionHistory {
  std::array<std::vector<std::uint8_t>, kUndoDepth> UndoSlots;
  std::vector<std::uint8_t> RedoSnapshot;
  int UndoCount = 0;  // 0..4, steps that can be undone
  int RedoCount = 0;  // 0..4, steps that can be redone; UndoCount + RedoCount <= 4
  int SlotIndex = 0;  // 0..3, slot that receives the next snapshot
};

// Records the current grid before an edit and forgets whatever could be redone.
// A fifth snapshot in a row overwrites the oldest.
void SnapshotRegions(PictureState& state);

// Steps back one snapshot; does nothing when there is nothing to undo.
void UndoRegions(PictureState& state);

// Steps forward one snapshot; does nothing when there is nothing to redo.
void RedoRegions(PictureState& state);

// Empties the history (the buffers stay) and tells the window.
void ClearRegionHistory(PictureState& state);

// Tells the window whether undo and redo are available now.
void UpdateUndoControls(PictureState& state);

}  // namespace zentrik
