// The difference view: each pixel of the compressed picture against the source,
// the largest of its three channel differences amplified and shown on a heat
// scale, so that the places where the compression changed the picture stand out.
#pragma once

#include <QImage>
#include <QRgb>
#include <QString>
#include <QWidget>
#include <array>

class QLabel;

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

// The difference view's caption ("Difference \u00d74:") and, in its tooltip and
// status tip, what exactly its colours stand for.
QString DifferenceCaptionText();
QString DifferenceCaptionHint();

// The heat colour of a difference of that many levels (0..255 per channel).
QRgb DifferenceColour(int levels);

// The scale of the difference view: a bar from no difference to the level
// where the heat scale reaches white, kDifferenceScalePixels pixels per level,
// with a tick and its number at each of kDifferenceTicks.
inline constexpr int kDifferenceScaleLevels = 256 / kDifferenceGain;  // white from here on
inline constexpr int kDifferenceScalePixels = 2;
inline constexpr std::array<int, 6> kDifferenceTicks = {0, 8, 16, 32, 48, kDifferenceScaleLevels};

class DifferenceScale : public QWidget {
  Q_OBJECT

 public:
  explicit DifferenceScale(QWidget* parent = nullptr);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }
  // The column of the tick of that level; the bar's colour there is the level's.
  static int TickColumn(int levels);
  // The level a column of the bar shows.
  static int ColumnLevel(int x);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// The caption and the scale side by side, shown in the status bar while the
// compressed view shows the difference: neither covers the picture, and both
// keep their size at every zoom.
class DifferenceLegend : public QWidget {
  Q_OBJECT

 public:
  explicit DifferenceLegend(QWidget* parent = nullptr);
  QLabel* caption() const { return caption_; }
  DifferenceScale* scale() const { return scale_; }

 private:
  QLabel* caption_;
  DifferenceScale* scale_;
};

}  // namespace zentrik
