// The picture windows inside the frame: creation at a remembered place, zoom,
// and closing with the positions kept for the next picture.
#include <QAction>
#include <QCloseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>

#include "app/main_form.h"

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

}  // namespace

Tchild* TMainForm::FindView(ViewKind kind) const {
  return kind == ViewKind::Source ? source_view_.data() : compressed_view_.data();
}

Tchild& TMainForm::EnsureView(ViewKind kind) {
  QPointer<Tchild>& view = kind == ViewKind::Source ? source_view_ : compressed_view_;
  if (view) return *view;

  // Minimize and maximize, but no close box and no system menu.
  const Qt::WindowFlags flags =
      Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinMaxButtonsHint;
  auto* frame = new ViewFrame(mdi_area_, flags);
  frame->setOption(QMdiSubWindow::RubberBandResize, false);
  auto* child = new Tchild(*this, kind, frame);
  child->SetFrame(frame);
  frame->setWidget(child);
  frame->setWindowTitle(QString::fromStdString(child->Caption()));
  mdi_area_->addSubWindow(frame, flags);
  frame->setWindowFlags(flags);

  const int offset = kind == ViewKind::Compressed ? 0 : 2;
  const int top = remembered_positions_[offset];
  const int left = remembered_positions_[offset + 1];
  frame->show();
  if (top != kNotRemembered || left != kNotRemembered) {
    frame->move(left != kNotRemembered ? left : frame->x(),
                top != kNotRemembered ? top : frame->y());
  }
  view = child;
  return *child;
}

void TMainForm::Zoomx2Click() {
  Guard([this] {
    zoomed_ = Zoomx2->isChecked();
    for (Tchild* view : {source_view_.data(), compressed_view_.data()}) {
      if (view) view->ApplyZoom();
    }
  });
}

void TMainForm::CloseViews() {
  for (ViewKind kind : {ViewKind::Compressed, ViewKind::Source}) {
    QPointer<Tchild>& view = kind == ViewKind::Source ? source_view_ : compressed_view_;
    if (!view) continue;
    QMdiSubWindow* frame = view->Frame();
    const int offset = kind == ViewKind::Compressed ? 0 : 2;
    remembered_positions_[offset] = frame->y();
    remembered_positions_[offset + 1] = frame->x();
    view = nullptr;
    static_cast<ViewFrame*>(frame)->allow_close = true;
    // The frame belongs to the MDI area; destroying it now (not later) keeps a
    // dead window from outliving the frame's menus.
    delete frame;
  }
}

void TMainForm::ForgetViewPositions() { remembered_positions_.fill(kNotRemembered); }

void TMainForm::RecompressPicture() { RunRecompress(); }

}  // namespace zentrik
