// The quality slider QualBar, the edit box Qual with its spinner UpDown1, and the
// option boxes. One compression pass runs per finished user action: at the
// slider's release, per spinner step, per confirmed Enter; none while digits are
// typed. While the slider is dragged, passes run as fast as they can for its
// newest position: a move asks for one pass once the queued events are handled,
// moves meanwhile only change the position it takes, so none queue up; the
// release still ends with the pass for the position let go at.
//
// Two behaviours of the original controls are kept on purpose: a slider
// position set from code runs no handler (setQualitySliderPosition blocks the signal),
// and a check box changed from code runs its click handler (the boxes' handlers
// hang on toggled, which fires for both).
#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <algorithm>

#include "app/handler_guard.h"
#include "app/main_window.h"
#include "app/spinner.h"

namespace zentrik {

void MainWindow::connectQualityControls() {
  connect(quality_slider_, &QSlider::valueChanged, this,
          [this](int position) { guard([&] { qualitySliderMoved(position); }); });
  quality_slider_->installEventFilter(this);
  connect(quality_spinner_, &Spinner::changing, this, [this] { spinnerChanging(); });
  connect(quality_edit_, &QLineEdit::textChanged, this,
          [this] { guard([this] { qualityTextChanged(); }); });
  connect(grayscale_box_, &QCheckBox::toggled, this,
          [this] { guard([this] { grayscaleToggled(); }); });
  connect(extra_color_box_, &QCheckBox::toggled, this,
          [this] { guard([this] { extraColorToggled(); }); });
  connect(progressive_box_, &QCheckBox::toggled, this,
          [this] { guard([this] { progressiveToggled(); }); });
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == quality_slider_ && event->type() == QEvent::MouseButtonRelease &&
      quality_slider_->isEnabled()) {
    // The slider finishes its own handling of the release first, so that the
    // pass sees the position the user let go at.
    quality_slider_->removeEventFilter(this);
    QCoreApplication::sendEvent(quality_slider_, event);
    quality_slider_->installEventFilter(this);
    guard([this] { qualitySliderReleased(); });
    return true;
  }
  return QMainWindow::eventFilter(watched, event);
}

void MainWindow::setQualitySliderPosition(int position) {
  const QSignalBlocker blocker(quality_slider_);
  quality_slider_->setValue(std::clamp(position, 1, 100));
}

void MainWindow::qualitySliderMoved(int position) {
  picture_.Quality = position;
  quality_edit_->setText(QString::number(position));
  if (quality_slider_->isSliderDown() && picture_.PictureLoaded && !drag_pass_pending_) {
    drag_pass_pending_ = true;
    QTimer::singleShot(0, this, [this] { guard([this] { qualitySliderDragPass(); }); });
  }
}

void MainWindow::qualitySliderDragPass() {
  drag_pass_pending_ = false;
  // After the release its own pass has run for the final position.
  if (!quality_slider_->isSliderDown() || !picture_.PictureLoaded) return;
  runRecompress();
}

void MainWindow::qualitySliderReleased() {
  quality_spinner_->setFocus(Qt::MouseFocusReason);
  runRecompress();
}

void MainWindow::spinnerChanging() { spinner_changing_ = true; }

void MainWindow::qualityTextChanged() {
  if (!spinner_changing_) return;
  // The flag belongs to this one step, whatever the pass does.
  spinner_changing_ = false;
  picture_.Quality = quality_edit_->text().toInt();
  setQualitySliderPosition(picture_.Quality);
  runRecompress();
}

void MainWindow::qualityEntered() {
  guard([this] {
    const int value = StrToInt(quality_edit_->text());
    if (value >= 1 && value <= 100) {
      picture_.Quality = value;
      setQualitySliderPosition(value);
      runRecompress();
    } else {
      quality_edit_->setText(QString::number(quality_slider_->value()));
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

void MainWindow::grayscaleToggled() {
  if (grayscale_box_->isChecked() && extra_color_box_->isChecked()) {
    Uncheck(extra_color_box_);
    followExtraColorBox();
  }
  if (picture_.PictureLoaded) runBuildMaster();
}

void MainWindow::extraColorToggled() {
  if (extra_color_box_->isChecked()) Uncheck(grayscale_box_);
  followExtraColorBox();
  if (picture_.PictureLoaded) runBuildMaster();
}

// Much More exists only with Extra Color; a selection of it moves one level down.
void MainWindow::followExtraColorBox() {
  const bool extra = extra_color_box_->isChecked();
  max_level_button_->setEnabled(extra);
  max_level_action_->setEnabled(extra);
  if (!max_level_button_->isEnabled() && max_level_button_->isChecked()) {
    selectLevel(ExtraLevel::CompressEvenMore);
  }
}

// The saved file's form changes the size a target size is measured on.
void MainWindow::progressiveToggled() {
  if (targetSizeBytes() && picture_.PictureLoaded) runRecompress();
}

bool MainWindow::grayscaleChecked() const { return grayscale_box_->isChecked(); }
void MainWindow::setGrayscaleChecked(bool checked) { grayscale_box_->setChecked(checked); }
bool MainWindow::extraColorChecked() const { return extra_color_box_->isChecked(); }
bool MainWindow::progressiveChecked() const { return progressive_box_->isChecked(); }

}  // namespace zentrik
