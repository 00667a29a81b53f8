#include "app/key_preview.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSlider>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <vector>

#include "app/handler_guard.h"
#include "app/main_window.h"
#include "app/spinner.h"

namespace zentrik {
namespace {

PictureWindow* EnclosingView(QWidget* widget) {
  for (QWidget* w = widget; w; w = w->parentWidget()) {
    if (auto* view = qobject_cast<PictureWindow*>(w)) return view;
  }
  return nullptr;
}

}  // namespace

bool KeyPreview::eventFilter(QObject* watched, QEvent* event) {
  // The edit box would keep Ctrl+Z, Ctrl+V and the like for its own text; menu
  // shortcuts come first, as everywhere else in the window.
  if (event->type() == QEvent::ShortcutOverride && watched == window_.qualityEdit()) {
    const QKeySequence pressed(static_cast<QKeyEvent*>(event)->keyCombination());
    for (const QAction* action : window_.actions()) {
      if (action->shortcuts().contains(pressed)) {
        event->ignore();
        return true;
      }
    }
    return false;
  }
  if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
    // Space held over a picture window makes a drag pan it.
    const auto* key_event = static_cast<QKeyEvent*>(event);
    auto* widget = qobject_cast<QWidget*>(watched);
    QWidget* focus = QApplication::focusWidget();
    if (key_event->key() == Qt::Key_Space && key_event->modifiers() == Qt::NoModifier && widget &&
        widget == focus && widget->window() == &window_ &&
        window_.mdiArea()->isAncestorOf(focus)) {
      if (!key_event->isAutoRepeat()) window_.holdPanKey(event->type() == QEvent::KeyPress);
      return true;
    }
  }
  if (event->type() != QEvent::KeyPress) return false;
  auto* widget = qobject_cast<QWidget*>(watched);
  if (!widget || widget->window() != &window_) return false;
  // A key event travels up from the focused widget; look at it once, first.
  QWidget* focus = QApplication::focusWidget();
  if (focus ? widget != focus : !widget->isWindow()) return false;
  const auto* key_event = static_cast<QKeyEvent*>(event);
  // Tab and Shift+Tab move the focus on from every control, the quality box
  // included; whatever character they carry is no typed one. Ctrl+Tab is the
  // Window menu's.
  if (key_event->key() == Qt::Key_Tab || key_event->key() == Qt::Key_Backtab) {
    if (key_event->modifiers() & Qt::ControlModifier) return false;
    return window_.moveFocusAround(key_event->key() == Qt::Key_Tab &&
                                   !(key_event->modifiers() & Qt::ShiftModifier));
  }
  // Esc ends a stroke being dragged without painting it.
  if (key_event->key() == Qt::Key_Escape && window_.cancelStroke()) return true;
  const QString text = key_event->text();
  if (text.size() != 1) return false;
  if (PictureWindow* view = EnclosingView(widget)) return view->handleTypedKey(text.at(0));
  return window_.handleTypedKey(text.at(0));
}

// The focus goes round the panel's controls in their order on screen, then to
// the active picture window, then back to the first control.
bool MainWindow::moveFocusAround(bool forward) {
  std::vector<QWidget*> chain;
  QWidget* const controls[] = {quality_slider_,   quality_edit_,      quality_spinner_,
                               grayscale_box_,    extra_color_box_,   progressive_box_,
                               target_size_edit_, target_look_box_};
  for (QWidget* control : controls) {
    if (control && control->isVisibleTo(this) && control->isEnabled()) chain.push_back(control);
  }
  QWidget* view = nullptr;
  if (QMdiSubWindow* frame = mdi_area_->activeSubWindow()) {
    view = frame->widget() ? frame->widget() : frame;
  } else if (PictureWindow* shown = activeView(); shown && shown->isVisible()) {
    view = shown;
  }
  if (view) chain.push_back(view);
  if (chain.empty()) return false;
  QWidget* focus = QApplication::focusWidget();
  int at = -1;
  for (int i = 0; i < static_cast<int>(chain.size()); ++i) {
    QWidget* w = chain[i];
    const bool inside = w == view ? focus && (mdi_area_->isAncestorOf(focus) || focus == mdi_area_)
                                  : focus && (focus == w || w->isAncestorOf(focus));
    if (inside) at = i;
  }
  const int count = static_cast<int>(chain.size());
  const int next = at < 0 ? (forward ? 0 : count - 1) : (at + (forward ? 1 : count - 1)) % count;
  QWidget* target = chain[next];
  if (target == view) {
    if (QMdiSubWindow* frame = mdi_area_->activeSubWindow()) {
      mdi_area_->setActiveSubWindow(frame);
    }
  }
  target->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  return true;
}

void MainWindow::holdPanKey(bool held) {
  for (PictureWindow* view : {source_view_.data(), compressed_view_.data()}) {
    if (view) view->setPanKeyHeld(held);
  }
}

bool MainWindow::cancelStroke() {
  for (PictureWindow* view : {source_view_.data(), compressed_view_.data()}) {
    if (view && view->cancelStroke()) return true;
  }
  return false;
}

// The three steps of the main window's key handling.
bool MainWindow::handleTypedKey(QChar key) {
  if (handleUndoRedoKey(key)) return true;
  if (!quality_edit_->hasFocus()) return false;
  if (key == QChar('\r')) {
    qualityEntered();
    return true;
  }
  if (key.isDigit() && key.unicode() < 128) return false;
  if (key == QChar('\b')) return false;
  // Delete comes as a character in Qt but is an editing key, not a typed one.
  if (key == QChar(0x7f)) return false;
  return true;
}

}  // namespace zentrik
