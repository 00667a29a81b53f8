// The hint of the empty workspace: while no picture window is open, the middle
// of the area says how to get a picture in.
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>

#include "app/main_window.h"
#include "app/view_modes.h"

namespace zentrik {

void ViewContent::createHint() {
  QWidget* viewport = window_.mdiArea()->viewport();
  hint_label_ = new QLabel(tr("Open a picture (Ctrl+O), drop one here, or paste one (Ctrl+V)"));
  hint_label_->setObjectName("WorkspaceHintL");
  hint_label_->setAlignment(Qt::AlignCenter);
  hint_label_->setWordWrap(true);
  hint_label_->setAttribute(Qt::WA_TransparentForMouseEvents);
  QFont font = hint_label_->font();
  font.setPointSizeF(font.pointSizeF() * 1.3);
  hint_label_->setFont(font);
  QPalette palette = hint_label_->palette();
  palette.setColor(QPalette::WindowText, QColor(90, 90, 90));
  hint_label_->setPalette(palette);
  // Made before it joins the viewport, so the area's filter sees a plain label.
  hint_label_->setParent(viewport);
  updateHint();
}

void ViewContent::updateHint() {
  if (!hint_label_) return;
  QWidget* viewport = window_.mdiArea()->viewport();
  bool empty = true;
  for (QMdiSubWindow* frame : window_.mdiArea()->subWindowList()) {
    if (frame->isVisibleTo(window_.mdiArea()) || frame == split_frame_) empty = false;
  }
  // Windows still on their way in count too.
  if (window_.findView(ViewKind::Source) || window_.findView(ViewKind::Compressed)) empty = false;
  const int width = std::min(viewport->width() - 20, 520);
  hint_label_->setGeometry((viewport->width() - width) / 2, viewport->height() / 2 - 40, width, 80);
  hint_label_->setVisible(empty);
  if (empty) hint_label_->lower();
}

}  // namespace zentrik
