// RegionHistory: undo and redo of region edits, four steps deep. It keeps whole
// copies of the block level grid in a ring of four slots plus one snapshot of the
// newest state, taken at the first of a run of undos.
//
// The five buffers belong to the grids: AllocateLevelGrids (level_grids.h) sizes
// them together with the grid and ReleaseLevelGrids frees them, so no edit
// allocates. Every operation here is a no-op while no picture is set up. Nothing
// here tells the window: whoever changes the history shows CanUndo and CanRedo.
#pragma once

#include <cstdint>
#include <vector>

#include "regions/level_grid_set.h"

namespace zentrik {

// Records the current grid before an edit and forgets whatever could be redone.
// A fifth snapshot in a row overwrites the oldest. Each of the three operations
// returns whether it changed the history (then the window has to be told).
bool SnapshotRegions(LevelGrids& grids);

// What a snapshot replaced in the history, so that a stroke given up before it
// changed anything can take its snapshot back.
struct ReplacedSnapshot {
  std::vector<std::uint8_t> slot;
  int undo_count = 0;
  int redo_count = 0;
  int slot_index = 0;
};
// SnapshotRegions, keeping in replaced what it overwrites.
bool SnapshotRegions(LevelGrids& grids, ReplacedSnapshot& replaced);
// The history as it was before the snapshot that filled replaced.
void TakeBackSnapshot(LevelGrids& grids, const ReplacedSnapshot& replaced);

// Steps back one snapshot; does nothing when there is nothing to undo.
bool UndoRegions(LevelGrids& grids);

// Steps forward one snapshot; does nothing when there is nothing to redo.
bool RedoRegions(LevelGrids& grids);

// Empties the history; the buffers stay.
void ClearRegionHistory(LevelGrids& grids);

// Whether undo and redo are available now.
bool CanUndo(const LevelGrids& grids);
bool CanRedo(const LevelGrids& grids);

}  // namespace zentrik
