// SplitCompareView (objectName SplitCompare): one window that shows the source
// picture left of a divider and the compressed picture right of it, both at the
// same picture coordinates, so that one spot can be compared before and after
// by moving the divider across it. The divider follows the mouse while a button
// is held anywhere in the window; Left and Right move it by 8 pixels (1 with
// Shift), Home and End to the edges.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

#include "app/picture_window.h"

namespace zentrik {

class SplitCompareView : public QWidget {
  Q_OBJECT

 public:
  // factor gives the zoom factor; overlay is drawn over both halves.
  SplitCompareView(PictureWindow& source, PictureWindow& compressed, std::function<int()> factor,
                   PictureWindow::Overlay overlay, QWidget* parent = nullptr);

  // The divider's picture column: columns left of it show the source.
  int divider() const { return divider_; }
  void setDivider(int column);
  // Sizes the window to the picture at the current zoom and repaints.
  void updatePictures();
  // The window as painted, at its size.
  QImage rendered() const;

 signals:
  void dividerMoved(int column);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // Paints the part area of the window.
  void paintView(QPainter& painter, const QRect& area) const;
  int pictureWidth() const;
  void dragTo(const QMouseEvent* event);

  QPointer<PictureWindow> source_;
  QPointer<PictureWindow> compressed_;
  std::function<int()> factor_;
  PictureWindow::Overlay overlay_;
  int divider_ = -1;  // -1: the middle, once a picture is known
};

}  // namespace zentrik
