// SplitCompareView (objectName SplitCompare): one window that shows the source
// picture left of a divider and the compressed picture right of it, both at the
// same picture coordinates, so that one spot can be compared before and after
// by moving the divider across it. The divider follows the mouse while a button
// is held anywhere in the window; Left and Right move it by 8 pixels (1 with
// Shift), Home and End to the edges.
//
// SplitCompareWindow is the scrolled area around it that its frame holds: it
// shows the picture at any zoom the View menu offers, Fit fitting the picture
// into the area's room, and Ctrl+wheel asks for a zoom step.
#pragma once

#include <QPointer>
#include <QScrollArea>
#include <QWidget>
#include <functional>
#include <optional>

#include "app/picture_window.h"
#include "app/zoom.h"

namespace zentrik {

class SplitCompareView : public QWidget {
  Q_OBJECT

 public:
  // Drawn over both halves at the zoom, under the divider.
  using Overlay = std::function<void(QPainter&, double zoom)>;

  SplitCompareView(PictureWindow& source, PictureWindow& compressed, Overlay overlay,
                   QWidget* parent = nullptr);

  // The divider's picture column: columns left of it show the source.
  int divider() const { return divider_; }
  void setDivider(int column);
  // View pixels per picture pixel.
  double zoom() const { return zoom_; }
  QSize pictureSize() const;
  // Sizes the canvas to the picture at the zoom and repaints.
  void setZoom(double zoom);
  void updatePictures();
  // The window as painted, at its size.
  QImage rendered() const;

 signals:
  void dividerMoved(int column);
  // Ctrl+wheel: one step in (direction > 0) or out at a position of the canvas.
  void wheelZoom(int direction, QPoint canvas_position);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  // Paints the part area of the window.
  void paintView(QPainter& painter, const QRect& area) const;
  int pictureWidth() const;
  void dragTo(const QMouseEvent* event);

  QPointer<PictureWindow> source_;
  QPointer<PictureWindow> compressed_;
  Overlay overlay_;
  double zoom_ = 1.0;
  int divider_ = -1;  // -1: the middle, once a picture is known
};

class SplitCompareWindow : public QScrollArea {
  Q_OBJECT

 public:
  SplitCompareWindow(PictureWindow& source, PictureWindow& compressed, const ZoomChoice& choice,
                     SplitCompareView::Overlay overlay, QWidget* parent = nullptr);

  SplitCompareView* view() const { return view_; }
  ZoomChoice zoomChoice() const { return choice_; }
  double zoom() const { return view_->zoom(); }
  // Shows the picture at another zoom; the picture point under the anchor (a
  // viewport position, the middle without one) stays where it is.
  void setZoom(const ZoomChoice& choice, std::optional<QPoint> anchor = std::nullopt);
  // The picture changed: Fit is worked out again, the canvas sized and painted.
  void updatePictures();

 signals:
  void zoomChanged();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  double effectiveZoom() const;

  SplitCompareView* view_;
  ZoomChoice choice_;
};

}  // namespace zentrik
