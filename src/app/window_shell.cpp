#include "app/window_shell.h"

#include <QApplication>
#include <QCheckBox>

#include "app/dialogs.h"
#include "app/main_form.h"
#include "app/screen_bits.h"

namespace zentrik {

void WindowShell::DisablePictureControls() { form_.DisablePictureControls(); }
void WindowShell::EnableRegionControls() { form_.EnableRegionControls(); }
void WindowShell::EnableQualityControls() { form_.EnableQualityControls(); }
void WindowShell::UpdateUndoControls(bool can_undo, bool can_redo) {
  form_.UpdateUndoControls(can_undo, can_redo);
}

void WindowShell::ShowBusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }

// Calls are not counted: one restore ends every hourglass.
void WindowShell::RestoreCursor() {
  while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
}

int WindowShell::MeasureScreenBits() { return zentrik::MeasureScreenBits(); }

bool WindowShell::GrayscaleChecked() const { return form_.GrayscaleBox->isChecked(); }
void WindowShell::SetGrayscaleChecked(bool checked) { form_.GrayscaleBox->setChecked(checked); }
bool WindowShell::ExtraColorChecked() const { return form_.ExtraColorBox->isChecked(); }
bool WindowShell::ProgressiveChecked() const { return form_.ProgressiveBox->isChecked(); }

std::string WindowShell::OpenFileName() const { return form_.OpenFileName().toStdString(); }
void WindowShell::SetOpenFileName(const std::string& path) {
  form_.SetOpenFileName(QString::fromStdString(path));
}
bool WindowShell::BatchActive() const { return form_.BatchActive(); }

void WindowShell::ShowMessage(const std::string& caption, const std::string& text,
                              MessageIcon icon) {
  form_.DialogsPort().Message(&form_, QString::fromStdString(caption), QString::fromStdString(text),
                              icon);
}

PictureView* WindowShell::FindView(ViewKind kind) { return form_.FindView(kind); }
PictureView& WindowShell::EnsureView(ViewKind kind) { return form_.EnsureView(kind); }

}  // namespace zentrik
