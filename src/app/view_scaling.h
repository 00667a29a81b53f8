// The picture of a view below 100 %, made straight from the view's bitmap: every
// view pixel is the exact average of the picture pixels that fall in it, so no
// full-size copy of the picture is needed to show it reduced.
#pragma once

#include <QImage>
#include <QRect>
#include <QSize>
#include <cstdint>
#include <vector>

#include "base/bitmap.h"

namespace zentrik {

// Where the boxes along one side start: view position v averages the picture
// positions [starts[v], starts[v + 1]), those whose ViewCoordinate at the zoom is
// v. The picture positions past the last view position (the view length is
// rounded down) belong to the last box, so every picture pixel counts once.
// Holds view_length + 1 entries; zoom is at most 1.
std::vector<int> BoxStarts(int picture_length, int view_length, double zoom);

// True when BoxScaleBitmap can make the view of a picture of this size: the
// view is no larger than the picture on either side.
bool BoxScalable(QSize picture, QSize view);

// Fills image (RGB32, the view's size; reused when it has that size already)
// with the box averages of the bitmap's pixels at the zoom, each channel rounded
// to the nearest value; 8-bit pictures go through their palette. Rows are made
// on a pool of threads kept for the views. Call from one thread at a time.
void BoxScaleBitmap(const Bitmap& bitmap, QSize view, double zoom, QImage& image);

// The pixels BoxScaleBitmap gives in part (view coordinates, inside the view),
// written as RGB32 rows of line bytes from out; only the picture pixels under
// part are read. Call from one thread at a time.
void BoxScaleBitmapPart(const Bitmap& bitmap, QSize view, double zoom, const QRect& part,
                        std::uint8_t* out, qsizetype line);

}  // namespace zentrik
