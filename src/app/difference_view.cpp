#include "app/difference_view.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace zentrik {
namespace {

struct HeatStop {
  int at;
  int red, green, blue;
};

constexpr std::array<HeatStop, 5> kHeatStops = {{
    {0, 0, 0, 0},
    {64, 0, 0, 255},
    {128, 255, 0, 0},
    {192, 255, 255, 0},
    {255, 255, 255, 255},
}};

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
  for (int y = 0; y < a.height(); ++y) {
    const auto* in_a = reinterpret_cast<const QRgb*>(a.constScanLine(y));
    const auto* in_b = reinterpret_cast<const QRgb*>(b.constScanLine(y));
    auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < a.width(); ++x) {
      const int difference = std::max({std::abs(qRed(in_a[x]) - qRed(in_b[x])),
                                       std::abs(qGreen(in_a[x]) - qGreen(in_b[x])),
                                       std::abs(qBlue(in_a[x]) - qBlue(in_b[x]))});
      row[x] = scale[std::min(255, difference * kDifferenceGain)];
    }
  }
  return out;
}

}  // namespace zentrik
