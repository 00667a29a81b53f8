// The marked regions made visible: every cell of the block level grid with an
// extra-compression level is tinted over the picture with that level's colour.
// The tint is painted over the view, never into a bitmap or the output.
#pragma once

#include <QColor>

#include "regions/level_grid_set.h"
#include "regions/level_grids.h"

class QPainter;

namespace zentrik {

// The translucent tint of a level; fully transparent for NoCompression.
QColor RegionTint(ExtraLevel level);

// Tints the cells of the grid at the given zoom (canvas pixels per picture pixel), runs of
// equal cells in a row as one rectangle, clipped to the picture.
void PaintRegionTint(QPainter& painter, const LevelGrids& levels, double zoom);

}  // namespace zentrik
