// Strokes come from pointer positions and from the command line, so any positions
// at all, far outside the picture included, must paint only cells of the grid,
// only the levels asked for, and in bounded time; undo and redo must keep the
// grid's size. Runs under the address and undefined-behaviour sanitizers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "regions/level_grids.h"
#include "regions/region_history.h"

namespace {

struct Input {
  const std::uint8_t* data;
  std::size_t size;
  std::uint8_t Byte() {
    if (size == 0) return 0;
    --size;
    return *data++;
  }
  std::int32_t Coordinate() {
    // Mostly near the picture, sometimes anywhere in the 32-bit range.
    const std::uint8_t kind = Byte();
    if (kind < 200) return static_cast<std::int32_t>(Byte()) - 64;
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value = (value << 8) | Byte();
    std::int32_t signed_value;
    std::memcpy(&signed_value, &value, sizeof value);
    return signed_value;
  }
  zentrik::Point Position() { return {Coordinate(), Coordinate()}; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in{data, size};
  zentrik::LevelGrids grids;
  const int width = 1 + in.Byte();
  const int height = 1 + in.Byte();
  zentrik::AllocateLevelGrids(grids, width, height);
  const std::size_t cells = grids.BlockLevelGrid.size();

  zentrik::RegionEditState edit;
  edit.ExpertMode = true;
  while (in.size > 0) {
    edit.SelectedLevel = static_cast<zentrik::ExtraLevel>(in.Byte() % 4);
    edit.ExpertMode = in.Byte() % 2;
    switch (in.Byte() % 6) {
      case 0:
        zentrik::SnapshotRegions(grids);
        zentrik::PaintRectangleCells(grids, edit, in.Position(), in.Position());
        break;
      case 1:
        zentrik::SnapshotRegions(grids);
        zentrik::PaintLineCells(grids, edit, in.Position(), in.Position());
        break;
      case 2: {
        std::vector<zentrik::Point> positions(1 + in.Byte() % 40);
        for (zentrik::Point& p : positions) p = in.Position();
        zentrik::SnapshotRegions(grids);
        zentrik::PaintFreehandStroke(grids, edit, positions);
        break;
      }
      case 3:
        zentrik::UndoRegions(grids);
        break;
      case 4:
        zentrik::RedoRegions(grids);
        break;
      case 5:
        zentrik::RelevelCompressedCells(grids, edit.SelectedLevel);
        break;
    }
    if (grids.BlockLevelGrid.size() != cells) std::abort();
    if (grids.History.UndoCount + grids.History.RedoCount > zentrik::kUndoDepth) std::abort();
  }
  for (std::uint8_t level : grids.BlockLevelGrid) {
    if (level > 3) std::abort();
  }
  zentrik::DeriveChromaLevels(grids, true);
  return 0;
}
