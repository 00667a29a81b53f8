// Spinner: the up-down spinner attached to an edit box. Before a step it takes its
// position from the number in the box, steps by the increment within min..max
// (no wrap-around), announces the step with changing() and writes the new position
// into the box as decimal text. The Up and Down keys of the box step it too. A step
// that cannot move (already at the limit) does nothing at all.
#pragma once

#include <QWidget>

class QLineEdit;
class QToolButton;

namespace zentrik {

class Spinner : public QWidget {
  Q_OBJECT

 public:
  explicit Spinner(QWidget* parent = nullptr);

  void setAssociate(QLineEdit* edit);
  void setRange(int minimum, int maximum);
  void setPosition(int position);
  void setIncrement(int increment) { increment_ = increment; }
  int position() const { return position_; }
  int minimum() const { return minimum_; }
  int maximum() const { return maximum_; }

  // One step up (+1) or down (-1), as a click on an arrow does.
  void step(int direction);

  QToolButton* upButton() const { return up_; }
  QToolButton* downButton() const { return down_; }

 signals:
  // Emitted right before the new position is written into the box.
  void changing();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  QToolButton* up_;
  QToolButton* down_;
  QLineEdit* associate_ = nullptr;
  int minimum_ = 0;
  int maximum_ = 100;
  int position_ = 0;
  int increment_ = 1;
};

}  // namespace zentrik
