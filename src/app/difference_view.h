// The difference view: each pixel of the compressed picture against the source,
// the largest of its three channel differences amplified and shown on a heat
// scale, so that the places where the compression changed the picture stand out.
#pragma once

#include <QImage>
#include <QRgb>

namespace zentrik {

class PictureWindow;

// Channel differences are multiplied by this before they are looked up.
inline constexpr int kDifferenceGain = 4;

// The heat scale over 0..255 (values outside are clamped): black, blue at 64,
// red at 128, yellow at 192 and white at 255, linear in between.
QRgb HeatColour(int value);

// The heat map of two pictures of the same size; a null image when either is
// null or their sizes differ. Neither picture is changed.
QImage DifferenceHeatMap(const QImage& source, const QImage& compressed);

// The same heat map of two views' shown pictures, made from their bitmaps band
// by band, as an 8-bit image whose colour table is the heat scale: it holds a
// quarter of the bytes of a 32-bit one and shows the same pixels.
QImage DifferenceHeatMap(const PictureWindow& source, const PictureWindow& compressed);

}  // namespace zentrik
