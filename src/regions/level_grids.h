// The level grids and the strokes that paint them.
//
// LevelGrids (level_grid_set.h) holds two grids of extra-compression levels:
// BlockLevelGrid, one byte per 8 x 8 block, (W / 8 + 1) columns by (H / 8 + 1)
// rows, row-major with row 0 at the top; and ChromaLevelGrid, one byte per 16 x 16
// square, (W / 16 + 1) by (H / 16 + 1), which is never painted but derived from
// the block grid before every pass. The extra column and row are real cells: they
// cover the partial block or lie wholly outside the picture, and are painted like
// any other.
//
// Positions handed in are picture pixels and may lie anywhere, negative included,
// because a drag goes on beyond the window. Every division truncates toward zero,
// so pixels -7 .. -1 belong to cell 0. Cells outside the grid are skipped one by
// one: a stroke that leaves the picture paints only its part inside. Nothing here
// starts a compression pass; the caller decides when to recompress.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "regions/level_grid_set.h"

namespace zentrik {

enum class ExtraLevel : std::uint8_t {
  NoCompression = 0,
  CompressMore = 1,
  CompressEvenMore = 2,
  CompressMax = 3,
};

enum class SelectionTool : std::uint8_t { Rectangle = 0, Line = 1, Freehand = 2 };

// A picture position in pixels.
struct Point {
  std::int32_t x = 0;
  std::int32_t y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

// A grid cell by column and row; it need not lie inside the grid.
struct Cell {
  std::int32_t x = 0;
  std::int32_t y = 0;
  friend bool operator==(const Cell&, const Cell&) = default;
};

inline constexpr int kMaxStrokeCells = 500;

// The cells of the Line or Freehand stroke in progress: fixed capacity, never grown.
struct StrokeCellList {
  std::array<Cell, kMaxStrokeCells> cells{};
  int count = 0;  // 0..500 valid entries
  std::span<const Cell> Listed() const { return {cells.data(), static_cast<std::size_t>(count)}; }
};

// The region-editing state: one per program, it outlives pictures.
struct RegionEditState {
  ExtraLevel SelectedLevel = ExtraLevel::CompressMore;
  SelectionTool Tool = SelectionTool::Rectangle;
  bool ExpertMode = false;
  bool StrokesPending = false;    // a stroke ended with Shift or Ctrl: the pass waits
  bool WholeImageFilled = false;  // a whole-image fill with a compressing level just ran
  StrokeCellList StrokeCells;     // meaningful only between press and release
};

// The level written by Rectangle and Freehand strokes: the selected level in
// expert mode; in standard mode the mouse only takes extra compression away.
ExtraLevel StrokeLevel(const RegionEditState& edit);

// The cell of a pixel, truncating toward zero.
Cell CellOf(Point pixel);

// Grid shapes of a picture size, in cells.
struct GridShape {
  int columns = 0;
  int rows = 0;
};
GridShape BlockGridShape(int width, int height);
GridShape ChromaGridShape(int width, int height);

// Sizes both grids (the block grid all NoCompression, the chroma grid undefined
// until derived) and the five history buffers, sets Width, Height and GridSize and
// clears the history. Every later write places its cells by Width and Height and
// skips all cells while they no longer describe the grid. When the memory cannot
// be had, or the size makes no grid, nothing is left allocated and
// FatalLibraryError (base/errors.h) is thrown with the message to show: the
// picture setup must not go on. The caller tells the window that the history is
// empty.
void AllocateLevelGrids(LevelGrids& grids, int width, int height);

// Frees the grids and the history buffers; Width, Height and GridSize become 0.
void ReleaseLevelGrids(LevelGrids& grids);

// Level of a block cell; NoCompression for a cell outside the grid.
ExtraLevel BlockLevelAt(const LevelGrids& grids, Cell cell);

// Writes one block cell if it lies inside the grid; returns whether it did.
bool SetBlockLevel(LevelGrids& grids, Cell cell, ExtraLevel level);

// Every cell, border cells included, := level.
void FillLevelGrid(LevelGrids& grids, ExtraLevel level);

// Every cell that is not NoCompression := level.
void RelevelCompressedCells(LevelGrids& grids, ExtraLevel level);

// The pixel corners of the band of cells between two positions: the low corner is
// inclusive, the high one exclusive. For pixels -7 .. -1 the high corner is 0, so
// a rectangle that stays left of or above the picture paints nothing.
Point CellLowCorner(Point a, Point b);
Point CellHighCorner(Point a, Point b);

// Writes StrokeLevel into every cell of the rectangle between the two positions,
// both corners included.
void PaintRectangleCells(LevelGrids& grids, const RegionEditState& edit, Point start, Point end);

// Fills the list with the cells that a pixel walk from start to end crosses, one
// entry per change of cell, at most 500 (later cells are dropped); returns the
// count, at least 1.
int TraceLineCells(Point start, Point end, StrokeCellList& list);

// Traces the line into StrokeCells and writes SelectedLevel into each listed cell,
// in standard mode too.
void PaintLineCells(LevelGrids& grids, RegionEditState& edit, Point start, Point end);

// Empties StrokeCells; a stroke calls it at the press.
void StartStrokeCells(RegionEditState& edit);

// Whether a pointer move to position leaves the cell of the last recorded position
// last. A move that stays in that cell changes no stroke: every stroke ignores it.
// Cells are compared by their pixel corners, as the feedback marks them.
bool MovesToAnotherCell(Point last, Point position);

// Appends the position's cell to StrokeCells unless it is already listed or the
// list is full; returns whether it was appended.
bool AddFreehandCell(RegionEditState& edit, Point pixel);

// Even-odd test against the closed polygon of StrokeCells; listed cells are always
// inside. The listed cells are cells of pixel positions (as AddFreehandCell makes
// them), so no coordinate exceeds 2^28 in magnitude.
bool IsCellInFreehandPolygon(const RegionEditState& edit, Cell cell);

// Writes StrokeLevel into every cell of the StrokeCells polygon. An empty list
// paints nothing.
void PaintFreehandPolygon(LevelGrids& grids, const RegionEditState& edit);

// A whole freehand stroke from pointer positions: positions[0] is the press, which
// adds no cell by itself; every later position is a pointer move, handled as the
// window handles one (a move within the cell of the last recorded position is
// ignored). Leaves the list empty, as the release does.
void PaintFreehandStroke(LevelGrids& grids, RegionEditState& edit,
                         std::span<const Point> positions);

// Standard colour mode only (standard_mode): each chroma square := the smallest of
// 3 and the levels of its blocks that lie inside the block grid. Other modes leave
// it untouched.
void DeriveChromaLevels(LevelGrids& grids, bool standard_mode);

namespace level_grids_internal {
// Sizes one buffer; tests replace it to make an allocation fail.
using BufferSizer = std::function<void(std::vector<std::uint8_t>&, std::size_t)>;
void AllocateLevelGrids(LevelGrids& grids, int width, int height, const BufferSizer& sizer);
}  // namespace level_grids_internal

}  // namespace zentrik
