/*
 * Compares two pictures pixel by pixel and draws the result, and its scale, in heat colours.
 * HeatRow turns two rows of pixels into positions of 0 to 255, and HeatColour turns a position
 * into a colour by interpolating between the fixed stops. One DifferenceHeatMap works on whole
 * images and writes colours; the other reads two views band by band and stores the positions
 * themselves, with the colours in the image's table. The legend's scale goes through the same
 * HeatColour and gain, so its bar matches the map.
 */
#include "app/difference_view.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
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

// The positions must rise strictly from 0 to 255: HeatColour takes the first stop that reaches its
// value and divides by the distance from the stop before.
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
    // Channel differences of 3, 10 and 7 give 10 and so position 40. From 64 levels on the product
    // passes 255; without the limit the cast would wrap 256 round to 0, which is black.
    out[x] = static_cast<uchar>(std::min(255, difference * kDifferenceGain));
  }
}

// The rows of one band of the heat map are made together: about this many pixels.
constexpr int kBandPixels = 1 << 20;

// Integer interpolation. The half step added takes the sign of the change because division
// truncates towards zero: from 0 to 255, step 1 of 64 is 574 / 128 = 4; from 255 to 0, step 32 of
// 64 is -16384 / 128 = -128, giving 127.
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
    // A value exactly on a stop ends the lower segment: 64 is step 64 of 64 and gives pure blue.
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
  // Checked first because the loop below reads both pictures with the width and height of one.
  if (source.isNull() || compressed.isNull() || source.size() != compressed.size()) return {};
  // The conversion makes it valid to read the rows as QRgb, whatever format came in.
  const QImage a = source.convertToFormat(QImage::Format_RGB32);
  const QImage b = compressed.convertToFormat(QImage::Format_RGB32);
  QImage out(a.size(), QImage::Format_RGB32);
  if (out.isNull()) return {};
  std::array<QRgb, 256> scale;
  // The colours are worked out once for the 256 positions, so a pixel costs only a lookup.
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
  // One byte a pixel holds the heat position, so HeatRow can write straight into the image's rows.
  QImage out(size, QImage::Format_Indexed8);
  if (out.isNull()) return {};
  QList<QRgb> scale(256);
  for (int v = 0; v < 256; ++v) scale[v] = HeatColour(v);
  out.setColorTable(scale);
  // A picture 6000 pixels wide gets bands of 1048576 / 6000 = 174 rows. The minimum of one keeps
  // the loop moving when a single row exceeds kBandPixels.
  const int rows = std::max(1, kBandPixels / size.width());
  for (int top = 0; top < size.height(); top += rows) {
    // The last band is cut to the rows left: at a height of 4000, 22 bands of 174 leave 172.
    const QRect band(0, top, size.width(), std::min(rows, size.height() - top));
    const QImage a = source.shownPart(band);
    const QImage b = compressed.shownPart(band);
    // One missing part gives up the whole map, so no half-filled image is returned.
    if (a.isNull() || b.isNull()) return {};
    for (int y = 0; y < band.height(); ++y) {
      // Rows count from the band's top in the two parts but from the picture's top in the result.
      // The parts are read as QRgb without conversion, so shownPart has to deliver 32-bit pixels.
      HeatRow(reinterpret_cast<const QRgb*>(a.constScanLine(y)),
              reinterpret_cast<const QRgb*>(b.constScanLine(y)), size.width(),
              out.scanLine(top + y));
    }
  }
  return out;
}

QString DifferenceCaptionText() {
  return QCoreApplication::translate("zentrik::DifferenceLegend", "Difference \u00d7%1:")
      .arg(kDifferenceGain);
}

QString DifferenceCaptionHint() {
  return QCoreApplication::translate(
             "zentrik::DifferenceLegend",
             "The compressed window shows |compressed \u2212 source|, the largest of the three "
             "channel differences, \u00d7%1 on the heat scale; the numbers are levels of 0 to 255")
      .arg(kDifferenceGain);
}

// 16 levels land on position 64, blue; 64 levels make 256, which HeatColour clamps to white.
QRgb DifferenceColour(int levels) { return HeatColour(levels * kDifferenceGain); }

DifferenceScale::DifferenceScale(QWidget* parent) : QWidget(parent) {
  setObjectName("DifferenceScale");
  setFixedSize(sizeHint());
  setToolTip(DifferenceCaptionHint());
  setStatusTip(DifferenceCaptionHint());
}

QSize DifferenceScale::sizeHint() const {
  // White goes on past the last tick, under its number.
  const QString last = QString::number(kDifferenceScaleLevels) + "+";
  // The number starts 2 pixels right of its tick, so the 4 added leave a small margin behind it.
  return {TickColumn(kDifferenceScaleLevels) + 4 + fontMetrics().horizontalAdvance(last),
          fontMetrics().height() + 4};
}

int DifferenceScale::TickColumn(int levels) {
  // The second of a level's two columns: level 8 covers columns 16 and 17 and has its tick at 17,
  // which ColumnLevel maps back to 8.
  return levels * kDifferenceScalePixels + kDifferenceScalePixels / 2;
}

int DifferenceScale::ColumnLevel(int x) {
  // Columns beyond the last level, which lie under its number, stay at that level and so are
  // white.
  return std::clamp(x / kDifferenceScalePixels, 0, kDifferenceScaleLevels);
}

void DifferenceScale::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const int h = height();
  for (int x = 0; x < width(); ++x) {
    painter.fillRect(x, 0, 1, h, QColor(DifferenceColour(ColumnLevel(x))));
  }
  // Ticks at the top and bottom edges, the number right of each, in black on
  // the light part of the scale and in white on the dark part.
  const int mark = std::max(2, h / 5);
  for (int levels : kDifferenceTicks) {
    const int x = TickColumn(levels);
    // The colour is sampled two levels right of the tick, where the number is drawn, and not past
    // the end of the scale. At tick 32 this is level 34, a red of gray value 103, so the ink is
    // white.
    const QColor under(DifferenceColour(std::min(kDifferenceScaleLevels, levels + 2)));
    const QColor ink = qGray(under.rgb()) > 110 ? Qt::black : Qt::white;
    painter.fillRect(x, 0, 1, mark, ink);
    painter.fillRect(x, h - mark, 1, mark, ink);
    QString number = QString::number(levels);
    // The plus tells that larger differences share this colour.
    if (levels == kDifferenceScaleLevels) number += "+";
    const int advance = painter.fontMetrics().horizontalAdvance(number);
    painter.setPen(ink);
    painter.drawText(QRect(x + 2, 0, advance, h), Qt::AlignVCenter | Qt::AlignLeft, number);
  }
}

DifferenceLegend::DifferenceLegend(QWidget* parent) : QWidget(parent) {
  setObjectName("DifferenceLegend");
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(4);
  caption_ = new QLabel(DifferenceCaptionText(), this);
  caption_->setObjectName("DifferenceCaption");
  // Keeps a crowded layout from squeezing the caption below its full text.
  caption_->setMinimumWidth(caption_->sizeHint().width());
  caption_->setToolTip(DifferenceCaptionHint());
  caption_->setStatusTip(DifferenceCaptionHint());
  scale_ = new DifferenceScale(this);
  row->addWidget(caption_);
  row->addWidget(scale_);
}

}  // namespace zentrik
