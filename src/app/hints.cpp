/*
 * Splits a hint at its first bar and sets both parts on a widget or an action.
 */
#include "app/hints.h"

#include <QAction>
#include <QWidget>

namespace zentrik {

QString ShortHint(const QString& hint) {
  const qsizetype bar = hint.indexOf('|');
  return bar < 0 ? hint : hint.left(bar);
}

QString LongHint(const QString& hint) {
  const qsizetype bar = hint.indexOf('|');
  // Later bars stay in the text: "a|b|c" gives "b|c", and "a|" gives an empty one.
  return bar < 0 ? hint : hint.mid(bar + 1);
}

void SetHint(QWidget* widget, const QString& hint) {
  widget->setToolTip(ShortHint(hint));
  widget->setStatusTip(LongHint(hint));
}

void SetHint(QAction* action, const QString& hint) {
  action->setToolTip(ShortHint(hint));
  action->setStatusTip(LongHint(hint));
}

}  // namespace zentrik
