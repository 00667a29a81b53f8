// Level grids: their shapes and set-up, the cell geometry of the three strokes,
// the whole-grid operations and the chroma derivation. Grids are written as rows
// of digits, top row first, so each case shows the cells it expects.
#include "regions/level_grids.h"

#include <gtest/gtest.h>

#include <climits>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/errors.h"
#include "regions/region_history.h"

namespace zentrik {
namespace {

struct Picture {
  Picture(int width, int height) { AllocateLevelGrids(grids, width, height); }

  // The block grid as "row0/row1/...".
  std::string Grid() const {
    const GridShape shape = BlockGridShape(grids.Width, grids.Height);
    std::string text;
    for (int y = 0; y < shape.rows; ++y) {
      if (y > 0) text += '/';
      for (int x = 0; x < shape.columns; ++x) {
        text += static_cast<char>('0' + grids.BlockLevelGrid[y * shape.columns + x]);
      }
    }
    return text;
  }

  // Sets the block grid from the same notation.
  void SetGrid(const std::string& text) {
    std::vector<std::uint8_t> cells;
    for (char c : text) {
      if (c != '/') cells.push_back(static_cast<std::uint8_t>(c - '0'));
    }
    ASSERT_EQ(cells.size(), grids.BlockLevelGrid.size());
    grids.BlockLevelGrid = cells;
  }

  LevelGrids grids;
};

RegionEditState Expert(ExtraLevel level) {
  RegionEditState edit;
  edit.ExpertMode = true;
  edit.SelectedLevel = level;
  return edit;
}

TEST(LevelGrids, ShapesFollowThePictureSize) {
  struct Case {
    int width, height;
    int columns, rows, chroma_columns, chroma_rows;
  } cases[] = {
      {17, 9, 3, 2, 2, 1},   // partial last block in both directions
      {1, 1, 1, 1, 1, 1},    // the smallest picture still has one cell
      {16, 16, 3, 3, 2, 2},  // multiples of 8: the border cells lie wholly outside
      {15, 7, 2, 1, 1, 1},  {1024, 768, 129, 97, 65, 49},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    Picture p(c.width, c.height);
    const std::size_t cells = static_cast<std::size_t>(c.columns * c.rows);
    EXPECT_EQ(p.grids.GridSize, c.columns * c.rows);
    EXPECT_EQ(p.grids.BlockLevelGrid, std::vector<std::uint8_t>(cells, 0));
    EXPECT_EQ(p.grids.ChromaLevelGrid.size(),
              static_cast<std::size_t>(c.chroma_columns * c.chroma_rows));
    for (const auto& slot : p.grids.History.UndoSlots) EXPECT_EQ(slot.size(), cells);
    EXPECT_EQ(p.grids.History.RedoSnapshot.size(), cells);
  }
}

TEST(LevelGrids, NewPictureStartsCleanAndReleaseFreesEverything) {
  Picture p(17, 9);
  p.SetGrid("123/321");
  SnapshotRegions(p.grids);
  ASSERT_TRUE(CanUndo(p.grids));

  AllocateLevelGrids(p.grids, 17, 9);
  EXPECT_EQ(p.Grid(), "000/000");
  EXPECT_EQ(p.grids.History.UndoCount, 0);
  EXPECT_FALSE(CanUndo(p.grids));

  ReleaseLevelGrids(p.grids);
  EXPECT_EQ(p.grids.GridSize, 0);
  EXPECT_TRUE(p.grids.BlockLevelGrid.empty());
  EXPECT_TRUE(p.grids.ChromaLevelGrid.empty());
  for (const auto& slot : p.grids.History.UndoSlots) EXPECT_TRUE(slot.empty());
  EXPECT_TRUE(p.grids.History.RedoSnapshot.empty());
}

TEST(LevelGrids, SetupThatCannotGetItsMemoryStopsWithAMessage) {
  // Buffers are sized in the order block grid, chroma grid, four undo slots, redo
  // snapshot; each one in turn fails, with both ways the standard library reports it.
  for (int failing = 1; failing <= 7; ++failing) {
    for (bool length_error : {false, true}) {
      SCOPED_TRACE("buffer " + std::to_string(failing) + (length_error ? " length" : " alloc"));
      Picture p(17, 9);  // a previous picture's grids must not survive either
      p.SetGrid("111/111");
      int call = 0;
      auto sizer = [&](std::vector<std::uint8_t>& buffer, std::size_t size) {
        if (++call == failing) {
          if (length_error) throw std::length_error("vector");
          throw std::bad_alloc();
        }
        buffer.assign(size, 0);
      };
      try {
        level_grids_internal::AllocateLevelGrids(p.grids, 800, 600, sizer);
        ADD_FAILURE() << "no failure";
      } catch (const FatalLibraryError& failure) {
        EXPECT_EQ(failure.caption, kFatalErrorCaption);
        EXPECT_NE(std::string(failure.what()).find("memory"), std::string::npos);
      }
      EXPECT_EQ(p.grids.GridSize, 0);
      EXPECT_TRUE(p.grids.BlockLevelGrid.empty());
      EXPECT_TRUE(p.grids.ChromaLevelGrid.empty());
      for (const auto& slot : p.grids.History.UndoSlots) EXPECT_TRUE(slot.empty());
      EXPECT_TRUE(p.grids.History.RedoSnapshot.empty());
      EXPECT_FALSE(CanUndo(p.grids));
    }
  }
}

TEST(LevelGrids, SetupRefusesSizesWithoutAGrid) {
  struct Case {
    int width, height;
  } cases[] = {{0, 10}, {10, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    Picture p(17, 9);
    EXPECT_THROW(AllocateLevelGrids(p.grids, c.width, c.height), FatalLibraryError);
    EXPECT_TRUE(p.grids.BlockLevelGrid.empty());
  }
}

TEST(LevelGrids, WritesWithoutAMatchingGridAreSkipped) {
  RegionEditState edit = Expert(ExtraLevel::CompressMax);
  LevelGrids none;  // no grid at all
  none.Width = 17;
  none.Height = 9;
  PaintRectangleCells(none, edit, {0, 0}, {100, 100});
  PaintLineCells(none, edit, {0, 0}, {100, 100});
  EXPECT_FALSE(SetBlockLevel(none, {0, 0}, ExtraLevel::CompressMore));
  EXPECT_EQ(BlockLevelAt(none, {0, 0}), ExtraLevel::NoCompression);
  DeriveChromaLevels(none, true);
  EXPECT_TRUE(none.BlockLevelGrid.empty());

  // A size that no longer matches the grid (a new import under way) must not be
  // used to place cells in the old buffer.
  Picture p(17, 9);
  p.grids.Width = 40;
  PaintRectangleCells(p.grids, edit, {0, 0}, {100, 100});
  p.grids.Width = 17;
  EXPECT_EQ(p.Grid(), "000/000");
}

TEST(LevelGrids, CellOfAPixelTruncatesTowardZero) {
  struct Case {
    Point pixel;
    Cell cell;
  } cases[] = {
      {{0, 0}, {0, 0}},
      {{7, 7}, {0, 0}},
      {{8, 15}, {1, 1}},
      {{-1, -7}, {0, 0}},
      {{-8, -9}, {-1, -1}},
      {{-16, -17}, {-2, -2}},
      {{INT32_MIN, INT32_MAX}, {-268435456, 268435455}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.pixel.x) + "," + std::to_string(c.pixel.y));
    EXPECT_EQ(CellOf(c.pixel), c.cell);
  }
}

TEST(LevelGrids, CornersBoundTheCellsBetweenTwoPositions) {
  struct Case {
    Point a, b, low, high;
  } cases[] = {
      {{3, 3}, {3, 3}, {0, 0}, {8, 8}},
      {{7, 0}, {8, 0}, {0, 0}, {16, 8}},
      {{8, 0}, {7, 0}, {0, 0}, {16, 8}},
      {{-5, -5}, {10, 2}, {0, 0}, {16, 8}},
      {{-20, -20}, {-1, -1}, {-16, -16}, {0, 0}},
      {{-3, 5}, {-3, 5}, {0, 0}, {0, 8}},
      {{30, 2}, {9, 17}, {8, 0}, {32, 24}},
      // The high corner of the last representable pixel saturates instead of wrapping.
      {{INT32_MAX, INT32_MAX},
       {INT32_MAX, INT32_MAX},
       {INT32_MAX / 8 * 8, INT32_MAX / 8 * 8},
       {INT32_MAX, INT32_MAX}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.a.x) + "," + std::to_string(c.a.y) + " " + std::to_string(c.b.x) +
                 "," + std::to_string(c.b.y));
    EXPECT_EQ(CellLowCorner(c.a, c.b), c.low);
    EXPECT_EQ(CellHighCorner(c.a, c.b), c.high);
  }
}

TEST(LevelGrids, RectangleStrokePaintsEveryTouchedCellInsideTheGrid) {
  struct Case {
    const char* name;
    Point start, end;
    const char* grid;  // 40 x 24 picture: 6 columns, 4 rows
  } cases[] = {
      {"one spot", {3, 3}, {3, 3}, "200000/000000/000000/000000"},
      {"across a cell border", {7, 0}, {8, 0}, "220000/000000/000000/000000"},
      {"wholly above and left", {-20, -20}, {-1, -1}, "000000/000000/000000/000000"},
      {"from outside", {-5, -5}, {10, 2}, "220000/000000/000000/000000"},
      {"end before start", {20, 15}, {9, 1}, "022000/022000/000000/000000"},
      {"past the border cells", {30, 10}, {500, 500}, "000000/000222/000222/000222"},
      {"whole range",
       {INT32_MIN, INT32_MIN},
       {INT32_MAX, INT32_MAX},
       "222222/222222/222222/222222"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Picture p(40, 24);
    PaintRectangleCells(p.grids, Expert(ExtraLevel::CompressEvenMore), c.start, c.end);
    EXPECT_EQ(p.Grid(), c.grid);
  }
}

TEST(LevelGrids, RectangleAndFreehandRemoveInStandardModeWhileLineUsesTheLevel) {
  RegionEditState standard;
  standard.ExpertMode = false;
  standard.SelectedLevel = ExtraLevel::CompressMax;
  EXPECT_EQ(StrokeLevel(standard), ExtraLevel::NoCompression);
  EXPECT_EQ(StrokeLevel(Expert(ExtraLevel::CompressMax)), ExtraLevel::CompressMax);

  Picture p(17, 9);
  FillLevelGrid(p.grids, ExtraLevel::CompressMore);
  PaintRectangleCells(p.grids, standard, {0, 0}, {0, 0});
  const Point freehand[] = {{20, 4}, {20, 12}};  // press in (2,0), one move into (2,1)
  PaintFreehandStroke(p.grids, standard, freehand);
  PaintLineCells(p.grids, standard, {8, 0}, {8, 8});
  EXPECT_EQ(p.Grid(), "031/130");
}

TEST(LevelGrids, LineTraceRecordsOneEntryPerCell) {
  struct Case {
    const char* name;
    Point start, end;
    std::vector<Cell> cells;
  } cases[] = {
      {"three cells", {0, 0}, {23, 0}, {{0, 0}, {1, 0}, {2, 0}}},
      {"a point", {-3, 4}, {-3, 4}, {{0, 0}}},
      {"diagonal", {0, 0}, {15, 15}, {{0, 0}, {1, 1}}},
      {"upward through zero", {5, 0}, {5, -17}, {{0, 0}, {0, -1}, {0, -2}}},
      {"shallow slope", {0, 0}, {16, 8}, {{0, 0}, {1, 0}, {1, 1}, {2, 1}}},
      {"steep slope back", {8, 16}, {0, 0}, {{1, 2}, {0, 1}, {0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StrokeCellList list;
    const int count = TraceLineCells(c.start, c.end, list);
    ASSERT_EQ(count, static_cast<int>(c.cells.size()));
    EXPECT_EQ(std::vector<Cell>(list.Listed().begin(), list.Listed().end()), c.cells);
  }
}

TEST(LevelGrids, LineTraceStopsAtFiveHundredCells) {
  StrokeCellList list;
  EXPECT_EQ(TraceLineCells({0, 0}, {8 * 600, 0}, list), 500);
  EXPECT_EQ(list.cells[499], (Cell{499, 0}));

  // Opposite ends of the coordinate range: no overflow, and no four-billion-step walk.
  EXPECT_EQ(TraceLineCells({INT32_MIN, 3}, {INT32_MAX, -3}, list), 500);
  EXPECT_EQ(list.cells[0], (Cell{INT32_MIN / 8, 0}));
  EXPECT_EQ(list.cells[499], (Cell{INT32_MIN / 8 + 499, 0}));
}

TEST(LevelGrids, LineStrokePaintsItsListedCellsInsideTheGrid) {
  struct Case {
    const char* name;
    int width, height;
    Point start, end;
    const char* grid;
  } cases[] = {
      {"pixel at x = -3", 17, 9, {-3, 12}, {-3, 12}, "000/100"},
      {"leaving both sides", 17, 9, {-20, 4}, {30, 4}, "111/000"},
      {"diagonal", 17, 9, {0, 0}, {15, 15}, "100/010"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Picture p(c.width, c.height);
    RegionEditState edit = Expert(ExtraLevel::CompressMore);
    PaintLineCells(p.grids, edit, c.start, c.end);
    EXPECT_EQ(p.Grid(), c.grid);
  }

  // A line of more than 500 cells paints its first 500.
  Picture wide(8 * 600, 1);
  RegionEditState edit = Expert(ExtraLevel::CompressMore);
  PaintLineCells(wide.grids, edit, {0, 0}, {8 * 600 - 1, 0});
  EXPECT_EQ(BlockLevelAt(wide.grids, {499, 0}), ExtraLevel::CompressMore);
  EXPECT_EQ(BlockLevelAt(wide.grids, {500, 0}), ExtraLevel::NoCompression);
}

TEST(LevelGrids, FreehandCollectsEachCellOnceUpToFiveHundred) {
  RegionEditState edit;
  StartStrokeCells(edit);
  EXPECT_TRUE(AddFreehandCell(edit, {3, 3}));
  EXPECT_FALSE(AddFreehandCell(edit, {5, 1}));  // same cell
  EXPECT_TRUE(AddFreehandCell(edit, {12, 3}));
  EXPECT_FALSE(AddFreehandCell(edit, {-7, 0}));  // back in the first cell: no new vertex
  EXPECT_TRUE(AddFreehandCell(edit, {-8, 0}));
  EXPECT_EQ(edit.StrokeCells.count, 3);

  StartStrokeCells(edit);
  for (int i = 0; i < 500; ++i) ASSERT_TRUE(AddFreehandCell(edit, {8 * i, 0}));
  EXPECT_FALSE(AddFreehandCell(edit, {8 * 500, 0}));
  EXPECT_EQ(edit.StrokeCells.count, 500);
}

TEST(LevelGrids, PolygonTestIncludesVerticesAndTruncatesTheCrossing) {
  // Triangle listed (0,0), (0,3), (7,0). Its slanted edge crosses row 1 at
  // 7 - 7/3 and row 2 at 7 - 14/3: truncation toward zero puts the crossings at 5
  // and 3, where rounding down would put them at 4 and 2.
  RegionEditState edit;
  for (Cell c : {Cell{0, 0}, Cell{0, 3}, Cell{7, 0}}) {
    edit.StrokeCells.cells[edit.StrokeCells.count++] = c;
  }
  struct Case {
    Cell cell;
    bool inside;
  } cases[] = {
      {{0, 0}, true},   {{7, 0}, true},  {{0, 3}, true}, {{1, 1}, true},
      {{4, 1}, true},   {{5, 1}, false}, {{2, 2}, true}, {{3, 2}, false},
      {{-1, 1}, false}, {{1, 3}, false}, {{6, 0}, true}, {{1, -1}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.cell.x) + "," + std::to_string(c.cell.y));
    EXPECT_EQ(IsCellInFreehandPolygon(edit, c.cell), c.inside);
  }
  RegionEditState empty;
  EXPECT_FALSE(IsCellInFreehandPolygon(empty, {0, 0}));

  // Cells far apart: the crossing is still exact.
  RegionEditState far;
  for (Cell c : {Cell{0, 0}, Cell{0, 200000}, Cell{200000, 0}}) {
    far.StrokeCells.cells[far.StrokeCells.count++] = c;
  }
  EXPECT_TRUE(IsCellInFreehandPolygon(far, {99999, 100000}));
  EXPECT_FALSE(IsCellInFreehandPolygon(far, {100000, 100000}));
}

// Pixel positions at the middle of the listed cells.
std::vector<Point> Through(std::initializer_list<Cell> cells) {
  std::vector<Point> points;
  for (Cell c : cells) points.push_back({8 * c.x + 4, 8 * c.y + 4});
  return points;
}

TEST(LevelGrids, FreehandStrokePaintsThePolygonAndItsInside) {
  struct Case {
    const char* name;
    std::vector<Point> positions;
    const char* grid;  // 48 x 48 picture: 7 x 7 cells
  } cases[] = {
      {"press and release", Through({{2, 2}}),
       "0000000/0000000/0000000/0000000/0000000/0000000/0000000"},
      {"one new cell", Through({{2, 2}, {3, 2}}),
       "0000000/0000000/0003000/0000000/0000000/0000000/0000000"},
      // clang-format off
      {"ring of 5 x 5 back to the start",
       Through({{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {5, 2}, {5, 3}, {5, 4}, {5, 5}, {4, 5},
                {3, 5}, {2, 5}, {1, 5}, {1, 4}, {1, 3}, {1, 2}, {1, 1}}),
       "0000000/0333330/0333330/0333330/0333330/0333330/0000000"},
      // clang-format on
      // Four corners only: cells on the right and bottom edges between the corners
      // fall outside the half-open crossing rule; the corners are vertices.
      {"revisits add nothing", Through({{1, 1}, {4, 1}, {4, 4}, {4, 1}, {1, 4}, {1, 1}, {4, 4}}),
       "0000000/0333300/0333000/0333000/0300300/0000000/0000000"},
      // A move is ignored while the pointer stays in the cell of the last recorded
      // position, so the press cell enters only when the pointer comes back to it.
      {"moves inside the press cell",
       {{3, 3}, {5, 6}},
       "0000000/0000000/0000000/0000000/0000000/0000000/0000000"},
      {"press cell left at once",
       {{3, 3}, {5, 6}, {12, 4}},
       "0300000/0000000/0000000/0000000/0000000/0000000/0000000"},
      // Pixels -7 .. -1 have their own corners: a move from there into cell 0 counts.
      {"from left of the picture into cell 0",
       {{-3, 4}, {3, 4}},
       "3000000/0000000/0000000/0000000/0000000/0000000/0000000"},
      {"partly outside the picture",
       {{-20, -20}, {20, -20}, {20, 20}, {-20, 20}, {-20, -20}},  // cells -2 .. 2
       "3300000/3300000/0030000/0000000/0000000/0000000/0000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Picture p(48, 48);
    RegionEditState edit = Expert(ExtraLevel::CompressMax);
    PaintFreehandStroke(p.grids, edit, c.positions);
    EXPECT_EQ(p.Grid(), c.grid);
    EXPECT_EQ(edit.StrokeCells.count, 0);
  }
}

TEST(LevelGrids, FreehandPolygonFarOutsideStaysQuickAndPaintsItsPartInside) {
  Picture p(17, 9);
  RegionEditState edit = Expert(ExtraLevel::CompressMore);
  const Point positions[] = {{0, 0},
                             {-100000000, -100000000},
                             {100000000, -100000000},
                             {100000000, 100000000},
                             {-100000000, 100000000}};
  PaintFreehandStroke(p.grids, edit, positions);
  EXPECT_EQ(p.Grid(), "111/111");
}

TEST(LevelGrids, WholeGridOperationsReachTheBorderCells) {
  Picture p(17, 9);
  FillLevelGrid(p.grids, ExtraLevel::CompressMax);
  EXPECT_EQ(p.Grid(), "333/333");

  struct Case {
    const char* before;
    ExtraLevel level;
    const char* after;
  } cases[] = {
      {"013/310", ExtraLevel::CompressEvenMore, "022/220"},
      {"013/310", ExtraLevel::CompressMore, "011/110"},
      {"000/000", ExtraLevel::CompressMax, "000/000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    p.SetGrid(c.before);
    RelevelCompressedCells(p.grids, c.level);
    EXPECT_EQ(p.Grid(), c.after);
  }
}

TEST(LevelGrids, ChromaSquareTakesTheLeastCompressedBlockInsideTheGrid) {
  struct Case {
    const char* name;
    int width, height;
    const char* blocks;
    std::vector<std::uint8_t> chroma;
  } cases[] = {
      // 17 x 9: 3 x 2 blocks, 2 x 1 squares. Square 1 has only column 2 inside;
      // column 0 of the next row holds the 1 that a wrapped index would pick up.
      {"17x9", 17, 9, "232/123", {1, 2}},
      {"all at the maximum", 17, 9, "333/333", {3, 3}},
      {"values above the maximum", 17, 9, "777/777", {3, 3}},
      // 9 x 17: 2 x 3 blocks, 1 x 2 squares; square (0, 1) has only row 2 inside.
      {"bottom edge", 9, 17, "11/11/32", {1, 2}},
      {"1x1", 1, 1, "2", {2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Picture p(c.width, c.height);
    p.SetGrid(c.blocks);
    DeriveChromaLevels(p.grids, true);
    EXPECT_EQ(p.grids.ChromaLevelGrid, c.chroma);
  }
}

TEST(LevelGrids, ChromaGridIsLeftAloneOutsideStandardMode) {
  Picture p(17, 9);
  p.SetGrid("111/111");
  p.grids.ChromaLevelGrid = {9, 9};
  DeriveChromaLevels(p.grids, false);
  EXPECT_EQ(p.grids.ChromaLevelGrid, (std::vector<std::uint8_t>{9, 9}));
}

}  // namespace
}  // namespace zentrik
