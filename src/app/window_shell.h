// WindowShell: the Shell port of the engine over the main window's controls,
// cursor, option boxes, dialogs and picture windows.
#pragma once

#include "engine/ports.h"

namespace zentrik {

// A declaration is enough here, as only a reference is kept.
class MainWindow;

class WindowShell : public Shell {
 public:
  // The window is not owned and must outlive this object.
  explicit WindowShell(MainWindow& window) : window_(window) {}

  void DisablePictureControls() override;
  void EnableRegionControls() override;
  void EnableQualityControls() override;
  void UpdateUndoControls(bool can_undo, bool can_redo) override;

  void ShowBusyCursor() override;
  void RestoreCursor() override;
  int MeasureScreenBits() override;

  bool GrayscaleChecked() const override;
  void SetGrayscaleChecked(bool checked) override;
  bool ExtraColorChecked() const override;
  bool ProgressiveChecked() const override;

  std::string OpenFileName() const override;
  void SetOpenFileName(const std::string& path) override;
  bool BatchActive() const override;

  void ShowMessage(const std::string& caption, const std::string& text, MessageIcon icon) override;

  // The view belongs to its frame and is destroyed when the main window closes its views, so a
  // pointer or reference from these two must not be kept past that.
  PictureView* FindView(ViewKind kind) override;
  PictureView& EnsureView(ViewKind kind) override;

 private:
  MainWindow& window_;
};

}  // namespace zentrik
