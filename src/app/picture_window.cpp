#include "app/picture_window.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "engine/display_image.h"
#include "app/view_scaling.h"
#include "engine/picture_state.h"
#include "regions/level_grids.h"
#include "regions/region_history.h"

namespace zentrik {
namespace {

Point ToPoint(QPoint p) { return Point{p.x(), p.y()}; }

// The picture pixels under a rectangle of view pixels at a whole zoom.
QRect PictureArea(const QRect& view, int whole) {
  if (view.isEmpty()) return QRect();
  return QRect(view.left() / whole, view.top() / whole,
               view.right() / whole - view.left() / whole + 1,
               view.bottom() / whole - view.top() / whole + 1);
}

// The parts converted for one paint outside the kept pixels hold about this
// many pixels each.
constexpr int kBandPixels = 1 << 20;

// The pieces of an outline, each pixel in exactly one of them.
std::vector<QRect> OutlinePieces(const QRect& r) {
  std::vector<QRect> pieces;
  const int w = r.width();
  const int h = r.height();
  pieces.emplace_back(r.left(), r.top(), w, 1);
  if (h > 1) pieces.emplace_back(r.left(), r.top() + h - 1, w, 1);
  if (h > 2) {
    pieces.emplace_back(r.left(), r.top() + 1, 1, h - 2);
    if (w > 1) pieces.emplace_back(r.left() + w - 1, r.top() + 1, 1, h - 2);
  }
  return pieces;
}

}  // namespace

// FeedbackMask ---------------------------------------------------------------

void FeedbackMask::Reset(QSize size) {
  size_ = size;
  outlines_.clear();
  settled_ = 0;
}

void FeedbackMask::ToggleOutline(int x0, int y0, int x1, int y1) {
  if (x1 <= x0 || y1 <= y0) return;
  const QRect outline(x0, y0, x1 - x0, y1 - y0);
  // The same outline drawn again in the stroke cancels itself out exactly. One
  // of a finished stroke stays: both together invert nothing, as one pixel
  // inverted twice.
  const auto current = outlines_.begin() + static_cast<std::ptrdiff_t>(settled_);
  const auto same = std::find(current, outlines_.end(), outline);
  if (same != outlines_.end()) {
    outlines_.erase(same);
  } else {
    outlines_.push_back(outline);
  }
}

bool FeedbackMask::DropUnsettled() {
  if (outlines_.size() == settled_) return false;
  outlines_.resize(settled_);
  return true;
}

bool FeedbackMask::DropSettled() {
  if (settled_ == 0) return false;
  outlines_.erase(outlines_.begin(), outlines_.begin() + static_cast<std::ptrdiff_t>(settled_));
  settled_ = 0;
  return true;
}

bool FeedbackMask::IsSet(int x, int y) const {
  if (x < 0 || y < 0 || x >= size_.width() || y >= size_.height()) return false;
  bool set = false;
  for (const QRect& outline : outlines_) {
    for (const QRect& piece : OutlinePieces(outline)) {
      if (piece.contains(x, y)) set = !set;
    }
  }
  return set;
}

void FeedbackMask::Paint(QPainter& painter) const {
  if (outlines_.empty()) return;
  const QRect bounds(QPoint(0, 0), size_);
  painter.save();
  // Difference with white inverts; two pieces over one pixel restore it.
  painter.setCompositionMode(QPainter::CompositionMode_Difference);
  for (const QRect& outline : outlines_) {
    for (const QRect& piece : OutlinePieces(outline)) {
      const QRect shown = piece & bounds;
      if (!shown.isEmpty()) painter.fillRect(shown, Qt::white);
    }
  }
  painter.restore();
}

// PictureCanvas --------------------------------------------------------------

PictureCanvas::PictureCanvas(PictureWindow* window) : QWidget(window), window_(window) {
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void PictureCanvas::paintEvent(QPaintEvent* event) {
  // A paint while a pass still writes the bitmap (the caption shown early) leaves
  // the canvas as it was; the pass repaints it when the picture is done.
  if (window_->bitmapUpdating()) {
    update(event->rect());
    return;
  }
  window_->canvasExposed();
  QPainter painter(this);
  window_->paintPicture(painter, event->rect());
}

namespace {
// Canvas pixel of a mouse event; fractional positions on scaled screens
// belong to the pixel they fall in.
QPoint CanvasPixel(const QMouseEvent* event) {
  const QPointF p = event->position();
  return QPoint(static_cast<int>(std::floor(p.x())), static_cast<int>(std::floor(p.y())));
}
}  // namespace

void PictureCanvas::mousePressEvent(QMouseEvent* event) {
  if (window_->panPress(CanvasPixel(event))) return;
  window_->canvasMousePress(CanvasPixel(event));
}

void PictureCanvas::mouseMoveEvent(QMouseEvent* event) {
  if (window_->panMove(CanvasPixel(event))) return;
  window_->pictureMouseMove(CanvasPixel(event));
}

void PictureCanvas::mouseReleaseEvent(QMouseEvent* event) {
  if (window_->panRelease()) return;
  window_->pictureMouseRelease(event->modifiers());
}

// Qt reports the second press of a double click as a double click; for a
// stroke it is just another press.
void PictureCanvas::mouseDoubleClickEvent(QMouseEvent* event) {
  window_->pictureMousePress(CanvasPixel(event));
}

// Ctrl+wheel zooms; the plain wheel scrolls the viewport below.
void PictureCanvas::wheelEvent(QWheelEvent* event) {
  if (!(event->modifiers() & Qt::ControlModifier)) {
    event->ignore();
    return;
  }
  const int delta = event->angleDelta().y();
  if (delta != 0) {
    const QPoint at = mapTo(window_->scroller()->viewport(), event->position().toPoint());
    window_->runWheelZoom(delta > 0 ? 1 : -1, at);
  }
  event->accept();
}

// PictureWindow --------------------------------------------------------------

PictureWindow::PictureWindow(ViewHost& host, ViewKind kind, QWidget* parent)
    : QWidget(parent),
      host_(host),
      kind_(kind),
      canvas_(new PictureCanvas(this)),
      scroller_(new QScrollArea(this)) {
  scroller_->setObjectName("ViewScroller");
  scroller_->setFrameShape(QFrame::NoFrame);
  scroller_->setWidget(canvas_);
  scroller_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // A click gives the focus to the window, which takes the typed keys.
  scroller_->setFocusPolicy(Qt::NoFocus);
  canvas_->move(0, 0);
  canvas_->setObjectName("PaintBox1");
  setFocusPolicy(Qt::ClickFocus);
  for (QScrollBar* bar : {scroller_->horizontalScrollBar(), scroller_->verticalScrollBar()}) {
    connect(bar, &QScrollBar::valueChanged, this, [this] { host_.viewMoved(*this); });
  }
}

void PictureWindow::setFrame(QMdiSubWindow* frame) {
  frame_ = frame;
  if (!frame) return;
  // A press on an inactive window activates it before the canvas sees the
  // press; the mark lasts until that press has been delivered.
  connect(frame, &QMdiSubWindow::aboutToActivate, this, [this] {
    if (QGuiApplication::mouseButtons() == Qt::NoButton) return;
    activated_by_press_ = true;
    QMetaObject::invokeMethod(
        this, [this] { activated_by_press_ = false; }, Qt::QueuedConnection);
  });
}

void PictureWindow::canvasMousePress(QPoint canvas_position) {
  activation_press_ = false;
  if (activated_by_press_) {
    activated_by_press_ = false;
    if (host_.picture().PictureLoaded) {
      activation_press_ = true;
      activation_position_ = canvas_position;
      return;
    }
  }
  pictureMousePress(canvas_position);
}

void PictureWindow::setReplacement(QImage image) {
  replacement_ = std::move(image);
  scaled_ = QImage();
  canvas_->update();
}

void PictureWindow::refreshOverlay() {
  marks_changed_ = true;
  canvas_->update();
}

void PictureWindow::dropFinishedMarks() {
  if (marks_.DropSettled()) canvas_->update();
}

QPoint PictureWindow::picturePosition(QPoint canvas_position) const {
  return PicturePoint(canvas_position, zoom_);
}

QSize PictureWindow::sizeHint() const {
  return wanted_client_.isValid() ? wanted_client_ : QWidget::sizeHint();
}

void PictureWindow::sizeCanvas() {
  const QSize picture(picture_width_, picture_height_);
  zoom_ = EffectiveZoom(zoom_choice_, picture, room_, devicePixelRatioF());
  const QSize size = ViewSize(picture, zoom_);
  canvas_->setFixedSize(size);
  marks_.Reset(size);
  scaled_ = QImage();
}

// The client area is the canvas, limited to the room; under Fit the window
// may grow until the picture is shown at 100 %.
void PictureWindow::sizeClient(QSize client) {
  sizing_ = true;
  client = client.boundedTo(host_.viewLimit(*this)).expandedTo(QSize(1, 1));
  const QSize largest = zoom_choice_.mode == ZoomMode::Fit
                            ? QSize(picture_width_, picture_height_).expandedTo(client)
                            : client;
  setMaximumSize(largest.expandedTo(QSize(1, 1)));
  wanted_client_ = client;
  resize(client);
  if (frame_) frame_->adjustSize();
  sizing_ = false;
}

void PictureWindow::resizeToPicture() {
  sizeCanvas();
  sizeClient(canvas_->size().boundedTo(room_));
}

void PictureWindow::setRoom(QSize client) { room_ = client.expandedTo(QSize(1, 1)); }

// A window resized by the user makes its new size the room; Fit follows it.
void PictureWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  scroller_->setGeometry(rect());
  if (sizing_ || !isVisible()) return;
  room_ = size();
  if (zoom_choice_.mode == ZoomMode::Fit && picture_width_ > 0) {
    const double before = zoom_;
    sizeCanvas();
    if (zoom_ != before) {
      Repaint();
      host_.viewMoved(*this);
    }
  }
}

void PictureWindow::Prepare(int width, int height) {
  picture_width_ = width;
  picture_height_ = height;
  resizeToPicture();
  host_.viewPrepared(*this);
}

void PictureWindow::applyZoom() {
  resizeToPicture();
  Repaint();
}

void PictureWindow::setZoom(const ZoomChoice& choice, std::optional<QPoint> anchor) {
  const QSize viewport = scroller_->viewport()->size();
  const QPoint at = anchor.value_or(QPoint(viewport.width() / 2, viewport.height() / 2));
  const QPointF top_left = scrolledTo();
  const QPointF held(top_left.x() + at.x() / zoom_, top_left.y() + at.y() / zoom_);
  zoom_choice_ = choice;
  // Scrolled before it is painted: a view paints only the part it shows.
  resizeToPicture();
  scrollTo(QPointF(held.x() - at.x() / zoom_, held.y() - at.y() / zoom_));
  Repaint();
  host_.viewMoved(*this);
}

QPointF PictureWindow::scrolledTo() const {
  return QPointF(scroller_->horizontalScrollBar()->value() / zoom_,
                 scroller_->verticalScrollBar()->value() / zoom_);
}

void PictureWindow::scrollTo(QPointF picture_position) {
  scroller_->horizontalScrollBar()->setValue(
      static_cast<int>(std::lround(picture_position.x() * zoom_)));
  scroller_->verticalScrollBar()->setValue(
      static_cast<int>(std::lround(picture_position.y() * zoom_)));
}

void PictureWindow::rebuildImage() {
  // The kept buffer stays for the next part; its pixels are gone.
  kept_rect_ = QRect();
  scaled_ = QImage();
  emit pictureChanged();
}

void PictureWindow::LoadBitmap(MemoryStream& stream) {
  host_.viewBitmapChanging(*this);
  updating_ = false;
  view_bitmap_.LoadFromStream(stream);
  rebuildImage();
}

Bitmap& PictureWindow::BeginBitmapUpdate(int width, int height, int bits) {
  host_.viewBitmapChanging(*this);
  updating_ = true;
  view_bitmap_.Reset(width, height, bits);
  return view_bitmap_;
}

void PictureWindow::EndBitmapUpdate() {
  updating_ = false;
  rebuildImage();
}

void PictureWindow::SaveBitmap(MemoryStream& stream) { view_bitmap_.SaveToStream(stream); }

// The copy is the picture this view shows from now on (the low-colour path
// loads nothing else into it), so it is shown at once like a loaded one.
void PictureWindow::CopyPictureFrom(PictureView& other) {
  host_.viewBitmapChanging(*this);
  updating_ = false;
  view_bitmap_ = other.ViewBitmap();
  rebuildImage();
  Repaint();
}

// A repaint shows the bitmap alone: marks still on the window go with it.
void PictureWindow::Repaint() {
  marks_.Reset(canvas_->size());
  canvas_->repaint();
}

// A pass gives the file's size before its preview is done, while the event loop
// waits for the pass: the paints the new caption asks for (title bar, status
// bar) are made at once, the canvas left for the pass's own repaint.
void PictureWindow::SetCaption(const std::string& text) {
  caption_ = text;
  if (frame_) frame_->setWindowTitle(QString::fromStdString(text));
  emit captionSet();
  if (!updating_) return;
  QCoreApplication::sendPostedEvents(window(), QEvent::UpdateRequest);
}

std::string PictureWindow::Caption() const { return caption_; }

QSize PictureWindow::shownSize() const {
  return view_bitmap_.Empty() ? QSize() : QSize(view_bitmap_.Width(), view_bitmap_.Height());
}

QImage PictureWindow::shownImage() const {
  return view_bitmap_.Empty() ? QImage() : shownPart(QRect(QPoint(0, 0), shownSize()));
}

const std::vector<std::uint8_t>& PictureWindow::shownProfile() const {
  const PictureState& picture = host_.picture();
  return kind_ == ViewKind::Source ? picture.SourceProfile : OutputProfile(picture);
}

QImage PictureWindow::shownPart(const QRect& part) const {
  QImage image(part.size(), QImage::Format_RGB32);
  if (image.isNull()) return image;
  FillDisplayImagePart(view_bitmap_, part.x(), part.y(), part.width(), part.height(), image.bits(),
                       image.bytesPerLine());
  // The screen shows the colours the profile gives them, converted to sRGB.
  display_colour_.Apply(shownProfile(), image);
  return image;
}

void PictureWindow::fillShown(const QRect& part, double zoom, uchar* to, qsizetype line) const {
  if (zoom == 1.0) {
    FillDisplayImagePart(view_bitmap_, part.x(), part.y(), part.width(), part.height(), to, line);
  } else {
    BoxScaleBitmapPart(view_bitmap_, ViewSize(shownSize(), zoom), zoom, part, to, line);
  }
}

void PictureWindow::keepShown(const QRect& keep, double zoom) const {
  if (zoom != kept_zoom_) {
    kept_rect_ = QRect();
    kept_zoom_ = zoom;
  }
  const QRect reused = kept_.isNull() ? QRect() : keep & kept_rect_;
  const QRect was = kept_rect_;
  // A part of the same size goes into the same buffer, so that scrolling
  // allocates nothing; the pixels still wanted move to their new place.
  QImage previous;
  std::unique_ptr<uchar[]> previous_pixels;  // previous's, until they are moved
  if (kept_.size() != keep.size()) {
    // With nothing to move, a buffer large enough and not much larger takes the
    // part at its new size: freeing and mapping one again costs more than its
    // pixels do (a zoom change).
    const std::size_t bytes = std::size_t{4} * static_cast<std::size_t>(keep.width()) *
                              static_cast<std::size_t>(keep.height());
    if (!reused.isEmpty() || bytes > kept_bytes_ || 2 * bytes < kept_bytes_) {
      previous = std::move(kept_);
      previous_pixels = std::move(kept_pixels_);
      kept_pixels_.reset(new (std::nothrow) uchar[bytes]);
      kept_bytes_ = kept_pixels_ ? bytes : 0;
    }
    kept_ = kept_pixels_ ? QImage(kept_pixels_.get(), keep.width(), keep.height(),
                                  std::ptrdiff_t{4} * keep.width(), QImage::Format_RGB32)
                         : QImage();
  }
  kept_rect_ = QRect();
  if (kept_.isNull()) return;
  const qsizetype line = kept_.bytesPerLine();
  uchar* to = kept_.bits();
  if (!reused.isEmpty()) {
    const QImage& from = previous.isNull() ? kept_ : previous;
    const uchar* source = from.constBits();
    // Rows moving up are moved top row first, rows moving down bottom row first,
    // so that each is read before it is overwritten.
    const bool up = keep.top() > was.top();
    for (int i = 0; i < reused.height(); ++i) {
      const int y = up ? reused.top() + i : reused.bottom() - i;
      std::memmove(to + line * (y - keep.top()) + std::ptrdiff_t{4} * (reused.left() - keep.left()),
                   source + from.bytesPerLine() * (y - was.top()) +
                       std::ptrdiff_t{4} * (reused.left() - was.left()),
                   std::size_t{4} * static_cast<std::size_t>(reused.width()));
    }
  }
  // The rest of keep: the rows above and below the reused pixels, and the
  // columns left and right of them.
  std::vector<QRect> missing;
  if (reused.isEmpty()) {
    missing.push_back(keep);
  } else {
    missing = {
        QRect(QPoint(keep.left(), keep.top()), QPoint(keep.right(), reused.top() - 1)),
        QRect(QPoint(keep.left(), reused.bottom() + 1), QPoint(keep.right(), keep.bottom())),
        QRect(QPoint(keep.left(), reused.top()), QPoint(reused.left() - 1, reused.bottom())),
        QRect(QPoint(reused.right() + 1, reused.top()), QPoint(keep.right(), reused.bottom()))};
  }
  for (const QRect& part : missing) {
    if (part.isEmpty()) continue;
    const QRect at = part.translated(-keep.topLeft());
    fillShown(part, zoom, to + line * at.top() + std::ptrdiff_t{4} * at.left(), line);
    display_colour_.Apply(shownProfile(), kept_, at);
  }
  kept_rect_ = keep;
}

void PictureWindow::drawShown(QPainter& painter, const QRect& area, int factor,
                              const QRect& kept) const {
  const QRect picture(QPoint(0, 0), shownSize());
  const QRect part = area & picture;
  if (part.isEmpty() || factor < 1) return;
  const auto target = [factor](const QRect& r) {
    return QRect(r.topLeft() * factor, r.size() * factor);
  };
  const QRect keep = kept & picture;
  if (keep.contains(part)) {
    if (kept_.isNull() || kept_zoom_ != 1.0 || !kept_rect_.contains(part)) keepShown(keep);
    if (!kept_.isNull()) {
      painter.drawImage(target(part), kept_, part.translated(-kept_rect_.topLeft()));
      return;
    }
  }
  const int rows = std::max(1, kBandPixels / part.width());
  for (int top = part.top(); top <= part.bottom(); top += rows) {
    const QRect band(part.left(), top, part.width(), std::min(rows, part.bottom() + 1 - top));
    painter.drawImage(target(band), shownPart(band));
  }
}

void PictureWindow::drawReduced(QPainter& painter, const QRect& area, double zoom,
                                const QRect& kept) const {
  const QRect device(QPoint(0, 0), ViewSize(shownSize(), zoom));
  const QRect part = area & device;
  if (part.isEmpty()) return;
  const QRect keep = kept & device;
  if (keep.contains(part)) {
    if (kept_.isNull() || kept_zoom_ != zoom || !kept_rect_.contains(part)) keepShown(keep, zoom);
    if (!kept_.isNull()) {
      painter.drawImage(part.topLeft(), kept_, part.translated(-kept_rect_.topLeft()));
      return;
    }
  }
  const int rows = std::max(1, kBandPixels / part.width());
  QImage band;
  for (int top = part.top(); top <= part.bottom(); top += rows) {
    const QRect r(part.left(), top, part.width(), std::min(rows, part.bottom() + 1 - top));
    if (band.size() != r.size()) band = QImage(r.size(), QImage::Format_RGB32);
    if (band.isNull()) return;
    fillShown(r, zoom, band.bits(), band.bytesPerLine());
    display_colour_.Apply(shownProfile(), band);
    painter.drawImage(r.topLeft(), band);
  }
}

const QImage& PictureWindow::scaledImage(const QImage* replacement, double zoom) const {
  const QSize picture(view_bitmap_.Width(), view_bitmap_.Height());
  const QSize device = ViewSize(picture, zoom);
  if (device == picture && replacement) return *replacement;
  // The bitmap's scaled copy is dropped whenever the bitmap changes.
  const qint64 from = replacement ? replacement->cacheKey() : 0;
  if (scaled_.size() != device || scaled_from_ != from) {
    // The bitmap's full-size image lasts only while it is scaled; so does the
    // 32-bit image of an 8-bit replacement, which scales as the colours it shows.
    const QImage full =
        replacement ? replacement->convertToFormat(QImage::Format_RGB32) : shownImage();
    scaled_ = full.scaled(device, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    scaled_from_ = from;
  }
  return scaled_;
}

void PictureWindow::paintPicture(QPainter& painter, const QRect& area) const {
  const QRect shown = area.isEmpty() ? canvas_->rect() : area & canvas_->rect();
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  painter.fillRect(shown, palette().window());
  const QImage* replacement =
      !replacement_.isNull() &&
              replacement_.size() == QSize(view_bitmap_.Width(), view_bitmap_.Height())
          ? &replacement_
          : nullptr;
  drawAt(painter, shown, zoom_, canvas_->visibleRegion().boundingRect(), replacement);
  if (overlay_ && !view_bitmap_.Empty()) {
    painter.save();
    overlay_(painter, *this);
    painter.restore();
  }
  marks_.Paint(painter);
}

void PictureWindow::drawPicture(QPainter& painter, const QRect& area, double zoom,
                                const QRect& visible) const {
  drawAt(painter, area, zoom, visible, nullptr);
}

void PictureWindow::drawAt(QPainter& painter, const QRect& shown, double zoom, const QRect& visible,
                           const QImage* replacement) const {
  if (!view_bitmap_.Empty() && !shown.isEmpty()) {
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const int whole = static_cast<int>(zoom);
    const auto device = [ratio](const QRect& r) {
      return QRectF(QPointF(r.topLeft()) * ratio, QSizeF(r.size()) * ratio).toAlignedRect();
    };
    if (zoom >= 1 && whole == zoom) {
      // Whole zooms show every picture pixel as a square of view pixels; only
      // the picture pixels under the area are drawn.
      const QRect source = PictureArea(shown, whole);
      if (replacement) {
        const QRect part = source & replacement->rect();
        painter.drawImage(QRect(part.topLeft() * whole, part.size() * whole), *replacement, part);
      } else {
        drawShown(painter, source, whole, PictureArea(visible, whole));
      }
    } else if (!replacement && ViewSize(shownSize(), zoom * ratio) == shownSize()) {
      // One picture pixel per device pixel: drawn unscaled, part by part.
      painter.save();
      painter.scale(1 / ratio, 1 / ratio);
      drawShown(painter, device(shown), 1, device(visible));
      painter.restore();
    } else if (const double reduced = zoom * ratio;
               !replacement && BoxScalable(shownSize(), ViewSize(shownSize(), reduced))) {
      // Below 100 %: only the device pixels under the area are made.
      painter.save();
      painter.scale(1 / ratio, 1 / ratio);
      drawReduced(painter, device(shown), reduced, device(visible));
      painter.restore();
    } else {
      const QImage& scaled = scaledImage(replacement, zoom * ratio);
      painter.save();
      painter.setRenderHint(QPainter::SmoothPixmapTransform);
      painter.drawImage(QRectF(0, 0, scaled.width() / ratio, scaled.height() / ratio), scaled);
      painter.restore();
    }
  }
}

// A paint that a mouse move asked for shows the marks as they now are. Any
// other one redraws the window from its bitmap, as the marks drawn over the
// screen would be lost there.
void PictureWindow::canvasExposed() {
  const bool redrawn = !marks_changed_;
  marks_changed_ = false;
  // The rest of the canvas still shows the dropped marks until it is drawn too.
  if (redrawn && marks_.DropSettled()) canvas_->update();
}

QImage PictureWindow::rendered() const {
  QImage out(canvas_->size(), QImage::Format_RGB32);
  QPainter painter(&out);
  paintPicture(painter);
  return out;
}

// The outline is drawn at the zoom, one view pixel wide; below 100 % it keeps
// at least one pixel across.
void PictureWindow::toggleMark(int x0, int y0, int x1, int y1) {
  const int vx0 = ViewCoordinate(x0, zoom_);
  const int vy0 = ViewCoordinate(y0, zoom_);
  const int vx1 = std::max(vx0 + 1, ViewCoordinate(x1, zoom_));
  const int vy1 = std::max(vy0 + 1, ViewCoordinate(y1, zoom_));
  marks_.ToggleOutline(vx0, vy0, vx1, vy1);
}

void PictureWindow::toggleBand(QPoint start, QPoint end) {
  const Point low = CellLowCorner(ToPoint(start), ToPoint(end));
  const Point high = CellHighCorner(ToPoint(start), ToPoint(end));
  toggleMark(low.x, low.y, high.x, high.y);
}

void PictureWindow::toggleLineMarks(QPoint start, QPoint end) {
  StrokeCellList& list = host_.regions().StrokeCells;
  TraceLineCells(ToPoint(start), ToPoint(end), list);
  for (const Cell& cell : list.Listed()) {
    toggleMark(8 * cell.x, 8 * cell.y, 8 * cell.x + 7, 8 * cell.y + 7);
  }
}

void PictureWindow::toggleCellMark(QPoint position) { toggleBand(position, position); }

void PictureWindow::pictureMousePress(QPoint canvas_position) {
  host_.runGuarded([&] {
    PictureState& picture = host_.picture();
    if (!picture.PictureLoaded) return;
    RegionEditState& regions = host_.regions();
    stroke_cancelled_ = false;
    press_took_snapshot_ = false;
    if (!regions.StrokesPending && SnapshotRegions(picture.Levels, press_snapshot_)) {
      press_took_snapshot_ = true;
      host_.updateUndoControls(CanUndo(picture.Levels), CanRedo(picture.Levels));
    }
    // Marks of a stroke still held are left behind by the new one.
    marks_.Settle();
    drag_state_ = 1;
    stroke_start_ = stroke_last_ = picturePosition(canvas_position);
    stroke_tool_ = regions.Tool;
    if (stroke_tool_ != SelectionTool::Rectangle) StartStrokeCells(regions);
  });
}

void PictureWindow::pictureMouseMove(QPoint canvas_position) {
  // A drag out of the cell of an activating press is a stroke from that press.
  if (activation_press_ && host_.picture().PictureLoaded &&
      MovesToAnotherCell(ToPoint(picturePosition(activation_position_)),
                         ToPoint(picturePosition(canvas_position)))) {
    activation_press_ = false;
    pictureMousePress(activation_position_);
  }
  if (!host_.picture().PictureLoaded || drag_state_ == 0) return;
  host_.runGuarded([&] {
    RegionEditState& regions = host_.regions();
    const QPoint p = picturePosition(canvas_position);
    const Point pc = ToPoint(p);
    if (!MovesToAnotherCell(ToPoint(stroke_last_), pc)) return;
    switch (stroke_tool_) {
      case SelectionTool::Rectangle:
      case SelectionTool::Line: {
        // Drawing the last feedback again erases it; then the new one goes on.
        const auto feedback = stroke_tool_ == SelectionTool::Rectangle
                                  ? &PictureWindow::toggleBand
                                  : &PictureWindow::toggleLineMarks;
        if (drag_state_ > 1) (this->*feedback)(stroke_start_, stroke_last_);
        drag_state_ = 2;
        stroke_last_ = p;
        (this->*feedback)(stroke_start_, p);
        break;
      }
      case SelectionTool::Freehand:
        if (AddFreehandCell(regions, pc)) toggleCellMark(p);
        stroke_last_ = p;
        break;
    }
    marks_changed_ = true;
    canvas_->update();
  });
}

void PictureWindow::pictureMouseRelease(Qt::KeyboardModifiers modifiers) {
  // The click only brought the window to the front.
  if (activation_press_) {
    activation_press_ = false;
    return;
  }
  // Esc gave the stroke up: its release changes nothing and starts no pass.
  if (stroke_cancelled_) {
    stroke_cancelled_ = false;
    return;
  }
  host_.runGuarded([&] {
    PictureState& picture = host_.picture();
    if (!picture.PictureLoaded) return;
    RegionEditState& regions = host_.regions();
    if (drag_state_ > 0) {
      drag_state_ = 0;
      switch (stroke_tool_) {
        case SelectionTool::Rectangle:
          PaintRectangleCells(picture.Levels, regions, ToPoint(stroke_start_),
                              ToPoint(stroke_last_));
          break;
        case SelectionTool::Line:
          PaintLineCells(picture.Levels, regions, ToPoint(stroke_start_), ToPoint(stroke_last_));
          break;
        case SelectionTool::Freehand:
          PaintFreehandPolygon(picture.Levels, regions);
          break;
      }
      if (stroke_tool_ != SelectionTool::Rectangle) StartStrokeCells(regions);
      marks_.Settle();
      emit strokeCommitted();
    }
    if (modifiers & (Qt::ShiftModifier | Qt::ControlModifier)) {
      regions.StrokesPending = true;
      return;
    }
    regions.StrokesPending = false;
    host_.recompressPicture();
  });
}

void PictureWindow::runWheelZoom(int direction, QPoint viewport_position) {
  host_.viewWheelZoom(*this, direction, viewport_position);
}

bool PictureWindow::handleTypedKey(QChar key) { return host_.handleUndoRedoKey(key); }

bool PictureWindow::cancelStroke() {
  if (activation_press_) {
    activation_press_ = false;
    stroke_cancelled_ = true;
    return true;
  }
  if (drag_state_ == 0) return false;
  host_.runGuarded([&] {
    drag_state_ = 0;
    stroke_cancelled_ = true;
    StartStrokeCells(host_.regions());
    if (press_took_snapshot_) {
      press_took_snapshot_ = false;
      LevelGrids& levels = host_.picture().Levels;
      TakeBackSnapshot(levels, press_snapshot_);
      host_.updateUndoControls(CanUndo(levels), CanRedo(levels));
    }
    if (marks_.DropUnsettled()) {
      marks_changed_ = true;
      canvas_->update();
    }
  });
  return true;
}

void PictureWindow::setPanKeyHeld(bool held) {
  pan_key_held_ = held;
  if (!panning_) {
    if (held) {
      canvas_->setCursor(Qt::OpenHandCursor);
    } else {
      canvas_->unsetCursor();
    }
  }
}

bool PictureWindow::panPress(QPoint canvas_position) {
  if (!pan_key_held_ || drag_state_ != 0) return false;
  panning_ = true;
  pan_from_ = canvas_->mapTo(scroller_->viewport(), canvas_position);
  pan_scroll_ = QPoint(scroller_->horizontalScrollBar()->value(),
                       scroller_->verticalScrollBar()->value());
  canvas_->setCursor(Qt::ClosedHandCursor);
  return true;
}

bool PictureWindow::panMove(QPoint canvas_position) {
  if (!panning_) return false;
  // The canvas moves under the pointer as it scrolls: the viewport holds still.
  const QPoint moved = canvas_->mapTo(scroller_->viewport(), canvas_position) - pan_from_;
  scroller_->horizontalScrollBar()->setValue(pan_scroll_.x() - moved.x());
  scroller_->verticalScrollBar()->setValue(pan_scroll_.y() - moved.y());
  return true;
}

bool PictureWindow::panRelease() {
  if (!panning_) return false;
  panning_ = false;
  setPanKeyHeld(pan_key_held_);
  return true;
}

}  // namespace zentrik
