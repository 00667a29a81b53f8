// Region undo and redo: the ring of four snapshots, the redo snapshot, and what
// the window is to show after each step.
#include "regions/region_history.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "regions/level_grids.h"

namespace zentrik {
namespace {

// A 48 x 1 picture: one row of seven cells, shown as seven digits.
struct Editing {
  Editing() { AllocateLevelGrids(grids, 48, 1); }

  std::string Grid() const {
    std::string text;
    for (std::uint8_t level : grids.BlockLevelGrid) text += static_cast<char>('0' + level);
    return text;
  }

  // A stroke as the views make it: snapshot at the press, then the cells.
  void Stroke(int cell, ExtraLevel level = ExtraLevel::CompressMore) {
    SnapshotRegions(grids);
    SetBlockLevel(grids, {cell, 0}, level);
  }

  LevelGrids grids;
};

struct Expect {
  const char* grid;
  int undo_count, redo_count, slot_index;
};

void Check(const Editing& e, const Expect& want) {
  EXPECT_EQ(e.Grid(), want.grid);
  EXPECT_EQ(e.grids.History.UndoCount, want.undo_count);
  EXPECT_EQ(e.grids.History.RedoCount, want.redo_count);
  EXPECT_EQ(e.grids.History.SlotIndex, want.slot_index);
  // The window is to show exactly what the counts allow.
  EXPECT_EQ(CanUndo(e.grids), want.undo_count > 0);
  EXPECT_EQ(CanRedo(e.grids), want.redo_count > 0);
}

// Undoes once per entry, checking what each undo leaves.
void ExpectAfterEachUndo(Editing& e, std::initializer_list<Expect> wants) {
  for (const Expect& want : wants) {
    UndoRegions(e.grids);
    SCOPED_TRACE(want.grid);
    Check(e, want);
  }
}

TEST(RegionHistory, TwoEditsUndoneAndRedoneStepByStep) {
  Editing e;
  enum Action { kStroke0, kStroke1, kUndo, kRedo };
  struct Step {
    Action action;
    Expect after;
  } steps[] = {
      // clang-format off
      {kStroke0, {"1000000", 1, 0, 1}},  // S0 kept in slot 0
      {kStroke1, {"1100000", 2, 0, 2}},  // S1 kept in slot 1
      {kUndo,    {"1000000", 1, 1, 1}},  // S2 kept as the redo snapshot
      {kUndo,    {"0000000", 0, 2, 0}},
      {kUndo,    {"0000000", 0, 2, 0}},  // nothing left to undo
      {kRedo,    {"1000000", 1, 1, 1}},
      {kRedo,    {"1100000", 2, 0, 2}},  // back to the newest state
      {kRedo,    {"1100000", 2, 0, 2}},  // nothing left to redo
      // clang-format on
  };
  for (const Step& step : steps) {
    if (step.action == kStroke0) e.Stroke(0);
    if (step.action == kStroke1) e.Stroke(1);
    if (step.action == kUndo) UndoRegions(e.grids);
    if (step.action == kRedo) RedoRegions(e.grids);
    SCOPED_TRACE(step.after.grid);
    Check(e, step.after);
  }
}

TEST(RegionHistory, FiveStrokesAndFiveUndosStopAtTheFirstStroke) {
  Editing e;
  for (int cell = 0; cell < 5; ++cell) e.Stroke(cell);
  Check(e, {"1111100", 4, 0, 1});  // the fifth snapshot overwrote slot 0
  ExpectAfterEachUndo(e, {
                             {"1111000", 3, 1, 0},
                             {"1110000", 2, 2, 3},
                             {"1100000", 1, 3, 2},
                             {"1000000", 0, 4, 1},  // the state after the first stroke
                             {"1000000", 0, 4, 1},  // the fifth undo does nothing
                         });
  // All four steps come back, across the wrap of the ring.
  for (int i = 0; i < 4; ++i) RedoRegions(e.grids);
  Check(e, {"1111100", 4, 0, 1});
}

TEST(RegionHistory, AStrokeAfterUndoDropsTheRedoSteps) {
  Editing e;
  e.Stroke(0);
  e.Stroke(1);
  e.Stroke(2);
  UndoRegions(e.grids);
  UndoRegions(e.grids);
  Check(e, {"1000000", 1, 2, 1});

  e.Stroke(5, ExtraLevel::CompressMax);
  Check(e, {"1000030", 2, 0, 2});
  RedoRegions(e.grids);
  Check(e, {"1000030", 2, 0, 2});

  // The new branch undoes to where it started, then further back.
  ExpectAfterEachUndo(e, {{"1000000", 1, 1, 1}, {"0000000", 0, 2, 0}});
  RedoRegions(e.grids);
  RedoRegions(e.grids);
  Check(e, {"1000030", 2, 0, 2});
}

// A stroke given up at its press takes its snapshot back: the history is as
// before, redo steps and a full ring included.
TEST(RegionHistory, ATakenBackSnapshotLeavesTheHistoryAsItWas) {
  struct Case {
    const char* name;
    int strokes, undos;
  } cases[] = {{"empty", 0, 0}, {"with redo steps", 3, 2}, {"full ring", 5, 0},
               {"full ring, one undone", 5, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Editing e;
    for (int cell = 0; cell < c.strokes; ++cell) e.Stroke(cell);
    for (int i = 0; i < c.undos; ++i) UndoRegions(e.grids);
    const RegionHistory before = e.grids.History;
    ReplacedSnapshot replaced;
    ASSERT_TRUE(SnapshotRegions(e.grids, replaced));
    TakeBackSnapshot(e.grids, replaced);
    EXPECT_EQ(e.grids.History.UndoCount, before.UndoCount);
    EXPECT_EQ(e.grids.History.RedoCount, before.RedoCount);
    EXPECT_EQ(e.grids.History.SlotIndex, before.SlotIndex);
    EXPECT_EQ(e.grids.History.UndoSlots, before.UndoSlots);
    // Every step undoes and redoes as it would have.
    Editing same;
    for (int cell = 0; cell < c.strokes; ++cell) same.Stroke(cell);
    for (int i = 0; i < c.undos; ++i) UndoRegions(same.grids);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(UndoRegions(e.grids), UndoRegions(same.grids));
      EXPECT_EQ(e.Grid(), same.Grid());
    }
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(RedoRegions(e.grids), RedoRegions(same.grids));
      EXPECT_EQ(e.Grid(), same.Grid());
    }
  }
}

TEST(RegionHistory, AStrokeThatChangesNothingIsStillAStep) {
  Editing e;
  e.Stroke(3);
  SnapshotRegions(e.grids);  // press and release on nothing
  Check(e, {"0001000", 2, 0, 2});
  ExpectAfterEachUndo(e, {{"0001000", 1, 1, 1}, {"0000000", 0, 2, 0}});
}

TEST(RegionHistory, WholeGridCommandsAreUndoneLikeStrokes) {
  Editing e;
  e.Stroke(2);
  SnapshotRegions(e.grids);
  FillLevelGrid(e.grids, ExtraLevel::CompressEvenMore);
  // A standard-mode toggle takes no snapshot: undo goes back past it too.
  RelevelCompressedCells(e.grids, ExtraLevel::CompressMore);
  Check(e, {"1111111", 2, 0, 2});
  ExpectAfterEachUndo(e, {{"0010000", 1, 1, 1}});
  RedoRegions(e.grids);
  Check(e, {"1111111", 2, 0, 2});
}

TEST(RegionHistory, ClearingAndANewPictureDisableBothCommands) {
  Editing e;
  e.Stroke(0);
  e.Stroke(1);
  UndoRegions(e.grids);
  ASSERT_TRUE(CanUndo(e.grids));
  ASSERT_TRUE(CanRedo(e.grids));
  ClearRegionHistory(e.grids);
  Check(e, {"1000000", 0, 0, 0});
  EXPECT_FALSE(UndoRegions(e.grids));
  EXPECT_FALSE(RedoRegions(e.grids));
  Check(e, {"1000000", 0, 0, 0});

  e.Stroke(4);
  AllocateLevelGrids(e.grids, 48, 1);
  Check(e, {"0000000", 0, 0, 0});
}

TEST(RegionHistory, NothingHappensWithoutAPicture) {
  LevelGrids none;
  // Counts left over from a released picture must not reach into missing buffers.
  none.History.UndoCount = 2;
  none.History.RedoCount = 1;
  // Nothing changed, so the window is not to be told either.
  EXPECT_FALSE(SnapshotRegions(none));
  EXPECT_FALSE(UndoRegions(none));
  EXPECT_FALSE(RedoRegions(none));
  EXPECT_TRUE(none.BlockLevelGrid.empty());
  EXPECT_EQ(none.History.UndoCount, 2);

  LevelGrids fresh;  // nothing but the grids: the operations still run
  AllocateLevelGrids(fresh, 16, 8);
  SnapshotRegions(fresh);
  UndoRegions(fresh);
  EXPECT_EQ(fresh.History.RedoCount, 1);
}

}  // namespace
}  // namespace zentrik
