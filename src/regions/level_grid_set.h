// LevelGrids: the region levels of one picture and their history, as one value.
//
// BlockLevelGrid holds one byte per 8 x 8 block, (W / 8 + 1) columns by (H / 8 + 1)
// rows, row-major with row 0 at the top; ChromaLevelGrid one byte per 16 x 16
// square, (W / 16 + 1) by (H / 16 + 1). W and H are Width and Height, the picture
// size the grids were allocated for (AllocateLevelGrids, level_grids.h); the
// operations place cells by them and skip every write while the buffers do not
// have that shape. RegionHistory keeps the undo steps (region_history.h).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace zentrik {

inline constexpr int kUndoDepth = 4;

struct RegionHistory {
  std::array<std::vector<std::uint8_t>, kUndoDepth> UndoSlots;
  std::vector<std::uint8_t> RedoSnapshot;
  int UndoCount = 0;  // 0..4, steps that can be undone
  int RedoCount = 0;  // 0..4, steps that can be redone; UndoCount + RedoCount <= 4
  int SlotIndex = 0;  // 0..3, slot that receives the next snapshot
};

struct LevelGrids {
  int Width = 0;  // the picture size the grids describe
  int Height = 0;
  int GridSize = 0;  // cells of BlockLevelGrid
  std::vector<std::uint8_t> BlockLevelGrid;
  std::vector<std::uint8_t> ChromaLevelGrid;
  RegionHistory History;
};

}  // namespace zentrik
