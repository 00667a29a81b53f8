#include "app/split_compare.h"

#include <QKeyEvent>
#include <QMouseEvent>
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
  updatePictures();
}

int SplitCompareView::pictureWidth() const { return source_ ? source_->shownImage().width() : 0; }

void SplitCompareView::setDivider(int column) {
  column = std::clamp(column, 0, std::max(0, pictureWidth()));
  if (column == divider_) return;
  divider_ = column;
  update();
  emit dividerMoved(divider_);
}

void SplitCompareView::updatePictures() {
  const QImage empty;
  const QImage& picture = source_ ? source_->shownImage() : empty;
  if (divider_ < 0 && !picture.isNull()) divider_ = picture.width() / 2;
  if (divider_ > picture.width()) divider_ = picture.width();
  const int f = factor_();
  setFixedSize(std::max(1, f * picture.width()), std::max(1, f * picture.height()));
  update();
}

void SplitCompareView::paintView(QPainter& painter) const {
  painter.fillRect(rect(), palette().window());
  if (!source_ || !compressed_) return;
  const int f = factor_();
  const QImage& before = source_->shownImage();
  const QImage& after = compressed_->shownImage();
  const int split = f * std::max(0, divider_);
  if (!before.isNull()) {
    painter.save();
    painter.setClipRect(QRect(0, 0, split, height()));
    painter.drawImage(QRect(0, 0, f * before.width(), f * before.height()), before);
    painter.restore();
  }
  if (!after.isNull()) {
    painter.save();
    painter.setClipRect(QRect(split, 0, width() - split, height()));
    painter.drawImage(QRect(0, 0, f * after.width(), f * after.height()), after);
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
  painter.drawRect(grip.adjusted(0, 0, -1, -1));
}

void SplitCompareView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paintView(painter);
}

QImage SplitCompareView::rendered() const {
  QImage out(size(), QImage::Format_RGB32);
  QPainter painter(&out);
  paintView(painter);
  return out;
}

void SplitCompareView::dragTo(const QMouseEvent* event) {
  const int f = std::max(1, factor_());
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
