// MainWindow: the MDI frame of the program. It owns the picture state and the
// region state, the PictureViews port over its picture windows, and the two
// picture windows. It hands the core its inputs as values (PassSettings, the
// import's request) and decides what its controls show from what the core
// returns; it shows the core's failures.
// Every control is a private member; its objectName is the control's design
// name (QualBar, Qual, UpDown1, Close1, ...), by which the tests find it. The
// definitions are split by concern:
//   main_window.cpp      construction, start-up, shut-down, help and About
//   tool_panel.cpp       the tool panel SpeedPanel and the status bar
//   menus.cpp            the main menu
//   control_states.cpp   the no-picture and picture-loaded control states
//   quality_controls.cpp the quality slider, edit, spinner and the option boxes
//   key_preview.cpp      handleTypedKey and the key filter that feeds it
//   view_windows.cpp     creation, zoom and closing of the picture windows
//   view_menus.cpp       the View and Window menus, tiling, linked views
//   undo_commands.cpp    undo and redo
//   file_commands.cpp    the file commands (Open, Paste, drop, Save, Close)
//   region_commands.cpp  the whole-picture level commands
//   settings_hooks.cpp   loading and storing the settings
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QStyle>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/batch_mode.h"
#include "app/dialogs.h"
#include "app/picture_window.h"
#include "app/pipeline_calls.h"
#include "engine/picture_state.h"
#include "engine/picture_import.h"
#include "regions/level_grids.h"

class QAction;
class QActionGroup;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QTimer;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QSlider;

class QToolButton;

namespace zentrik {

class AboutDialog;
class ComparisonRun;
struct TargetSearchRun;
class Dialogs;
class HelpViewer;
class KeyPreview;
class SettingsStore;
class SplitCompareWindow;
class Spinner;
class StatusLine;
class ViewContent;
class WindowViews;

class MainWindow : public QMainWindow, public ViewHost {
  Q_OBJECT

 public:
  explicit MainWindow(Dialogs& dialogs, QWidget* parent = nullptr);
  ~MainWindow() override;

  // ViewHost
  PictureState& picture() override { return picture_; }
  RegionEditState& regions() override { return regions_; }
  bool zoomed() const { return zoomed_; }
  void runGuarded(const std::function<void()>& body) override;
  void recompressPicture() override;
  bool handleUndoRedoKey(QChar key) override;
  void viewPrepared(PictureWindow& view) override;
  void viewMoved(PictureWindow& view) override;
  void viewWheelZoom(PictureWindow& view, int direction, QPoint viewport_position) override;
  void updateUndoControls(bool can_undo, bool can_redo) override;
  QSize viewLimit(const PictureWindow& view) override;
  // The user has moved or resized a picture window since they were placed.
  bool viewsPlacedByUser() const { return views_placed_by_user_; }

  // The engine operations as the window runs them; every handler starts its
  // passes through these, never through pipeline() directly. Each shows the
  // hourglass while it runs, and the controls follow what it left.
  void runRecompress();
  void runBuildMaster();
  void runNewPicture();
  // What the passes are made with: the quality the controls show and the colour
  // mode of the option boxes.
  PassSettings passSettings() const;

  PictureViews& views();
  WindowDialogs& dialogs() { return dialogs_; }
  PipelineCalls& pipeline() { return pipeline_; }
  // Whether a target search runs away from this thread (quality_targets.cpp).
  bool targetSearchRunning() const { return static_cast<bool>(search_run_); }

  // Control states.
  void disablePictureControls();
  void enableRegionControls();
  void enableQualityControls();
  void selectLevel(ExtraLevel level);

  // The option boxes.
  bool grayscaleChecked() const;
  void setGrayscaleChecked(bool checked);
  bool extraColorChecked() const;
  bool progressiveChecked() const;

  // Brings the paste controls in line with the clipboard.
  void updatePasteControls();
  // A typed character seen before the focused control; true when consumed.
  bool handleTypedKey(QChar key);
  // Tab (forward) and Shift+Tab: the next control of the tool panel, the
  // active picture window after the last one; true when the focus moved.
  bool moveFocusAround(bool forward);
  // Esc: the stroke being dragged in a view ends without painting; true when
  // there was one.
  bool cancelStroke();
  // Space held or let go over a picture window.
  void holdPanKey(bool held);
  // The quality edit box, whose own shortcuts the key filter overrides.
  QLineEdit* qualityEdit() const { return quality_edit_; }
  // Sets the slider from code; no handler runs.
  void setQualitySliderPosition(int position);
  bool spinnerStepPending() const { return spinner_changing_; }

  // Picture windows.
  PictureWindow* findView(ViewKind kind) const;
  PictureWindow& ensureView(ViewKind kind);
  QMdiArea* mdiArea() const { return mdi_area_; }
  QMenu* viewMenu() const { return view_menu_; }
  QMenu* windowMenu() const { return window_menu_; }
  // The zoom of the active view (of both when linked) and of views made later.
  void chooseZoom(const ZoomChoice& choice);
  // One zoom step in (direction > 0) or out from the active view's zoom.
  void stepZoom(int direction);
  // Source and compressed view side by side or one above the other, each fitted.
  void tileViews();
  bool viewsLinked() const;

  // Commands.
  // Opens one file as Open does; the filter index the dialog had is remembered by
  // the caller, the reader is found from the file's first bytes.
  bool openPictureFile(const QString& path, int filter_index);
  // Paste's import of the clipboard picture (a BMP file image); on success the
  // picture's name becomes "<folder>ClipBoard". False when it failed (shown).
  bool importClipboardBitmap(StreamPtr bitmap_image);
  void closePicture();
  // After the output was written to path: a file saved over the one on show
  // gives the source caption its new size.
  void followSavedFile(const QString& path);
  // After a failed import: File > Close unless the picture on show was kept.
  void closeUnlessKept();
  // Files dropped on the window.
  void openDroppedFiles(const QStringList& files);
  // Files named on the command line: opened as the open dialog's selection of
  // them would be (several start a batch).
  void openFiles(const QStringList& files);

  // What the file dialogs remember, and the batch state.
  FileDialogState& fileDialogs() { return file_dialogs_; }
  BatchMode& batch() { return batch_; }
  QString openFileName() const { return QString::fromStdString(file_dialogs_.OpenFileName); }
  void setOpenFileName(const QString& path) { file_dialogs_.OpenFileName = path.toStdString(); }
  bool batchActive() const { return batch_.BatchActive; }

  // The View items, the output size in the status bar, Open Recent and the
  // workspace hint (view_modes.h).
  ViewContent* viewContent() const { return view_content_; }
  // The status bar: the active window's zoom, a note in place of the caption,
  // the caption of a window (byte counts grouped); the title names the picture.
  void showZoom();
  // The zoom the View menu shows, for a window that opens now.
  ZoomChoice currentZoomChoice() const { return default_zoom_; }
  void showStatusNote(const QString& text);
  void showCaptionText(const QString& title);
  void showPictureName(const QString& name);

  int cautionShown() const { return caution_shown_; }
  HelpViewer* helpViewer() const { return help_viewer_; }
  AboutDialog* aboutDialog() const { return about_dialog_; }

 signals:
  // A picture file was opened (by Open, a drop, a batch or Open Recent).
  void pictureFileOpened(const QString& path);

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void setInitialState();
  // Options > Keep Colour Profile and Keep Metadata (output_metadata.cpp).
  void createOutputMetadataItems();
  // The output follows the two items: the open picture gets a new pass.
  void applyOutputMetadata();
  void createActions();
  void createMenus();
  void createViewActions();
  void createViewMenus();
  void fillWindowList();
  void createToolPanel();
  void createQualityPanel();
  void createRegionButtons();
  void createStatusBar();
  // Gives every control its design name as objectName.
  void nameControls();
  void connectQualityControls();
  // The Much More controls after a change of the Extra Color box.
  void followExtraColorBox();
  void connectRegionControls();
  // The caption panel of the status bar follows the active picture window.
  void connectViewWindows();
  void showViewCaption(QMdiSubWindow* frame);
  // Paste, Save, Save As and dropped files; the batch progress in the status bar.
  void connectFileCommands();
  // The standard-mode buttons and the level buttons' double clicks.
  void connectRegionCommands();
  // Runs one engine operation of the pipeline table under the hourglass. Any
  // pass ends a series of deferred strokes: the next stroke starts a new undo step.
  void runPass(const std::function<void()>& pass);
  // What the window makes of an import: a replaced picture's controls go back to
  // the no-picture state, Grayscale follows a one-component source outside a
  // batch, and a failure is shown. Returns whether the picture opened.
  // file_size: the opened file's size on disk, 0 for a pasted picture.
  bool applyImport(const ImportResult& result, std::int64_t file_size);
  // The controls after NewPicture, however it ended: nothing to undo, the region
  // controls once the grids stand, the quality controls once the picture is open.
  void followNewPicture();
  // The quality controls after the master was built, however that ended.
  void followMaster();
  // Connects a handler so that it runs through the guard.
  void guard(const std::function<void()>& body);

  // Start-up and shut-down.
  void startUp();
  void shutDown();
  void loadSettings();
  void storeSettings();
  void storeCautionShown();

  // Control states.
  void applyModeLayout();
  void placeExpertButtons();
  void chooseToolFromButtons();
  void selectTool(SelectionTool tool);

  // Quality and option controls.
  void qualitySliderMoved(int position);
  void qualitySliderReleased();
  void qualitySliderDragPass();
  void spinnerChanging();
  void qualityTextChanged();
  void qualityEntered();
  void grayscaleToggled();
  void extraColorToggled();
  void progressiveToggled();

  // Quality targets (quality_targets.cpp): with a target size or look set, a pass
  // searches for the quality and the quality controls follow it; after every
  // pass the metrics are computed on another thread for the status bar.
  void createTargetControls();
  std::optional<std::int64_t> targetSizeBytes() const;
  // The SSIMULACRA2 score of the Target look box: a preset's or a typed one.
  std::optional<double> targetLookValue() const;
  bool targetSet() const { return targetSizeBytes() || targetLookValue(); }
  // What the fields ask for, as text ("" with no target): a search of the same
  // target over unchanged inputs is not run again.
  QString targetKey() const;
  // Starts the search for the target on a copy of the picture on another thread
  // (during an automatic batch: runs it here); the window's own pass runs only
  // for the answer (searchFinished). Any pass started meanwhile stops it.
  void runTargetSearch();
  void runTargetSearchHere();
  void cancelTargetSearch();
  // A search still running is run to its end here (before a save).
  void finishTargetSearch();
  void searchRangeNarrowed(int generation, int low, int high);
  void searchFinished(int generation, int quality, double fraction, bool met,
                      const QString& error);
  void targetChanged();
  // After a pass: the comparison runs once the passes have paused for a moment,
  // so a pass and its picture on screen never wait for it.
  void startMetrics();
  void runMetrics();
  // Stops the comparison that reads the views' bitmaps, if one runs, and waits
  // for the rows it is reading.
  void stopMetrics();
  void viewBitmapChanging(PictureWindow&) override { stopMetrics(); }
  void showMetrics(int generation, const QString& text, const QString& detail);

  // Picture windows.
  void toggleZoom();
  SplitCompareWindow* shownSplit() const;
  std::optional<double> splitZoom() const;
  PictureWindow* activeView() const;
  PictureWindow* otherView(const PictureWindow& view) const;
  // Checks the zoom's View item and Zoom x 2 (at 200 %).
  void showZoomChoice(const ZoomChoice& choice);
  // Zooms view at (the active view without one) and, when both is set or
  // the views are linked, the other view too.
  void zoomViews(const ZoomChoice& choice, PictureWindow* at, std::optional<QPoint> anchor,
                 bool both);
  // The other view scrolls to the place the view shows, when linked.
  void followView(PictureWindow& view);
  void closeViews();
  void forgetViewPositions();

  // Commands.
  void openFile();
  void pasteFromClipboard();
  // Save and Save As.
  void saveFile();
  // The standard-mode buttons; each has toggled when its click arrives.
  void toggleCompressMore();
  void toggleCompressEvenMore();
  // A double click on a level button: the whole picture at its level.
  void fillWholePicture(ExtraLevel level);
  void undo();
  void redo();
  void dropFinishedMarks();
  void exitProgram();
  void showHelpContents();
  void showAbout();
  void showHelp(const QString& anchor);

  // Tool panel SpeedPanel.
  QFrame* tool_panel_ = nullptr;
  QToolButton* open_button_ = nullptr;
  QToolButton* paste_button_ = nullptr;
  QFrame* quality_panel_ = nullptr;
  QLabel* small_label_ = nullptr;
  QLabel* small_file_label_ = nullptr;
  QLabel* large_label_ = nullptr;
  QLabel* large_file_label_ = nullptr;
  QSlider* quality_slider_ = nullptr;
  QLineEdit* quality_edit_ = nullptr;
  Spinner* quality_spinner_ = nullptr;
  QToolButton* compress_more_button_ = nullptr;
  QToolButton* compress_even_more_button_ = nullptr;
  QToolButton* save_button_ = nullptr;
  QCheckBox* grayscale_box_ = nullptr;
  QCheckBox* extra_color_box_ = nullptr;
  QCheckBox* progressive_box_ = nullptr;
  QLineEdit* target_size_edit_ = nullptr;
  QComboBox* target_look_box_ = nullptr;
  QLabel* metrics_label_ = nullptr;
  QTimer* target_timer_ = nullptr;
  QTimer* metrics_timer_ = nullptr;
  int metrics_generation_ = 0;
  std::shared_ptr<ComparisonRun> metrics_run_;
  QString target_note_;  // what the last search could not meet
  std::shared_ptr<TargetSearchRun> search_run_;  // the search running, if any
  int search_generation_ = 0;                    // of the newest search started
  QString searched_target_;  // targetKey() of the last search started
  bool source_is_jpeg_ = false;  // the file last opened, for "larger than the source"
  std::int64_t source_file_size_ = 0;
  QToolButton* no_compression_level_button_ = nullptr;
  QToolButton* more_level_button_ = nullptr;
  QToolButton* even_more_level_button_ = nullptr;
  QToolButton* max_level_button_ = nullptr;
  QToolButton* rectangle_tool_button_ = nullptr;
  QToolButton* line_tool_button_ = nullptr;
  QToolButton* freehand_tool_button_ = nullptr;
  QToolButton* undo_button_ = nullptr;
  // Status bar: the full caption of the picture window last activated.
  QLabel* view_caption_label_ = nullptr;
  StatusLine* status_line_ = nullptr;
  QLabel* zoom_label_ = nullptr;
  QButtonGroup* level_buttons_ = nullptr;  // group 3
  QButtonGroup* tool_buttons_ = nullptr;   // group 4

  // Main menu MainMenu1.
  QMenu* file_menu_ = nullptr;
  QMenu* edit_menu_ = nullptr;
  QMenu* options_menu_ = nullptr;
  QMenu* help_menu_ = nullptr;
  QMenu* view_menu_ = nullptr;
  QMenu* window_menu_ = nullptr;
  QAction* open_action_ = nullptr;
  QAction* paste_action_ = nullptr;
  QAction* save_as_action_ = nullptr;
  QAction* batch_action_ = nullptr;
  QAction* close_action_ = nullptr;
  QAction* exit_action_ = nullptr;
  QAction* undo_action_ = nullptr;
  QAction* redo_action_ = nullptr;
  QAction* zoom_action_ = nullptr;
  QAction* keep_profile_action_ = nullptr;
  QAction* keep_metadata_action_ = nullptr;
  QAction* metadata_separator_ = nullptr;
  QAction* expert_mode_action_ = nullptr;
  QAction* optimize_size_action_ = nullptr;
  QAction* level_separator_ = nullptr;
  QAction* no_compression_level_action_ = nullptr;
  QAction* more_level_action_ = nullptr;
  QAction* even_more_level_action_ = nullptr;
  QAction* max_level_action_ = nullptr;
  QAction* tool_separator_ = nullptr;
  QAction* freehand_tool_action_ = nullptr;
  QAction* rectangle_tool_action_ = nullptr;
  QAction* line_tool_action_ = nullptr;
  QAction* help_contents_action_ = nullptr;
  QAction* about_action_ = nullptr;
  QActionGroup* level_actions_ = nullptr;  // radio group 6
  QActionGroup* tool_actions_ = nullptr;   // radio group 7
  struct ZoomItem {
    QAction* action;
    ZoomChoice choice;
  };
  std::vector<ZoomItem> zoom_items_;  // the View menu's zoom radio items
  QActionGroup* zoom_actions_ = nullptr;
  QAction* zoom_in_action_ = nullptr;
  QAction* zoom_out_action_ = nullptr;
  QAction* link_views_action_ = nullptr;
  QAction* tile_action_ = nullptr;
  QAction* cascade_action_ = nullptr;
  QAction* next_window_action_ = nullptr;
  std::vector<QAction*> window_list_;  // the Window menu's list of windows

  WindowDialogs dialogs_;
  PictureState picture_;
  RegionEditState regions_;
  std::unique_ptr<WindowViews> views_;
  PipelineCalls pipeline_;
  std::unique_ptr<KeyPreview> key_preview_;
  QMdiArea* mdi_area_ = nullptr;
  QPointer<PictureWindow> source_view_;
  QPointer<PictureWindow> compressed_view_;
  QPointer<QMdiSubWindow> captioned_frame_;
  HelpViewer* help_viewer_ = nullptr;
  // The style of the picture windows' frames; outlives them.
  std::unique_ptr<QStyle> caption_style_;
  AboutDialog* about_dialog_ = nullptr;
  ViewContent* view_content_ = nullptr;

  std::array<int, 4> remembered_positions_{};  // Top, Left of CompressedView; of SourceView
  bool zoomed_ = false;
  ZoomChoice default_zoom_;  // of views made from now on
  // New views are tiled once both are sized to their first picture.
  bool layout_pending_ = false;
  // Views the user has not moved or resized follow the workspace: tiled again
  // when it changes size and when the next picture opens.
  bool views_placed_by_user_ = false;
  bool placing_ = false;  // the program moves or sizes the view frames
  bool retile_queued_ = false;
  void watchViewFrame(QMdiSubWindow& frame);
  void workspaceResized();
  // A zoom or scroll passed on to the other view is not passed back.
  bool linking_ = false;
  bool shown_ = false;
  bool closed_ = false;
  bool spinner_changing_ = false;
  // A pass for the dragged slider's newest position is due once the queued events are handled.
  bool drag_pass_pending_ = false;
  int caution_shown_ = 0;
  FileDialogState file_dialogs_;
  BatchMode batch_;
  // The settings key, open from loadSettings to the end of storeSettings.
  std::shared_ptr<SettingsStore> settings_registry_;
};

}  // namespace zentrik
