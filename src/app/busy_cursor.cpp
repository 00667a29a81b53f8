/*
 * Pushes wait cursors on Qt's override stack and pops until none is left.
 */
#include "app/busy_cursor.h"

#include <QApplication>

namespace zentrik {

void ShowBusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }

void RestoreCursor() {
  while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
}

}  // namespace zentrik
