/*
 * Paints two pictures on one canvas, split at a movable column, and scrolls and zooms that canvas.
 * Mouse and keys end in setDivider, which clamps, repaints and emits dividerMoved. The divider is
 * kept in picture columns, so a zoom change leaves it on the same spot. For Ctrl+wheel the view
 * only emits wheelZoom; the window picks the next step and hands the resulting factor back through
 * the view's setZoom, which resizes the canvas. The pictures are held by QPointer, so the code has
 * to allow for a view that is gone.
 */
#include "app/split_compare.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <utility>

namespace zentrik {

SplitCompareView::SplitCompareView(PictureWindow& source, PictureWindow& compressed,
                                   Overlay overlay, QWidget* parent)
    : QWidget(parent), source_(&source), compressed_(&compressed), overlay_(std::move(overlay)) {
  setObjectName("SplitCompare");
  // Qt does not clear the background of an opaque widget, so paintView has to cover every pixel of
  // its area and starts with fillRect for that.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::ClickFocus);
  setCursor(Qt::SplitHCursor);
  updatePictures();
}

QSize SplitCompareView::pictureSize() const { return source_ ? source_->shownSize() : QSize(); }

int SplitCompareView::pictureWidth() const { return pictureSize().width(); }

// Callers may pass a column beyond either edge: at width 800, Right from 796 asks for 804 and gets
// 800. An unchanged column emits nothing.
void SplitCompareView::setDivider(int column) {
  column = std::clamp(column, 0, std::max(0, pictureWidth()));
  if (column == divider_) return;
  divider_ = column;
  update();
  emit dividerMoved(divider_);
}

void SplitCompareView::setZoom(double zoom) {
  // Zero, a negative value or NaN becomes 1, so later divisions by the zoom stay defined.
  zoom_ = zoom > 0 ? zoom : 1.0;
  updatePictures();
}

void SplitCompareView::updatePictures() {
  const QSize picture = pictureSize();
  // A divider still at -1 goes to the middle, 400 for a width of 801, as soon as the picture has a
  // size. A later, narrower picture pulls it back to the right edge.
  if (divider_ < 0 && !picture.isEmpty()) divider_ = picture.width() / 2;
  if (divider_ > picture.width()) divider_ = picture.width();
  setFixedSize(picture.isEmpty() ? QSize(1, 1) : ViewSize(picture, zoom_));
  update();
}

void SplitCompareView::paintView(QPainter& painter, const QRect& area) const {
  painter.fillRect(area, palette().window());
  if (!source_ || !compressed_) return;
  const int split = ViewCoordinate(std::max(0, divider_), zoom_);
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
    painter.setClipRect(side);
    view->drawPicture(painter, drawn, zoom_, on_screen & side);
    painter.restore();
  }
  if (overlay_) {
    painter.save();
    overlay_(painter, zoom_);
    painter.restore();
  }
  // The divider: a light line with a dark edge, and a grip in the middle of
  // the part on the screen.
  painter.fillRect(QRect(split - 1, 0, 1, height()), QColor(0, 0, 0, 140));
  painter.fillRect(QRect(split, 0, 1, height()), QColor(255, 255, 255, 220));
  const QRect shown = on_screen.isEmpty() ? rect() : on_screen;
  const QRect grip(split - 4, shown.center().y() - 11, 9, 24);
  painter.setPen(QColor(0, 0, 0, 160));
  painter.setBrush(QColor(255, 255, 255, 220));
  // The pen adds one column and one row to a drawRect, so the rectangle is shrunk by one to fill
  // just the 9 x 24 grip, columns split - 4 to split + 4.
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
  // floor keeps a drag just left of the canvas negative: -0.5 becomes -1, where a plain cast gives
  // 0. setDivider clamps the result.
  setDivider(PictureCoordinate(static_cast<int>(std::floor(event->position().x())), zoom_));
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

void SplitCompareView::wheelEvent(QWheelEvent* event) {
  if (!(event->modifiers() & Qt::ControlModifier)) {
    // An ignored wheel event goes on to the scroll area, which scrolls.
    event->ignore();
    return;
  }
  const int delta = event->angleDelta().y();
  if (delta != 0) emit wheelZoom(delta > 0 ? 1 : -1, event->position().toPoint());
  event->accept();
}

// SplitCompareWindow ---------------------------------------------------------

SplitCompareWindow::SplitCompareWindow(PictureWindow& source, PictureWindow& compressed,
                                       const ZoomChoice& choice,
                                       SplitCompareView::Overlay overlay, QWidget* parent)
    : QScrollArea(parent),
      view_(new SplitCompareView(source, compressed, std::move(overlay))),
      choice_(choice) {
  setObjectName("SplitScroller");
  setFrameShape(QFrame::NoFrame);
  setAlignment(Qt::AlignCenter);
  setFocusPolicy(Qt::NoFocus);
  setWidget(view_);
  view_->setZoom(effectiveZoom());
  // The divider's grip stays in the middle of the part on the screen.
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
    // Scrolling can reuse pixels already painted and carry the old grip along. The 11 columns from
    // split - 5 cover the grip and one column on each side.
    const int split = ViewCoordinate(std::max(0, view_->divider()), zoom());
    view_->update(QRect(split - 5, 0, 11, view_->height()));
  });
  connect(view_, &SplitCompareView::wheelZoom, this, [this](int direction, QPoint at) {
    const double next = NextZoomStep(zoom(), direction);
    if (next != zoom())
      setZoom(ZoomChoice{ZoomMode::Factor, next}, view_->mapTo(viewport(), at));
  });
}

double SplitCompareWindow::effectiveZoom() const {
  // Fit works on the whole area: the scroll bars come only above it.
  const QSize room = maximumViewportSize();
  return EffectiveZoom(choice_, view_->pictureSize(), room, devicePixelRatioF());
}

// The picture point under the anchor is worked out before the zoom changes, then the bars are set
// to bring it back there. Anchor x 400 on a canvas scrolled by 200 at zoom 1 holds picture x 600;
// at zoom 2 that is canvas x 1200, so the bar goes to 800. QScrollBar clamps a value outside its
// range.
void SplitCompareWindow::setZoom(const ZoomChoice& choice, std::optional<QPoint> anchor) {
  const QSize shown = viewport()->size();
  const QPoint at = anchor.value_or(QPoint(shown.width() / 2, shown.height() / 2));
  const double before = zoom();
  const QPoint canvas_at = view_->mapFrom(viewport(), at);
  const QPointF held(canvas_at.x() / before, canvas_at.y() / before);
  choice_ = choice;
  view_->setZoom(effectiveZoom());
  // The canvas's new size has set the scroll bars' ranges already.
  horizontalScrollBar()->setValue(static_cast<int>(std::lround(held.x() * zoom())) - at.x());
  verticalScrollBar()->setValue(static_cast<int>(std::lround(held.y() * zoom())) - at.y());
  emit zoomChanged();
}

void SplitCompareWindow::updatePictures() {
  const double before = zoom();
  view_->setZoom(effectiveZoom());
  // In Fit mode each resize comes through here, so only a real change of zoom is reported.
  if (zoom() != before) emit zoomChanged();
}

void SplitCompareWindow::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  if (choice_.mode == ZoomMode::Fit) updatePictures();
}

}  // namespace zentrik
