// The quality slider QualBar, the edit box Qual with its spinner UpDown1, and the
// option boxes. One compression pass runs per finished user action: at the
// slider's release, per spinner step, per confirmed Enter; none while the slider
// is dragged or digits are typed.
//
// Two behaviours of the original controls are kept on purpose: a slider
// position set from code runs no handler (SetQualBarPosition blocks the signal),
// and a check box changed from code runs its click handler (the boxes' handlers
// hang on toggled, which fires for both).
#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>
#include <QSlider>
#include <QToolButton>
#include <algorithm>

#include "app/handler_guard.h"
#include "app/main_form.h"
#include "app/up_down.h"

namespace zentrik {

void TMainForm::connectQualityControls() {
  connect(QualBar, &QSlider::valueChanged, this,
          [this](int position) { Guard([&] { QualBarChange(position); }); });
  QualBar->installEventFilter(this);
  connect(UpDown1, &UpDown::changing, this, [this] { UpDown1Changing(); });
  connect(Qual, &QLineEdit::textChanged, this, [this] { Guard([this] { QualChange(); }); });
  connect(GrayscaleBox, &QCheckBox::toggled, this,
          [this] { Guard([this] { GrayscaleBoxClick(); }); });
  connect(ExtraColorBox, &QCheckBox::toggled, this,
          [this] { Guard([this] { ExtraColorBoxClick(); }); });
  connect(ProgressiveBox, &QCheckBox::toggled, this,
          [this] { Guard([this] { ProgressiveBoxClick(); }); });
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == QualBar && event->type() == QEvent::MouseButtonRelease && QualBar->isEnabled()) {
    // The slider finishes its own handling of the release first, so that the
    // pass sees the position the user let go at.
    QualBar->removeEventFilter(this);
    QCoreApplication::sendEvent(QualBar, event);
    QualBar->installEventFilter(this);
    Guard([this] { QualBarMouseUp(); });
    return true;
  }
  return QMainWindow::eventFilter(watched, event);
}

void TMainForm::SetQualBarPosition(int position) {
  const QSignalBlocker blocker(QualBar);
  QualBar->setValue(std::clamp(position, 1, 100));
}

void TMainForm::QualBarChange(int position) {
  picture_.Quality = position;
  Qual->setText(QString::number(position));
}

void TMainForm::QualBarMouseUp() {
  UpDown1->setFocus(Qt::MouseFocusReason);
  RunRecompress();
}

void TMainForm::UpDown1Changing() { spinner_changing_ = true; }

void TMainForm::QualChange() {
  if (!spinner_changing_) return;
  // The flag belongs to this one step, whatever the pass does.
  spinner_changing_ = false;
  picture_.Quality = Qual->text().toInt();
  SetQualBarPosition(picture_.Quality);
  RunRecompress();
}

void TMainForm::QualEnter() {
  Guard([this] {
    const int value = StrToInt(Qual->text());
    if (value >= 1 && value <= 100) {
      picture_.Quality = value;
      SetQualBarPosition(value);
      RunRecompress();
    } else {
      Qual->setText(QString::number(QualBar->value()));
    }
  });
}

// Unchecks a box without running its handler; the caller applies the steps the
// change implies itself, so the master is built once.
namespace {
void Uncheck(QCheckBox* box) {
  const QSignalBlocker blocker(box);
  box->setChecked(false);
}
}  // namespace

void TMainForm::GrayscaleBoxClick() {
  if (GrayscaleBox->isChecked() && ExtraColorBox->isChecked()) {
    Uncheck(ExtraColorBox);
    FollowExtraColorBox();
  }
  if (picture_.PictureLoaded) RunBuildMaster();
}

void TMainForm::ExtraColorBoxClick() {
  if (ExtraColorBox->isChecked()) Uncheck(GrayscaleBox);
  FollowExtraColorBox();
  if (picture_.PictureLoaded) RunBuildMaster();
}

// Much More exists only with Extra Color; a selection of it moves one level down.
void TMainForm::FollowExtraColorBox() {
  const bool extra = ExtraColorBox->isChecked();
  AdvCompressMaxSBtn->setEnabled(extra);
  CompressMuchMore1->setEnabled(extra);
  if (!AdvCompressMaxSBtn->isEnabled() && AdvCompressMaxSBtn->isChecked()) {
    SelectLevel(ExtraLevel::CompressEvenMore);
  }
}

void TMainForm::ProgressiveBoxClick() {}

}  // namespace zentrik
