/*
 * Turns two pictures of equal size into a heat map of where they differ. Both builders work row by
 * row: HeatRow reduces each pixel pair to a scale position from 0 to 255, and a 256-entry table
 * filled by HeatColour gives its colour. The QImage version writes those colours as 32-bit pixels,
 * while the PictureWindow version stores the positions themselves and leaves the lookup to the
 * image's colour table.
 */
#include "app/difference_view.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

#include "app/picture_window.h"

namespace zentrik {
namespace {

struct HeatStop {
  int at;
  int red, green, blue;
};

// The stops must ascend in at, from 0 to 255: HeatColour takes each pair of neighbours as one
// linear segment and divides by their distance.
constexpr std::array<HeatStop, 5> kHeatStops = {{
    {0, 0, 0, 0},
    {64, 0, 0, 255},
    {128, 255, 0, 0},
    {192, 255, 255, 0},
    {255, 255, 255, 255},
}};

// The heat scale positions of one row: the largest channel difference, amplified.
void HeatRow(const QRgb* a, const QRgb* b, int width, uchar* out) {
  for (int x = 0; x < width; ++x) {
    const int difference =
        std::max({std::abs(qRed(a[x]) - qRed(b[x])), std::abs(qGreen(a[x]) - qGreen(b[x])),
                  std::abs(qBlue(a[x]) - qBlue(b[x]))});
    // Channels 10 apart give position 40; from 64 apart on the product passes 255 and is capped,
    // as the cast would otherwise wrap 256 to 0.
    out[x] = static_cast<uchar>(std::min(255, difference * kDifferenceGain));
  }
}

// The rows of one band of the heat map are made together: about this many pixels.
constexpr int kBandPixels = 1 << 20;

// Half the divisor is added with the sign of the slope because integer division truncates towards
// zero. From 255 to 0, step 10 of 64 gives 255 + (-5100 - 64) / 128 = 215.
int Between(int from, int to, int step, int steps) {
  // Rounded to the nearest, halves away from zero.
  return from + ((to - from) * step * 2 + (to >= from ? steps : -steps)) / (2 * steps);
}

}  // namespace

QRgb HeatColour(int value) {
  value = std::clamp(value, 0, 255);
  for (std::size_t i = 1; i < kHeatStops.size(); ++i) {
    const HeatStop& low = kHeatStops[i - 1];
    const HeatStop& high = kHeatStops[i];
    if (value > high.at) continue;
    const int steps = high.at - low.at;
    const int step = value - low.at;
    return qRgb(Between(low.red, high.red, step, steps),
                Between(low.green, high.green, step, steps),
                Between(low.blue, high.blue, step, steps));
  }
  return qRgb(255, 255, 255);
}

QImage DifferenceHeatMap(const QImage& source, const QImage& compressed) {
  if (source.isNull() || compressed.isNull() || source.size() != compressed.size()) return {};
  const QImage a = source.convertToFormat(QImage::Format_RGB32);
  const QImage b = compressed.convertToFormat(QImage::Format_RGB32);
  QImage out(a.size(), QImage::Format_RGB32);
  if (out.isNull()) return {};
  std::array<QRgb, 256> scale;
  for (int v = 0; v < 256; ++v) scale[v] = HeatColour(v);
  std::vector<uchar> values(static_cast<std::size_t>(a.width()));
  for (int y = 0; y < a.height(); ++y) {
    HeatRow(reinterpret_cast<const QRgb*>(a.constScanLine(y)),
            reinterpret_cast<const QRgb*>(b.constScanLine(y)), a.width(), values.data());
    auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < a.width(); ++x) row[x] = scale[values[x]];
  }
  return out;
}

QImage DifferenceHeatMap(const PictureWindow& source, const PictureWindow& compressed) {
  const QSize size = source.shownSize();
  if (size.isEmpty() || compressed.shownSize() != size) return {};
  QImage out(size, QImage::Format_Indexed8);
  if (out.isNull()) return {};
  QList<QRgb> scale(256);
  for (int v = 0; v < 256; ++v) scale[v] = HeatColour(v);
  out.setColorTable(scale);
  // At a width of 2000 a band has 524 rows. A picture wider than kBandPixels would give 0 and the
  // loop would never advance, hence the minimum of 1.
  const int rows = std::max(1, kBandPixels / size.width());
  for (int top = 0; top < size.height(); top += rows) {
    const QRect band(0, top, size.width(), std::min(rows, size.height() - top));
    const QImage a = source.shownPart(band);
    const QImage b = compressed.shownPart(band);
    if (a.isNull() || b.isNull()) return {};
    for (int y = 0; y < band.height(); ++y) {
      HeatRow(reinterpret_cast<const QRgb*>(a.constScanLine(y)),
              reinterpret_cast<const QRgb*>(b.constScanLine(y)), size.width(),
              out.scanLine(top + y));
    }
  }
  return out;
}

}  // namespace zentrik
