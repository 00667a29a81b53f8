// WindowFileHost: the file commands' host over the main window. The dialogs go
// through the window's Dialogs port, the picture through its pipeline table, and
// the automatic batch shows its progress in the status bar ("3 of 12: name.bmp"
// and a bar), repainted at once because no events are processed during a run; a
// manual batch shows the same text without the bar while each file is open.
// The host keeps no state of its own; commands make one on the stack.
#pragma once

#include "app/batch_mode.h"

class QLabel;
class QProgressBar;

namespace zentrik {

class MainWindow;

class WindowFileHost : public FileCommandHost {
 public:
  explicit WindowFileHost(MainWindow& window) : window_(window) {}

  bool ShowOpenDialog(FileDialogState& dialogs) override;
  std::optional<std::string> ShowSaveDialog(const std::string& name) override;
  BatchAnswer AskBatchQuestion(const std::string& text) override;
  bool OpenPictureFile(const std::string& name, int type) override;
  void NewPicture() override;
  void ClosePicture() override;
  void SaveOutput(const std::string& name) override;
  void RestoreCursor() override;
  void ShowBatchProgress(int position, int total, const std::string& name) override;
  void ShowBatchPosition(int position, int total, const std::string& name) override;
  void EndBatchProgress() override;
  void RepaintViews() override;
  void ReportFailure(const std::exception& error) override;
  void HoldMessages() override;
  std::vector<std::string> TakeHeldMessages() override;
  void ReleaseMessages() override;
  void ShowBatchReport(const std::string& text, const std::string& details,
                       bool failures) override;

  // The status bar's progress widgets, made once per window.
  static void CreateProgressWidgets(MainWindow& window);
  static QLabel* ProgressLabel(MainWindow& window);
  static QProgressBar* ProgressBar(MainWindow& window);

 private:
  MainWindow& window_;
};

}  // namespace zentrik
