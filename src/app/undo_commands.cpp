// Undo and redo of region edits, from the Edit menu, UndoSButton and the letter
// keys. Each runs only while its menu item is enabled and ends in a pass.
#include <QAction>

#include "app/main_form.h"
#include "regions/level_grids.h"
#include "regions/region_history.h"

namespace zentrik {

void TMainForm::UndoButtonClick() {
  Guard([this] {
    if (!Undo->isEnabled()) return;
    if (UndoRegions(picture_.Levels)) {
      UpdateUndoControls(CanUndo(picture_.Levels), CanRedo(picture_.Levels));
    }
    RunRecompress();
  });
}

void TMainForm::RedoClick() {
  Guard([this] {
    if (!Redo->isEnabled()) return;
    if (RedoRegions(picture_.Levels)) {
      UpdateUndoControls(CanUndo(picture_.Levels), CanRedo(picture_.Levels));
    }
    RunRecompress();
  });
}

bool TMainForm::HandleUndoRedoKey(QChar key) {
  if (key == QChar('Z') || key == QChar('z')) {
    UndoButtonClick();
    return true;
  }
  if (key == QChar('X') || key == QChar('x')) {
    RedoClick();
    return true;
  }
  return false;
}

}  // namespace zentrik
