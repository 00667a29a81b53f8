// KeyPreview: lets the main window see every typed character before the focused
// control does (an application-wide filter on key presses that carry text).
// Characters typed in a picture window go to that window's FormKeyPress, all
// others of the main window to TMainForm::FormKeyPress. A consumed character
// never reaches the control.
#pragma once

#include <QObject>

namespace zentrik {

class TMainForm;

class KeyPreview : public QObject {
 public:
  explicit KeyPreview(TMainForm& form) : form_(form) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  TMainForm& form_;
};

}  // namespace zentrik
