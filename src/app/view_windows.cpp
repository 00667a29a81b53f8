// The picture windows inside the frame: creation at a remembered place, zoom,
// and closing with the positions kept for the next picture.
#include <functional>
#include <utility>

#include <QAction>
#include <QCloseEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPainter>
#include <QProxyStyle>
#include <QStatusBar>
#include <QStyleOptionTitleBar>

#include "app/handler_guard.h"
#include "app/main_window.h"
#include "app/status_line.h"

namespace zentrik {
namespace {

constexpr int kNotRemembered = -10000;

// The picture windows close only when the program closes them: every pass
// needs the compressed view, so a close request from the window system is
// refused.
class ViewFrame : public QMdiSubWindow {
 public:
  using QMdiSubWindow::QMdiSubWindow;
  bool allow_close = false;

 protected:
  void closeEvent(QCloseEvent* event) override {
    if (allow_close) {
      QMdiSubWindow::closeEvent(event);
    } else {
      event->ignore();
    }
  }
};

// The caption is the one place the compressed size is shown, and a picture
// window is often wider than the frame: the caption starts at the left of the
// title bar, where the frame's scrolling starts, instead of in its middle.
class LeftCaptionStyle : public QProxyStyle {
 public:
  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                          QPainter* painter, const QWidget* widget) const override {
    const auto* bar = qstyleoption_cast<const QStyleOptionTitleBar*>(option);
    if (control != CC_TitleBar || !bar || !(bar->subControls & SC_TitleBarLabel)) {
      QProxyStyle::drawComplexControl(control, option, painter, widget);
      return;
    }
    QStyleOptionTitleBar without_text(*bar);
    without_text.text.clear();
    QProxyStyle::drawComplexControl(control, &without_text, painter, widget);

    const QRect label = subControlRect(CC_TitleBar, bar, SC_TitleBarLabel, widget);
    painter->save();
    QFont font = painter->font();
    font.setBold(true);
    painter->setFont(font);
    const bool active = bar->titleBarState & Qt::WindowActive || bar->state & State_Active;
    painter->setPen(bar->palette.color(active ? QPalette::HighlightedText : QPalette::Text));
    const QRect text_rect = label.adjusted(6, 0, -6, 0);
    painter->drawText(
        text_rect, Qt::AlignLeft | Qt::AlignVCenter,
        painter->fontMetrics().elidedText(bar->text, Qt::ElideRight, text_rect.width()));
    painter->restore();
  }
};

// Calls back on the events of one type set of an object, which go on as usual.
class EventWatch : public QObject {
 public:
  EventWatch(QObject& watched, std::function<void(QEvent&)> seen)
      : QObject(&watched), seen_(std::move(seen)) {
    watched.installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    seen_(*event);
    return false;
  }

 private:
  std::function<void(QEvent&)> seen_;
};

// Sets a flag for as long as it lives.
class FlagScope {
 public:
  explicit FlagScope(bool& flag) : flag_(flag), before_(flag) { flag_ = true; }
  ~FlagScope() { flag_ = before_; }

 private:
  bool& flag_;
  bool before_;
};

}  // namespace

void MainWindow::watchViewFrame(QMdiSubWindow& frame) {
  new EventWatch(frame, [this, target = &frame](QEvent& event) {
    if (event.type() != QEvent::Move && event.type() != QEvent::Resize) return;
    if (placing_ || !target->isVisible() || target->isMinimized() || target->isMaximized())
      return;
    auto* view = qobject_cast<PictureWindow*>(target->widget());
    if (view && view->sizing()) return;
    views_placed_by_user_ = true;
  });
}

void MainWindow::workspaceResized() {
  if (views_placed_by_user_ || layout_pending_ || retile_queued_ || !source_view_) return;
  retile_queued_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        retile_queued_ = false;
        if (!views_placed_by_user_ && !layout_pending_ && source_view_) guard([this] { tileViews(); });
      },
      Qt::QueuedConnection);
}

QSize MainWindow::viewLimit(const PictureWindow& view) {
  QMdiSubWindow* frame = view.frame();
  if (!frame || !mdi_area_) return QSize(1 << 14, 1 << 14);
  const QSize area = mdi_area_->viewport()->size();
  const QSize extra = frame->size() - view.size();
  return (QSize(area.width() - std::max(0, frame->x()), area.height() - std::max(0, frame->y())) -
          extra)
      .expandedTo(QSize(64, 48));
}

void MainWindow::connectViewWindows() {
  new EventWatch(*mdi_area_->viewport(), [this](QEvent& event) {
    if (event.type() == QEvent::Resize) workspaceResized();
  });
  // A long file name neither widens the main window nor is wrapped: it is cut
  // short with "...".
  view_caption_label_ = new ElidedLabel(statusBar());
  statusBar()->addWidget(view_caption_label_, 1);
  status_line_ = new StatusLine(*statusBar(), *view_caption_label_);
  zoom_label_ = new QLabel(statusBar());
  zoom_label_->setObjectName("ZoomL");
  zoom_label_->setToolTip(tr("Zoom of the active picture window"));
  statusBar()->addPermanentWidget(zoom_label_);
  // The area reports no window while a control outside it has the focus; the
  // panel then keeps the caption of the window last active.
  connect(mdi_area_, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* frame) {
    if (frame) showViewCaption(frame);
    // The zoom items show the zoom of the active view.
    if (auto* view = frame ? qobject_cast<PictureWindow*>(frame->widget()) : nullptr) {
      showZoomChoice(view->zoomChoice());
    }
    showZoom();
  });
}

void MainWindow::showViewCaption(QMdiSubWindow* frame) {
  captioned_frame_ = frame;
  view_caption_label_->setText(GroupedCaption(frame->windowTitle()));
}

void MainWindow::showCaptionText(const QString& title) {
  view_caption_label_->setText(GroupedCaption(title));
}

void MainWindow::showZoom() {
  double zoom = 0;
  if (std::optional<double> split = splitZoom()) {
    zoom = *split;
  } else if (PictureWindow* view = activeView(); view && !view->pictureSize().isEmpty()) {
    zoom = view->zoom();
  }
  zoom_label_->setText(zoom > 0 ? ZoomText(zoom) : QString());
}

void MainWindow::showStatusNote(const QString& text) { status_line_->showNote(text); }

// The title names the picture's file, or the clipboard's picture.
void MainWindow::showPictureName(const QString& name) {
  setWindowTitle(name.isEmpty() ? QString(kApplicationTitle)
                                : name + " - " + QString(kApplicationTitle));
}

PictureWindow* MainWindow::findView(ViewKind kind) const {
  return kind == ViewKind::Source ? source_view_.data() : compressed_view_.data();
}

PictureWindow& MainWindow::ensureView(ViewKind kind) {
  QPointer<PictureWindow>& view = kind == ViewKind::Source ? source_view_ : compressed_view_;
  if (view) return *view;

  // Minimize and maximize, but no close box and no system menu.
  const Qt::WindowFlags flags =
      Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinMaxButtonsHint;
  // The frame goes into the MDI area once, by addSubWindow, which takes it over.
  auto* frame = new ViewFrame(nullptr, flags);
  if (!caption_style_) caption_style_ = std::make_unique<LeftCaptionStyle>();
  frame->setStyle(caption_style_.get());
  frame->setOption(QMdiSubWindow::RubberBandResize, false);
  auto* child = new PictureWindow(*this, kind, frame);
  // Before the frame is shown: its activation makes the zoom items follow it.
  child->setZoomForNextPicture(default_zoom_);
  child->setFrame(frame);
  frame->setWidget(child);
  // A narrow window cuts its caption short: the tooltip and the status bar
  // show all of it, the byte count included.
  connect(frame, &QWidget::windowTitleChanged, this, [this, frame](const QString& title) {
    frame->setToolTip(title);
    if (frame == captioned_frame_) showCaptionText(title);
  });
  frame->setWindowTitle(QString::fromStdString(child->Caption()));
  FlagScope placing(placing_);
  mdi_area_->addSubWindow(frame, flags);
  frame->setWindowFlags(flags);
  watchViewFrame(*frame);

  const int offset = kind == ViewKind::Compressed ? 0 : 2;
  const int top = remembered_positions_[offset];
  const int left = remembered_positions_[offset + 1];
  frame->show();
  const bool remembered = top != kNotRemembered || left != kNotRemembered;
  if (remembered) {
    frame->move(left != kNotRemembered ? left : frame->x(),
                top != kNotRemembered ? top : frame->y());
  }
  // Views placed by the program are tiled once both have their picture; a
  // remembered place is kept, with the room up to the area's far corner.
  if (kind == ViewKind::Source) layout_pending_ = !remembered;
  if (remembered) layout_pending_ = false;
  // Views put back where the user had them stay there.
  if (kind == ViewKind::Source) views_placed_by_user_ = remembered;
  const QSize extra = frame->size() - child->size();
  const QSize area = mdi_area_->viewport()->size();
  child->setRoom(
      QSize(area.width() - std::max(0, frame->x()), area.height() - std::max(0, frame->y())) -
      extra);
  connect(frame, &QWidget::windowTitleChanged, this, [this] {
    if (window_menu_ && window_menu_->isVisible()) fillWindowList();
  });
  view = child;
  return *child;
}

void MainWindow::toggleZoom() {
  guard([this] {
    // Both views, linked or not: 200 % or back to 100 %.
    const ZoomChoice choice{ZoomMode::Factor, zoom_action_->isChecked() ? 2.0 : 1.0};
    zoomViews(choice, nullptr, std::nullopt, true);
  });
}

void MainWindow::closeViews() {
  stopMetrics();
  for (ViewKind kind : {ViewKind::Compressed, ViewKind::Source}) {
    QPointer<PictureWindow>& view = kind == ViewKind::Source ? source_view_ : compressed_view_;
    if (!view) continue;
    QMdiSubWindow* frame = view->frame();
    const int offset = kind == ViewKind::Compressed ? 0 : 2;
    // Only places the user chose are kept; views the program placed are tiled
    // again for the next picture.
    remembered_positions_[offset] = views_placed_by_user_ ? frame->y() : kNotRemembered;
    remembered_positions_[offset + 1] = views_placed_by_user_ ? frame->x() : kNotRemembered;
    view = nullptr;
    static_cast<ViewFrame*>(frame)->allow_close = true;
    // The frame belongs to the MDI area; destroying it now (not later) keeps a
    // dead window from outliving the frame's menus.
    delete frame;
  }
  view_caption_label_->clear();
  status_line_->clearNote();
  showPictureName(QString());
  showZoom();
}

void MainWindow::forgetViewPositions() { remembered_positions_.fill(kNotRemembered); }

void MainWindow::recompressPicture() { runRecompress(); }

}  // namespace zentrik
