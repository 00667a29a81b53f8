/*
 * Paints the level grid as translucent rectangles, merging equal neighbours in each row and taking
 * the colour from the level. A grid too small for the picture's size paints nothing.
 */
#include "app/region_tint.h"

#include <cmath>

#include <QPainter>
#include <algorithm>

namespace zentrik {

QColor RegionTint(ExtraLevel level) {
  switch (level) {
    case ExtraLevel::NoCompression:
      break;
    case ExtraLevel::CompressMore:
      return QColor(170, 90, 255, 90);
    case ExtraLevel::CompressEvenMore:
      return QColor(255, 170, 0, 95);
    case ExtraLevel::CompressMax:
      return QColor(255, 40, 90, 100);
  }
  // Reached by NoCompression and by values outside the enum.
  return QColor(0, 0, 0, 0);
}

void PaintRegionTint(QPainter& painter, const LevelGrids& levels, double zoom) {
  if (levels.Width <= 0 || levels.Height <= 0) return;
  // The extra column covers a partial block: width 20 gives 3 columns. Width 16 also gives 3, the
  // last lying wholly outside the picture, where the clip removes it.
  const int columns = levels.Width / 8 + 1;
  const int rows = levels.Height / 8 + 1;
  if (levels.BlockLevelGrid.size() < static_cast<std::size_t>(columns) * rows) return;
  // Cell edges are rounded to canvas pixels, so neighbouring cells meet exactly.
  const auto at = [zoom](int pixel) { return static_cast<int>(std::lround(zoom * pixel)); };
  const QRect picture(0, 0, at(levels.Width), at(levels.Height));
  painter.setPen(Qt::NoPen);
  for (int cy = 0; cy < rows; ++cy) {
    const std::uint8_t* row = levels.BlockLevelGrid.data() + static_cast<std::size_t>(cy) * columns;
    for (int cx = 0; cx < columns;) {
      const std::uint8_t level = row[cx];
      int end = cx + 1;
      while (end < columns && row[end] == level) ++end;
      if (level != 0 && level <= 3) {
        // QRect's corner points are inclusive, hence the -1: at zoom 1.5 the first cell covers
        // pixels 0 to 11 and the next starts at 12.
        const QRect cells(QPoint(at(8 * cx), at(8 * cy)),
                          QPoint(at(8 * end) - 1, at(8 * (cy + 1)) - 1));
        painter.fillRect(cells & picture, RegionTint(static_cast<ExtraLevel>(level)));
      }
      cx = end;
    }
  }
}

}  // namespace zentrik
