// Region undo and redo: the ring of four snapshots, the redo snapshot, and what
// the window is told after each step.
#include "regions/region_history.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "engine/headless.h"
#include "engine/picture_state.h"
#include "regions/level_grids.h"

namespace zentrik {
namespace {

// A 48 x 1 picture: one row of seven cells, shown as seven digits.
struct Editing {
  Editing() {
    state.shell = &shell;
    state.PictureWidth = 48;
    state.PictureHeight = 1;
    AllocateLevelGrids(state, 48, 1);
  }

  std::string Grid() const {
    std::string text;
    for (std::uint8_t level : state.BlockLevelGrid) text += static_cast<char>('0' + level);
    return text;
  }

  // A stroke as the views make it: snapshot at the press, then the cells.
  void Stroke(int cell, ExtraLevel level = ExtraLevel::CompressMore) {
    SnapshotRegions(state);
    SetBlockLevel(state, {cell, 0}, level);
  }

  HeadlessShell shell;
  PictureState state;
};

struct Expect {
  const char* grid;
  int undo_count, redo_count, slot_index;
};

void Check(const Editing& e, const Expect& want) {
  EXPECT_EQ(e.Grid(), want.grid);
  EXPECT_EQ(e.state.History.UndoCount, want.undo_count);
  EXPECT_EQ(e.state.History.RedoCount, want.redo_count);
  EXPECT_EQ(e.state.History.SlotIndex, want.slot_index);
  // The window shows exactly what the counts allow.
  EXPECT_EQ(e.shell.can_undo, want.undo_count > 0);
  EXPECT_EQ(e.shell.can_redo, want.redo_count > 0);
}

// Undoes once per entry, checking what each undo leaves.
void ExpectAfterEachUndo(Editing& e, std::initializer_list<Expect> wants) {
  for (const Expect& want : wants) {
    UndoRegions(e.state);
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
    if (step.action == kUndo) UndoRegions(e.state);
    if (step.action == kRedo) RedoRegions(e.state);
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
  for (int i = 0; i < 4; ++i) RedoRegions(e.state);
  Check(e, {"1111100", 4, 0, 1});
}

TEST(RegionHistory, AStrokeAfterUndoDropsTheRedoSteps) {
  Editing e;
  e.Stroke(0);
  e.Stroke(1);
  e.Stroke(2);
  UndoRegions(e.state);
  UndoRegions(e.state);
  Check(e, {"1000000", 1, 2, 1});

  e.Stroke(5, ExtraLevel::CompressMax);
  Check(e, {"1000030", 2, 0, 2});
  RedoRegions(e.state);
  Check(e, {"1000030", 2, 0, 2});

  // The new branch undoes to where it started, then further back.
  ExpectAfterEachUndo(e, {{"1000000", 1, 1, 1}, {"0000000", 0, 2, 0}});
  RedoRegions(e.state);
  RedoRegions(e.state);
  Check(e, {"1000030", 2, 0, 2});
}

TEST(RegionHistory, AStrokeThatChangesNothingIsStillAStep) {
  Editing e;
  e.Stroke(3);
  SnapshotRegions(e.state);  // press and release on nothing
  Check(e, {"0001000", 2, 0, 2});
  ExpectAfterEachUndo(e, {{"0001000", 1, 1, 1}, {"0000000", 0, 2, 0}});
}

TEST(RegionHistory, WholeGridCommandsAreUndoneLikeStrokes) {
  Editing e;
  e.Stroke(2);
  SnapshotRegions(e.state);
  FillLevelGrid(e.state, ExtraLevel::CompressEvenMore);
  // A standard-mode toggle takes no snapshot: undo goes back past it too.
  RelevelCompressedCells(e.state, ExtraLevel::CompressMore);
  Check(e, {"1111111", 2, 0, 2});
  ExpectAfterEachUndo(e, {{"0010000", 1, 1, 1}});
  RedoRegions(e.state);
  Check(e, {"1111111", 2, 0, 2});
}

TEST(RegionHistory, ClearingAndANewPictureDisableBothCommands) {
  Editing e;
  e.Stroke(0);
  e.Stroke(1);
  UndoRegions(e.state);
  ASSERT_TRUE(e.shell.can_undo);
  ASSERT_TRUE(e.shell.can_redo);
  ClearRegionHistory(e.state);
  Check(e, {"1000000", 0, 0, 0});
  UndoRegions(e.state);
  RedoRegions(e.state);
  Check(e, {"1000000", 0, 0, 0});

  e.Stroke(4);
  AllocateLevelGrids(e.state, 48, 1);
  Check(e, {"0000000", 0, 0, 0});
}

TEST(RegionHistory, NothingHappensWithoutAPicture) {
  HeadlessShell shell;
  PictureState state;
  state.shell = &shell;
  // Counts left over from a released picture must not reach into missing buffers.
  state.History.UndoCount = 2;
  state.History.RedoCount = 1;
  SnapshotRegions(state);
  UndoRegions(state);
  RedoRegions(state);
  EXPECT_TRUE(state.BlockLevelGrid.empty());
  EXPECT_EQ(state.History.UndoCount, 2);

  PictureState no_window;  // no shell attached: the operations still run
  AllocateLevelGrids(no_window, 16, 8);
  SnapshotRegions(no_window);
  UndoRegions(no_window);
  EXPECT_EQ(no_window.History.RedoCount, 1);
}

}  // namespace
}  // namespace zentrik
