/*
 * Steps a number within a range by two arrow buttons or the Up and Down keys, and shows it in an
 * associated edit box. Button clicks, keys pressed in the box and keys pressed on the spinner
 * itself all end in step, which alone emits changing and writes the box.
 */
#include "app/spinner.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <algorithm>

namespace zentrik {

Spinner::Spinner(QWidget* parent)
    : QWidget(parent), up_(new QToolButton(this)), down_(new QToolButton(this)) {
  up_->setArrowType(Qt::UpArrow);
  down_->setArrowType(Qt::DownArrow);
  up_->setAccessibleName("Up");
  down_->setAccessibleName("Down");
  for (QToolButton* button : {up_, down_}) {
    button->setAutoRepeat(true);
    button->setFocusPolicy(Qt::NoFocus);
  }
  setFocusPolicy(Qt::StrongFocus);
  connect(up_, &QToolButton::clicked, this, [this] { step(+1); });
  connect(down_, &QToolButton::clicked, this, [this] { step(-1); });
}

void Spinner::setAssociate(QLineEdit* edit) {
  // Without this the former box would go on stepping the spinner with its arrow keys.
  if (associate_) associate_->removeEventFilter(this);
  associate_ = edit;
  if (associate_) associate_->installEventFilter(this);
}

void Spinner::setRange(int minimum, int maximum) {
  minimum_ = minimum;
  // std::clamp needs minimum <= maximum, so a reversed range such as 5 to 3 becomes 5 to 5.
  maximum_ = std::max(minimum, maximum);
  position_ = std::clamp(position_, minimum_, maximum_);
}

void Spinner::setPosition(int position) { position_ = std::clamp(position, minimum_, maximum_); }

void Spinner::step(int direction) {
  // The box may still be enabled and pass on its arrow keys while the spinner is disabled.
  if (!isEnabled()) return;
  int from = position_;
  if (associate_) {
    bool ok = false;
    const int typed = associate_->text().trimmed().toInt(&ok);
    // A typed number is the starting point: with position 50, 70 typed and an increment of 1, Up
    // gives 71. Text that is no number falls back to position_.
    if (ok) from = std::clamp(typed, minimum_, maximum_);
  }
  const int to = std::clamp(from + direction * increment_, minimum_, maximum_);
  const QString text = QString::number(to);
  if (to == position_ && (!associate_ || associate_->text() == text)) return;
  position_ = to;
  // Receivers see the new position while the box still holds the old text.
  emit changing();
  if (associate_) associate_->setText(text);
}

bool Spinner::eventFilter(QObject* watched, QEvent* event) {
  if (watched == associate_ && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) {
      step(key->key() == Qt::Key_Up ? +1 : -1);
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// The spinner takes the keyboard focus after a slider release; its arrow keys
// step it as they do in the box.
void Spinner::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) {
    step(event->key() == Qt::Key_Up ? +1 : -1);
    return;
  }
  QWidget::keyPressEvent(event);
}

void Spinner::resizeEvent(QResizeEvent*) {
  const int half = height() / 2;
  up_->setGeometry(0, 0, width(), half);
  down_->setGeometry(0, half, width(), height() - half);
}

void Spinner::changeEvent(QEvent* event) {
  if (event->type() == QEvent::EnabledChange) {
    up_->setEnabled(isEnabled());
    down_->setEnabled(isEnabled());
  }
  QWidget::changeEvent(event);
}

}  // namespace zentrik
