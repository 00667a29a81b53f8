// Hints of the form "short|long": the short part becomes the tooltip, the long
// part the status bar text. A hint without a bar is both.
#pragma once

#include <QString>

class QAction;
class QWidget;

namespace zentrik {

QString ShortHint(const QString& hint);
QString LongHint(const QString& hint);
void SetHint(QWidget* widget, const QString& hint);
void SetHint(QAction* action, const QString& hint);

}  // namespace zentrik
