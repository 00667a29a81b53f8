// Undo and redo of region edits, from the Edit menu, UndoSButton and the letter
// keys. Each runs only while its menu item is enabled and ends in a pass.
#include <QAction>

#include "app/main_window.h"
#include "regions/level_grids.h"
#include "regions/region_history.h"

namespace zentrik {

void MainWindow::undo() {
  guard([this] {
    if (!undo_action_->isEnabled()) return;
    if (UndoRegions(picture_.Levels)) {
      updateUndoControls(CanUndo(picture_.Levels), CanRedo(picture_.Levels));
    }
    dropFinishedMarks();
    runRecompress();
  });
}

void MainWindow::redo() {
  guard([this] {
    if (!redo_action_->isEnabled()) return;
    if (RedoRegions(picture_.Levels)) {
      updateUndoControls(CanUndo(picture_.Levels), CanRedo(picture_.Levels));
    }
    dropFinishedMarks();
    runRecompress();
  });
}

// The outlines of the strokes undone or redone go at once, not at the next
// repaint of their view.
void MainWindow::dropFinishedMarks() {
  for (PictureWindow* view : {source_view_.data(), compressed_view_.data()}) {
    if (view) view->dropFinishedMarks();
  }
}

bool MainWindow::handleUndoRedoKey(QChar key) {
  if (key == QChar('Z') || key == QChar('z')) {
    undo();
    return true;
  }
  if (key == QChar('X') || key == QChar('x')) {
    redo();
    return true;
  }
  return false;
}

}  // namespace zentrik
