/*
 * Passes the engine's requests on to the main window, nearly one for one, and keeps no copy of
 * what it reports. Strings change between UTF-8 std::string and QString on the way. The busy
 * cursor is set on the application, so it shows over all its windows, and the screen measurement
 * comes from a free function.
 */
#include "app/window_shell.h"

#include <QApplication>

#include "app/dialogs.h"
#include "app/main_window.h"
#include "app/screen_bits.h"

namespace zentrik {

void WindowShell::DisablePictureControls() { window_.disablePictureControls(); }
void WindowShell::EnableRegionControls() { window_.enableRegionControls(); }
void WindowShell::EnableQualityControls() { window_.enableQualityControls(); }
void WindowShell::UpdateUndoControls(bool can_undo, bool can_redo) {
  window_.updateUndoControls(can_undo, can_redo);
}

// Qt stacks override cursors, so a second call adds a second hourglass; RestoreCursor therefore
// has to empty the whole stack.
void WindowShell::ShowBusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }

// Calls are not counted: one restore ends every hourglass.
void WindowShell::RestoreCursor() {
  while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
}

// The namespace is needed: the bare name would find this member first and call itself without end.
int WindowShell::MeasureScreenBits() { return zentrik::MeasureScreenBits(); }

bool WindowShell::GrayscaleChecked() const { return window_.grayscaleChecked(); }
void WindowShell::SetGrayscaleChecked(bool checked) { window_.setGrayscaleChecked(checked); }
bool WindowShell::ExtraColorChecked() const { return window_.extraColorChecked(); }
bool WindowShell::ProgressiveChecked() const { return window_.progressiveChecked(); }

std::string WindowShell::OpenFileName() const { return window_.openFileName().toStdString(); }
void WindowShell::SetOpenFileName(const std::string& path) {
  window_.setOpenFileName(QString::fromStdString(path));
}
bool WindowShell::BatchActive() const { return window_.batchActive(); }

void WindowShell::ShowMessage(const std::string& caption, const std::string& text,
                              MessageIcon icon) {
  window_.dialogs().Message(&window_, QString::fromStdString(caption), QString::fromStdString(text),
                            icon);
}

// Null when the view is not open; EnsureView opens it instead, so it always has a view to return.
PictureView* WindowShell::FindView(ViewKind kind) { return window_.findView(kind); }
PictureView& WindowShell::EnsureView(ViewKind kind) { return window_.ensureView(kind); }

}  // namespace zentrik
