#include "app/key_preview.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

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
      if (!action->shortcut().isEmpty() && action->shortcut() == pressed) {
        event->ignore();
        return true;
      }
    }
    return false;
  }
  if (event->type() != QEvent::KeyPress) return false;
  auto* widget = qobject_cast<QWidget*>(watched);
  if (!widget || widget->window() != &window_) return false;
  // A key event travels up from the focused widget; look at it once, first.
  QWidget* focus = QApplication::focusWidget();
  if (focus ? widget != focus : !widget->isWindow()) return false;
  const auto* key_event = static_cast<QKeyEvent*>(event);
  // Tab and Shift+Tab move the focus on from every control, the quality box
  // included; whatever character they carry is no typed one.
  if (key_event->key() == Qt::Key_Tab || key_event->key() == Qt::Key_Backtab) return false;
  const QString text = key_event->text();
  if (text.size() != 1) return false;
  if (PictureWindow* view = EnclosingView(widget)) return view->handleTypedKey(text.at(0));
  return window_.handleTypedKey(text.at(0));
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
