#include "regions/level_grids.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>

#include "base/errors.h"
#include "regions/region_history.h"

namespace zentrik {
namespace {

constexpr std::uint8_t Byte(ExtraLevel level) { return static_cast<std::uint8_t>(level); }

std::int32_t Saturate(std::int64_t value) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX));
}

// The block grid as the picture size describes it, or no grid when the buffer does
// not match (not set up yet, or already released).
GridShape LiveBlockShape(const LevelGrids& grids) {
  const GridShape shape = BlockGridShape(grids.Width, grids.Height);
  const std::int64_t cells = std::int64_t{shape.columns} * shape.rows;
  if (shape.columns <= 0 || shape.rows <= 0 ||
      static_cast<std::int64_t>(grids.BlockLevelGrid.size()) != cells) {
    return {};
  }
  return shape;
}

bool Inside(const GridShape& shape, std::int64_t x, std::int64_t y) {
  return x >= 0 && y >= 0 && x < shape.columns && y < shape.rows;
}

std::size_t IndexOf(const GridShape& shape, std::int64_t x, std::int64_t y) {
  return static_cast<std::size_t>(y * shape.columns + x);
}

// Writes every grid cell of the inclusive box; cells of the box outside the grid are
// skipped. Clipping first keeps far-off positions from costing time.
template <typename Keep>
void PaintBox(LevelGrids& grids, std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
              ExtraLevel level, Keep keep) {
  const GridShape shape = LiveBlockShape(grids);
  const std::int64_t first_x = std::max<std::int64_t>(x0, 0);
  const std::int64_t first_y = std::max<std::int64_t>(y0, 0);
  const std::int64_t last_x = std::min<std::int64_t>(x1, shape.columns - 1);
  const std::int64_t last_y = std::min<std::int64_t>(y1, shape.rows - 1);
  for (std::int64_t y = first_y; y <= last_y; ++y) {
    for (std::int64_t x = first_x; x <= last_x; ++x) {
      if (Inside(shape, x, y) && keep(x, y)) {
        grids.BlockLevelGrid[IndexOf(shape, x, y)] = Byte(level);
      }
    }
  }
}

void AppendCell(StrokeCellList& list, Cell cell) {
  if (list.count < kMaxStrokeCells) list.cells[list.count++] = cell;
}

void SizeWithStandardVector(std::vector<std::uint8_t>& buffer, std::size_t size) {
  buffer.assign(size, 0);
}

}  // namespace

ExtraLevel StrokeLevel(const RegionEditState& edit) {
  return edit.ExpertMode ? edit.SelectedLevel : ExtraLevel::NoCompression;
}

Cell CellOf(Point pixel) { return {pixel.x / 8, pixel.y / 8}; }

GridShape BlockGridShape(int width, int height) { return {width / 8 + 1, height / 8 + 1}; }

GridShape ChromaGridShape(int width, int height) { return {width / 16 + 1, height / 16 + 1}; }

void AllocateLevelGrids(LevelGrids& grids, int width, int height) {
  level_grids_internal::AllocateLevelGrids(grids, width, height, SizeWithStandardVector);
}

void level_grids_internal::AllocateLevelGrids(LevelGrids& grids, int width, int height,
                                              const BufferSizer& sizer) {
  ReleaseLevelGrids(grids);
  ClearRegionHistory(grids);
  if (width <= 0 || height <= 0) {
    throw FatalLibraryError("Cannot set up the region grids of a picture of " +
                            std::to_string(width) + " x " + std::to_string(height) + " pixels");
  }
  const GridShape block = BlockGridShape(width, height);
  const GridShape chroma = ChromaGridShape(width, height);
  const std::int64_t block_cells = std::int64_t{block.columns} * block.rows;
  const std::int64_t chroma_cells = std::int64_t{chroma.columns} * chroma.rows;
  const std::string no_memory = "Not enough memory for the region grids of a picture of " +
                                std::to_string(width) + " x " + std::to_string(height) + " pixels";
  if (block_cells > INT_MAX) throw FatalLibraryError(no_memory);
  try {
    sizer(grids.BlockLevelGrid, static_cast<std::size_t>(block_cells));
    sizer(grids.ChromaLevelGrid, static_cast<std::size_t>(chroma_cells));
    for (std::vector<std::uint8_t>& slot : grids.History.UndoSlots) {
      sizer(slot, static_cast<std::size_t>(block_cells));
    }
    sizer(grids.History.RedoSnapshot, static_cast<std::size_t>(block_cells));
  } catch (const std::bad_alloc&) {
    // Half a set of buffers is no use: the grid and its history exist together or
    // not at all.
    ReleaseLevelGrids(grids);
    throw FatalLibraryError(no_memory);
  } catch (const std::length_error&) {
    ReleaseLevelGrids(grids);
    throw FatalLibraryError(no_memory);
  }
  std::fill(grids.BlockLevelGrid.begin(), grids.BlockLevelGrid.end(),
            Byte(ExtraLevel::NoCompression));
  grids.Width = width;
  grids.Height = height;
  grids.GridSize = static_cast<int>(block_cells);
}

void ReleaseLevelGrids(LevelGrids& grids) {
  // swap with empties so the memory really goes back, not just the sizes
  std::vector<std::uint8_t>().swap(grids.BlockLevelGrid);
  std::vector<std::uint8_t>().swap(grids.ChromaLevelGrid);
  for (std::vector<std::uint8_t>& slot : grids.History.UndoSlots) {
    std::vector<std::uint8_t>().swap(slot);
  }
  std::vector<std::uint8_t>().swap(grids.History.RedoSnapshot);
  grids.Width = 0;
  grids.Height = 0;
  grids.GridSize = 0;
}

ExtraLevel BlockLevelAt(const LevelGrids& grids, Cell cell) {
  const GridShape shape = LiveBlockShape(grids);
  if (!Inside(shape, cell.x, cell.y)) return ExtraLevel::NoCompression;
  return static_cast<ExtraLevel>(grids.BlockLevelGrid[IndexOf(shape, cell.x, cell.y)]);
}

bool SetBlockLevel(LevelGrids& grids, Cell cell, ExtraLevel level) {
  const GridShape shape = LiveBlockShape(grids);
  if (!Inside(shape, cell.x, cell.y)) return false;
  grids.BlockLevelGrid[IndexOf(shape, cell.x, cell.y)] = Byte(level);
  return true;
}

void FillLevelGrid(LevelGrids& grids, ExtraLevel level) {
  std::fill(grids.BlockLevelGrid.begin(), grids.BlockLevelGrid.end(), Byte(level));
}

void RelevelCompressedCells(LevelGrids& grids, ExtraLevel level) {
  for (std::uint8_t& cell : grids.BlockLevelGrid) {
    if (cell != Byte(ExtraLevel::NoCompression)) cell = Byte(level);
  }
}

Point CellLowCorner(Point a, Point b) {
  return {std::min(a.x, b.x) / 8 * 8, std::min(a.y, b.y) / 8 * 8};
}

Point CellHighCorner(Point a, Point b) {
  // 64-bit so that a position near the top of the range cannot overflow; a corner
  // beyond it is far outside any grid, so saturating it paints the same cells.
  const std::int64_t x = (std::int64_t{std::max(a.x, b.x)} + 8) / 8 * 8;
  const std::int64_t y = (std::int64_t{std::max(a.y, b.y)} + 8) / 8 * 8;
  return {Saturate(x), Saturate(y)};
}

void PaintRectangleCells(LevelGrids& grids, const RegionEditState& edit, Point start, Point end) {
  const Point low = CellLowCorner(start, end);
  const Point high = CellHighCorner(start, end);
  PaintBox(grids, low.x / 8, low.y / 8, std::int64_t{high.x / 8} - 1, std::int64_t{high.y / 8} - 1,
           StrokeLevel(edit), [](std::int64_t, std::int64_t) { return true; });
}

int TraceLineCells(Point start, Point end, StrokeCellList& list) {
  // Differences and the error term in 64 bits: two positions at opposite ends of the
  // 32-bit range are still a valid line.
  std::int64_t big = std::llabs(std::int64_t{end.x} - start.x);
  std::int64_t small = std::llabs(std::int64_t{end.y} - start.y);
  const int sx = (end.x > start.x) - (end.x < start.x);
  const int sy = (end.y > start.y) - (end.y < start.y);
  const bool steep = big < small;
  if (steep) std::swap(big, small);

  std::int64_t e = 2 * small - big;
  std::int64_t x = start.x;
  std::int64_t y = start.y;
  list.count = 0;
  AppendCell(list, CellOf(start));
  // Once the list is full no later cell can enter it, so the rest of the walk is
  // skipped; that also bounds the time of a line between far-off positions.
  for (std::int64_t step = 0; step < big && list.count < kMaxStrokeCells; ++step) {
    while (e >= 0) {
      if (steep) {
        x += sx;
      } else {
        y += sy;
      }
      e -= 2 * big;
    }
    if (steep) {
      y += sy;
    } else {
      x += sx;
    }
    e += 2 * small;
    const Cell cell = CellOf({static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)});
    if (!(cell == list.cells[list.count - 1])) AppendCell(list, cell);
  }
  return list.count;
}

void PaintLineCells(LevelGrids& grids, RegionEditState& edit, Point start, Point end) {
  TraceLineCells(start, end, edit.StrokeCells);
  for (const Cell& cell : edit.StrokeCells.Listed()) {
    SetBlockLevel(grids, cell, edit.SelectedLevel);
  }
}

void StartStrokeCells(RegionEditState& edit) { edit.StrokeCells.count = 0; }

bool MovesToAnotherCell(Point last, Point position) {
  return CellLowCorner(position, position) != CellLowCorner(last, last) ||
         CellHighCorner(position, position) != CellHighCorner(last, last);
}

bool AddFreehandCell(RegionEditState& edit, Point pixel) {
  StrokeCellList& list = edit.StrokeCells;
  if (list.count >= kMaxStrokeCells) return false;
  const Cell cell = CellOf(pixel);
  const std::span<const Cell> listed = list.Listed();
  if (std::find(listed.begin(), listed.end(), cell) != listed.end()) return false;
  AppendCell(list, cell);
  return true;
}

bool IsCellInFreehandPolygon(const RegionEditState& edit, Cell cell) {
  const std::span<const Cell> v = edit.StrokeCells.Listed();
  if (v.empty()) return false;
  const std::int32_t px = cell.x;
  const std::int32_t py = cell.y;
  bool inside = false;
  std::size_t j = v.size() - 1;
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (v[i] == cell) return true;
    if ((v[i].y <= py && py < v[j].y) || (v[j].y <= py && py < v[i].y)) {
      // Integer crossing with truncating division. Cells are pixels / 8, so every
      // difference fits 32 bits, but the product of two may not: it is formed in 64
      // bits, which gives the 32-bit result wherever that one does not overflow.
      // py lies between the two ends, so the quotient is at most |xj - xi| and the
      // crossing lies between xi and xj: it fits 32 bits again.
      const std::int64_t product = (std::int64_t{py} - v[i].y) * (std::int64_t{v[j].x} - v[i].x);
      const std::int32_t xc =
          static_cast<std::int32_t>(v[i].x + product / (std::int64_t{v[j].y} - v[i].y));
      if (px < xc) inside = !inside;
    }
    j = i;
  }
  return inside;
}

void PaintFreehandPolygon(LevelGrids& grids, const RegionEditState& edit) {
  std::int64_t min_x = 9999999, min_y = 9999999, max_x = -1, max_y = -1;
  for (const Cell& c : edit.StrokeCells.Listed()) {
    min_x = std::min<std::int64_t>(min_x, c.x);
    min_y = std::min<std::int64_t>(min_y, c.y);
    max_x = std::max<std::int64_t>(max_x, c.x);
    max_y = std::max<std::int64_t>(max_y, c.y);
  }
  PaintBox(grids, min_x, min_y, max_x, max_y, StrokeLevel(edit),
           [&edit](std::int64_t x, std::int64_t y) {
             return IsCellInFreehandPolygon(
                 edit, {static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)});
           });
}

void PaintFreehandStroke(LevelGrids& grids, RegionEditState& edit,
                         std::span<const Point> positions) {
  StartStrokeCells(edit);
  if (!positions.empty()) {
    Point last = positions[0];
    for (const Point position : positions.subspan(1)) {
      if (!MovesToAnotherCell(last, position)) continue;
      AddFreehandCell(edit, position);
      last = position;
    }
  }
  PaintFreehandPolygon(grids, edit);
  StartStrokeCells(edit);
}

void DeriveChromaLevels(LevelGrids& grids, bool standard_mode) {
  if (!standard_mode) return;
  const GridShape block = LiveBlockShape(grids);
  const GridShape chroma = ChromaGridShape(grids.Width, grids.Height);
  if (block.columns == 0 || static_cast<std::int64_t>(grids.ChromaLevelGrid.size()) !=
                                std::int64_t{chroma.columns} * chroma.rows) {
    return;
  }
  // Square (cx, cy) covers blocks 2cx..2cx+1 of rows 2cy..2cy+1; its first block
  // column and row are always inside the block grid, the second may not be. Runs
  // before every pass, so it goes row by row without a test per block.
  const std::uint8_t most = Byte(ExtraLevel::CompressMax);
  const std::uint8_t* blocks = grids.BlockLevelGrid.data();
  for (int cy = 0; cy < chroma.rows; ++cy) {
    std::uint8_t* out = grids.ChromaLevelGrid.data() + IndexOf(chroma, 0, cy);
    std::fill(out, out + chroma.columns, most);
    for (int by = 2 * cy; by < std::min(2 * cy + 2, block.rows); ++by) {
      const std::uint8_t* row = blocks + IndexOf(block, 0, by);
      int bx = 0;
      for (; bx + 1 < block.columns; bx += 2)
        out[bx / 2] = std::min({out[bx / 2], row[bx], row[bx + 1]});
      if (bx < block.columns) out[bx / 2] = std::min(out[bx / 2], row[bx]);
    }
  }
}

}  // namespace zentrik
