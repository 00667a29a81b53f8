// TMainForm: the MDI frame of the program. It owns the picture state and the
// region state, the Shell port over its controls, and the two picture windows.
// The members keep the names the controls and handlers have throughout the
// program's documentation; the definitions are split by concern:
//   main_form.cpp        construction, start-up, shut-down, help and About
//   tool_panel.cpp       the tool panel SpeedPanel and the status bar
//   menus.cpp            the main menu
//   control_states.cpp   the no-picture and picture-loaded control states
//   quality_controls.cpp the quality slider, edit, spinner and the option boxes
//   key_preview.cpp      FormKeyPress and the key filter that feeds it
//   view_windows.cpp     creation, zoom and closing of the picture windows
//   undo_commands.cpp    undo and redo
//   file_commands.cpp    the file commands
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QStyle>
#include <array>
#include <functional>
#include <memory>

#include "app/batch_mode.h"
#include "app/picture_view.h"
#include "app/pipeline_calls.h"
#include "engine/picture_state.h"
#include "regions/level_grids.h"

class QAction;
class QActionGroup;
class QButtonGroup;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QSlider;

class QToolButton;

namespace zentrik {

class AboutDialog;
class Dialogs;
class HelpViewer;
class KeyPreview;
class SettingsStore;
class UpDown;
class WindowShell;

class TMainForm : public QMainWindow, public ViewHost {
  Q_OBJECT

 public:
  explicit TMainForm(Dialogs& dialogs, QWidget* parent = nullptr);
  ~TMainForm() override;

  // ViewHost
  PictureState& Picture() override { return picture_; }
  RegionEditState& Regions() override { return regions_; }
  bool Zoomed() const override { return zoomed_; }
  void RunGuarded(const std::function<void()>& body) override;
  void RecompressPicture() override;
  bool HandleUndoRedoKey(QChar key) override;

  // The engine operations as the window runs them; every handler starts its
  // passes through these, never through Pipeline() directly.
  void RunRecompress();
  void RunBuildMaster();
  void RunNewPicture();

  Shell& WindowPort();
  Dialogs& DialogsPort() { return dialogs_; }
  PipelineCalls& Pipeline() { return pipeline_; }

  // Control states (the Shell port forwards here).
  void DisablePictureControls();
  void EnableRegionControls();
  void EnableQualityControls();
  void UpdateUndoControls(bool can_undo, bool can_redo);
  void ApplyModeLayout();
  void PlaceExpertButtons();
  void ChooseToolFromButtons();
  void SelectLevel(ExtraLevel level);
  void SelectTool(SelectionTool tool);

  // Start-up and shut-down.
  void FormShow();
  void FormActivate();
  void FormClose();
  // A typed character seen before the focused control; true when consumed.
  bool FormKeyPress(QChar key);

  // Quality and option controls.
  void SetQualBarPosition(int position);
  void QualBarChange(int position);
  void QualBarMouseUp();
  void UpDown1Changing();
  void QualChange();
  void QualEnter();
  void GrayscaleBoxClick();
  void ExtraColorBoxClick();
  void ProgressiveBoxClick();

  // Picture windows.
  Tchild* FindView(ViewKind kind) const;
  Tchild& EnsureView(ViewKind kind);
  void Zoomx2Click();
  void CloseViews();
  void ForgetViewPositions();
  const std::array<int, 4>& RememberedViewPositions() const { return remembered_positions_; }
  QMdiArea* MdiArea() const { return mdi_area_; }

  // Commands.
  void FileOpenItemClick();
  // Opens one file as Open does, with the dialog's filter index (5 = all files).
  bool OpenPictureFile(const QString& path, int filter_index);
  void Close1Click();
  // After a failed import: File > Close unless the picture on show was kept.
  void CloseUnlessKept();
  void UndoButtonClick();
  void RedoClick();
  void FileExitItemClick();
  void HelpContentsItemClick();
  void HelpAboutItemClick();
  void ShowHelp(const QString& anchor);

  // Settings (stored by the settings store).
  void LoadSettings();
  void StoreSettings();
  void StoreCautionShown();

  // What the file dialogs remember, and the batch state.
  FileDialogState& FileDialogs() { return file_dialogs_; }
  BatchMode& Batch() { return batch_; }
  QString OpenFileName() const { return QString::fromStdString(file_dialogs_.OpenFileName); }
  void SetOpenFileName(const QString& path) { file_dialogs_.OpenFileName = path.toStdString(); }
  bool BatchActive() const { return batch_.BatchActive; }

  int CautionShown() const { return caution_shown_; }
  void SetCautionShown(int value) { caution_shown_ = value; }
  bool SpinnerChanging() const { return spinner_changing_; }
  HelpViewer* Help() const { return help_viewer_; }
  AboutDialog* About() const { return about_dialog_; }

  // Tool panel SpeedPanel.
  QFrame* SpeedPanel = nullptr;
  QToolButton* OpenBtn = nullptr;
  QToolButton* PasteBtn = nullptr;
  QFrame* QualPanel = nullptr;
  QLabel* SmallL = nullptr;
  QLabel* FileL1 = nullptr;
  QLabel* LargeL = nullptr;
  QLabel* FileL2 = nullptr;
  QSlider* QualBar = nullptr;
  QLineEdit* Qual = nullptr;
  UpDown* UpDown1 = nullptr;
  QToolButton* CompressMoreBtn = nullptr;
  QToolButton* CompressEvenMoreBtn = nullptr;
  QToolButton* SaveBtn = nullptr;
  QCheckBox* GrayscaleBox = nullptr;
  QCheckBox* ExtraColorBox = nullptr;
  QCheckBox* ProgressiveBox = nullptr;
  QToolButton* AdvNoCompressionSBtn = nullptr;
  QToolButton* AdvCompressMoreSBtn = nullptr;
  QToolButton* AdvCompressEvenMoreSBtn = nullptr;
  QToolButton* AdvCompressMaxSBtn = nullptr;
  QToolButton* RectangleSBtn = nullptr;
  QToolButton* LineSBtn = nullptr;
  QToolButton* FreehandSBtn = nullptr;
  QToolButton* UndoSButton = nullptr;
  // Status bar: the full caption of the picture window last activated.
  QLabel* ViewCaptionL = nullptr;
  QButtonGroup* LevelButtons = nullptr;  // group 3
  QButtonGroup* ToolButtons = nullptr;   // group 4

  // Main menu MainMenu1.
  QMenu* File1 = nullptr;
  QMenu* Edit1 = nullptr;
  QMenu* Options1 = nullptr;
  QMenu* Help1 = nullptr;
  QAction* FileOpenItem = nullptr;
  QAction* Paste1 = nullptr;
  QAction* FileSaveAsItem = nullptr;
  QAction* Batch1 = nullptr;
  QAction* Close1 = nullptr;
  QAction* FileExitItem = nullptr;
  QAction* Undo = nullptr;
  QAction* Redo = nullptr;
  QAction* Zoomx2 = nullptr;
  QAction* ExpertMode = nullptr;
  QAction* CompressionGroupBar = nullptr;
  QAction* RemoveExtraCompression1 = nullptr;
  QAction* CompressMore1 = nullptr;
  QAction* CompressEvenMore1 = nullptr;
  QAction* CompressMuchMore1 = nullptr;
  QAction* ToolGroupBar = nullptr;
  QAction* Freehandselection1 = nullptr;
  QAction* Rectangleselection1 = nullptr;
  QAction* Lineselection1 = nullptr;
  QAction* HelpContentsItem = nullptr;
  QAction* HelpAboutItem = nullptr;
  QActionGroup* LevelItems = nullptr;  // radio group 6
  QActionGroup* ToolItems = nullptr;   // radio group 7

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FormCreate();
  void createActions();
  void createMenus();
  void createToolPanel();
  void createQualityPanel();
  void createRegionButtons();
  void createStatusBar();
  void connectQualityControls();
  // The Much More controls after a change of the Extra Color box.
  void FollowExtraColorBox();
  void connectRegionControls();
  // The caption panel of the status bar follows the active picture window.
  void connectViewWindows();
  void ShowViewCaption(QMdiSubWindow* frame);
  // Runs one engine operation of the pipeline table. Any pass ends a series
  // of deferred strokes: the next stroke starts a new undo step.
  void RunPass(const std::function<void(PictureState&)>& pass);
  // Connects a handler so that it runs through the guard.
  void Guard(const std::function<void()>& body);

  Dialogs& dialogs_;
  PictureState picture_;
  RegionEditState regions_;
  std::unique_ptr<WindowShell> shell_;
  PipelineCalls pipeline_;
  std::unique_ptr<KeyPreview> key_preview_;
  QMdiArea* mdi_area_ = nullptr;
  QPointer<Tchild> source_view_;
  QPointer<Tchild> compressed_view_;
  QPointer<QMdiSubWindow> captioned_frame_;
  HelpViewer* help_viewer_ = nullptr;
  // The style of the picture windows' frames; outlives them.
  std::unique_ptr<QStyle> caption_style_;
  AboutDialog* about_dialog_ = nullptr;

  std::array<int, 4> remembered_positions_{};  // Top, Left of CompressedView; of SourceView
  bool zoomed_ = false;
  bool shown_ = false;
  bool closed_ = false;
  bool spinner_changing_ = false;
  int caution_shown_ = 0;
  FileDialogState file_dialogs_;
  BatchMode batch_;
  // The settings key, open from LoadSettings to the end of StoreSettings.
  std::shared_ptr<SettingsStore> settings_registry_;
};

}  // namespace zentrik
