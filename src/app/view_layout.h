// Where the two picture windows go: side by side or one above the other,
// whichever shows more of the picture when both are fitted.
#pragma once

#include <QRect>
#include <QSize>

namespace zentrik {

struct TiledViews {
  QRect first;   // the source view: left, or top
  QRect second;  // the compressed view: right, or bottom
  bool side_by_side = true;
};

// The frames of two windows showing a picture of the given size in an area;
// extra is what a frame adds to its client area. Side by side wins a tie.
TiledViews TileViews(QSize area, QSize picture, QSize extra);

// The size of the main window at start-up: the design size, made smaller where
// the screen's available area (less the window frame) is smaller.
QSize StartSize(QSize design, QSize available, QSize frame_extra);

}  // namespace zentrik
