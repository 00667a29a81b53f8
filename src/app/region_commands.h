// The extra-compression commands of the main window that act on the grid: the
// two standard-mode toggle buttons and the whole-picture double clicks of the
// four expert level buttons. (Level and tool selection, the layout switch and
// the Extra Color coupling live with the control states.)
//
// A double click fills the grid and leaves the removal level selected; the
// second click of the double click is never delivered to the button, so that a
// later single click on a level button always selects that level.
#pragma once

#include "regions/level_grids.h"

namespace zentrik {

class TMainForm;

// Connects the standard buttons and watches the level buttons for double clicks.
void ConnectRegionCommands(TMainForm& form);

void CompressMoreBtnClick(TMainForm& form);
void CompressEvenMoreBtnClick(TMainForm& form);
// AdvNoCompressionBtnDblClick, AdvCompressMoreBtnDblClick, ... by their level.
void AdvLevelBtnDblClick(TMainForm& form, ExtraLevel level);

}  // namespace zentrik
