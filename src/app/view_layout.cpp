/*
 * Compares the zoom a picture would reach in half the width of an area with that in half its
 * height, and cuts the area the better way.
 */
#include "app/view_layout.h"

#include <algorithm>

#include "app/zoom.h"

namespace zentrik {

TiledViews TileViews(QSize area, QSize picture, QSize extra) {
  const int w = std::max(2, area.width());
  const int h = std::max(2, area.height());
  const QSize across(w / 2, h);
  const QSize down(w, h / 2);
  const auto shown = [&](QSize tile) {
    return FitZoom(picture, (tile - extra).expandedTo(QSize(1, 1)));
  };
  TiledViews tiles;
  tiles.side_by_side = shown(across) >= shown(down);
  if (tiles.side_by_side) {
    // The second tile takes what halving leaves: a width of 801 splits into 400 and 401, so no
    // column stays uncovered.
    tiles.first = QRect(QPoint(0, 0), across);
    tiles.second = QRect(QPoint(across.width(), 0), QSize(w - across.width(), h));
  } else {
    tiles.first = QRect(QPoint(0, 0), down);
    tiles.second = QRect(QPoint(0, down.height()), QSize(w, h - down.height()));
  }
  return tiles;
}

QSize StartSize(QSize design, QSize available, QSize frame_extra) {
  if (available.isEmpty()) return design;
  return design.boundedTo((available - frame_extra).expandedTo(QSize(200, 150)));
}

}  // namespace zentrik
