// KeyPreview: lets the main window see every typed character before the focused
// control does (an application-wide filter on key presses that carry text).
// Characters typed in a picture window go to that window's handleTypedKey, all
// others of the main window to MainWindow::handleTypedKey. A consumed character
// never reaches the control.
#pragma once

#include <QObject>

namespace zentrik {

class MainWindow;

class KeyPreview : public QObject {
 public:
  explicit KeyPreview(MainWindow& window) : window_(window) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  MainWindow& window_;
};

}  // namespace zentrik
