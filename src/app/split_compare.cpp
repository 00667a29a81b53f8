/*
 * Paints two picture windows on one canvas, cut at a picture column. Mouse and key input go
 * through setDivider, which clamps the column, asks for a repaint and emits dividerMoved;
 * paintEvent and rendered share paintView. The divider_ field counts picture pixels and is
 * multiplied by the factor for painting, so it keeps its spot when the zoom changes. After a
 * change of picture size or zoom updatePictures has to be called, as it sets the widget's fixed
 * size.
 */
#include "app/split_compare.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <utility>

namespace zentrik {

SplitCompareView::SplitCompareView(PictureWindow& source, PictureWindow& compressed,
                                   std::function<int()> factor, PictureWindow::Overlay overlay,
                                   QWidget* parent)
    : QWidget(parent),
      source_(&source),
      compressed_(&compressed),
      factor_(std::move(factor)),
      overlay_(std::move(overlay)) {
  setObjectName("SplitCompare");
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::ClickFocus);
  setCursor(Qt::SplitHCursor);
  // This already calls factor_, so the function passed in must work while the view is being built.
  updatePictures();
}

int SplitCompareView::pictureWidth() const { return source_ ? source_->shownSize().width() : 0; }

void SplitCompareView::setDivider(int column) {
  column = std::clamp(column, 0, std::max(0, pictureWidth()));
  if (column == divider_) return;
  divider_ = column;
  update();
  emit dividerMoved(divider_);
}

void SplitCompareView::updatePictures() {
  const QSize picture = source_ ? source_->shownSize() : QSize();
  if (divider_ < 0 && !picture.isEmpty()) divider_ = picture.width() / 2;
  // This clamp moves the divider without emitting dividerMoved. Once the source is gone, picture
  // is the invalid size -1 by -1, so divider_ returns to its unset -1.
  if (divider_ > picture.width()) divider_ = picture.width();
  const int f = factor_();
  setFixedSize(std::max(1, f * picture.width()), std::max(1, f * picture.height()));
  update();
}

namespace {

// The picture pixels under a rectangle of the window at a whole zoom.
QRect PictureArea(const QRect& view, int factor) {
  // In a QRect right() is the last column inside, so partly covered picture pixels count in full:
  // at factor 3, view columns 4 to 8 touch picture columns 1 and 2, a width of 2.
  if (view.isEmpty() || factor < 1) return QRect();
  return QRect(view.left() / factor, view.top() / factor,
               view.right() / factor - view.left() / factor + 1,
               view.bottom() / factor - view.top() / factor + 1);
}

}  // namespace

void SplitCompareView::paintView(QPainter& painter, const QRect& area) const {
  painter.fillRect(area, palette().window());
  if (!source_ || !compressed_) return;
  const int f = factor_();
  const int split = f * std::max(0, divider_);
  // Only the part under area of each side is drawn; the part on the screen is
  // kept by its view for the next paint.
  const QRect on_screen = visibleRegion().boundingRect();
  const std::pair<const PictureWindow*, QRect> sides[] = {
      {source_, QRect(0, 0, split, height())},
      {compressed_, QRect(split, 0, width() - split, height())}};
  for (const auto& [view, side] : sides) {
    const QRect drawn = area & side;
    if (drawn.isEmpty()) continue;
    painter.save();
    // Whole picture pixels may reach past drawn; the clip keeps each picture in its own half.
    painter.setClipRect(side);
    view->drawShown(painter, PictureArea(drawn, f), f, PictureArea(on_screen & side, f));
    painter.restore();
  }
  if (overlay_) {
    painter.save();
    overlay_(painter, *compressed_);
    painter.restore();
  }
  // The divider: a light line with a dark edge, and a grip in the middle.
  painter.fillRect(QRect(split - 1, 0, 1, height()), QColor(0, 0, 0, 140));
  painter.fillRect(QRect(split, 0, 1, height()), QColor(255, 255, 255, 220));
  const QRect grip(split - 4, height() / 2 - 12, 9, 24);
  painter.setPen(QColor(0, 0, 0, 160));
  painter.setBrush(QColor(255, 255, 255, 220));
  // A one pixel pen draws one pixel beyond the rectangle's size, so it is shrunk to keep the grip
  // 9 by 24.
  painter.drawRect(grip.adjusted(0, 0, -1, -1));
}

void SplitCompareView::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  paintView(painter, event->rect());
}

QImage SplitCompareView::rendered() const {
  QImage out(size(), QImage::Format_RGB32);
  QPainter painter(&out);
  paintView(painter, rect());
  return out;
}

void SplitCompareView::dragTo(const QMouseEvent* event) {
  const int f = std::max(1, factor_());
  // At factor 2, x = 125.7 gives column 62. Positions outside the window are clamped by
  // setDivider.
  setDivider(static_cast<int>(std::floor(event->position().x())) / f);
}

void SplitCompareView::mousePressEvent(QMouseEvent* event) { dragTo(event); }

void SplitCompareView::mouseMoveEvent(QMouseEvent* event) {
  if (event->buttons() != Qt::NoButton) dragTo(event);
}

void SplitCompareView::keyPressEvent(QKeyEvent* event) {
  const int step = event->modifiers() & Qt::ShiftModifier ? 1 : 8;
  switch (event->key()) {
    case Qt::Key_Left:
      setDivider(divider_ - step);
      break;
    case Qt::Key_Right:
      setDivider(divider_ + step);
      break;
    case Qt::Key_Home:
      setDivider(0);
      break;
    case Qt::Key_End:
      setDivider(pictureWidth());
      break;
    default:
      QWidget::keyPressEvent(event);
  }
}

}  // namespace zentrik
