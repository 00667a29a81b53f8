#include "app/main_window.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QMimeData>
#include <QScreen>
#include <QSlider>
#include <QStatusTipEvent>
#include <QToolButton>
#include <utility>

#include "app/about_dialog.h"
#include "app/busy_cursor.h"
#include "app/dialogs.h"
#include "app/file_commands.h"
#include "app/handler_guard.h"
#include "app/help_viewer.h"
#include "app/key_preview.h"
#include "app/screen_bits.h"
#include "app/spinner.h"
#include "app/status_line.h"
#include "app/view_layout.h"
#include "app/view_modes.h"
#include "app/window_views.h"
#include "regions/region_history.h"

namespace zentrik {

// The order matters: controls must exist before the connect calls use them, and nameControls needs
// all the controls in its table. The two ports and the picture state refer to each other from the
// first lines on, so picture_.views is set before anything can start a pass.
MainWindow::MainWindow(Dialogs& dialogs, QWidget* parent)
    : QMainWindow(parent), dialogs_(dialogs), views_(std::make_unique<WindowViews>(*this)) {
  picture_.views = views_.get();
  setWindowTitle(kApplicationTitle);
  resize(845, 610);
  // On a small screen (or one scaled up) the window starts inside it.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    resize(StartSize(size(), screen->availableGeometry().size(), QSize(16, 40)));
  }

  createActions();
  createMenus();
  createToolPanel();
  createStatusBar();
  connectQualityControls();
  connectRegionControls();
  connectViewWindows();
  connectRegionCommands();
  connectFileCommands();
  nameControls();
  setInitialState();
  view_content_ = new ViewContent(*this);
  connect(this, &MainWindow::pictureFileOpened, view_content_, &ViewContent::pictureFileOpened);

  help_viewer_ = new HelpViewer(this);
  about_dialog_ = new AboutDialog(this);
}

MainWindow::~MainWindow() {
  // Closing without a close event (a test, or the application object going
  // first) still releases the picture before the views go.
  if (!closed_) shutDown();
  // The view modes watch the frame's area: they go before the area's children do,
  // while this window is still whole.
  delete view_content_;
  view_content_ = nullptr;
  // The area announces the windows it loses as its children go, when only the
  // QWidget part of this window is left: nothing of this window may hear it.
  if (mdi_area_) disconnect(mdi_area_, nullptr, this, nullptr);
}

PictureViews& MainWindow::views() { return *views_; }

// The body's outcome reaches the caller in no form: guard returns nothing, and a false result from
// RunHandler only restores the cursor.
void MainWindow::guard(const std::function<void()>& body) {
  if (!RunHandler(dialogs_, this, body)) RestoreCursor();
}

void MainWindow::runGuarded(const std::function<void()>& body) { guard(body); }

// Extra Color is tested first, so it wins if both boxes are checked. With neither checked, mode
// keeps the default that PassSettings gives it.
PassSettings MainWindow::passSettings() const {
  PassSettings settings;
  settings.quality = picture_.Quality;
  if (extraColorChecked()) {
    settings.mode = ColorModeValue::ExtraColor;
  } else if (grayscaleChecked()) {
    settings.mode = ColorModeValue::Grayscale;
  }
  return settings;
}

void MainWindow::runPass(const std::function<void()>& pass) {
  regions_.StrokesPending = false;
  // Every pass the window starts supersedes a search under way, and is made
  // with whole qualities unless the answer of a search sets a fraction.
  cancelTargetSearch();
  picture_.QualityFraction = 0;
  BusyCursor busy;
  try {
    pass();
  } catch (...) {
    if (compressed_view_) compressed_view_->passFailed();
    throw;
  }
  startMetrics();
}

void MainWindow::runRecompress() {
  if (targetSet()) {
    runPass([this] { runTargetSearch(); });
    return;
  }
  searched_target_.clear();
  runPass([this] { pipeline_.Recompress(picture_, picture_.Quality); });
}

// followMaster runs on both paths, so the quality controls match the picture state even when the
// build throws. With a target set and a picture loaded, a second, separate pass then searches for
// the quality; should that one throw, the controls have already been updated for the new master.
void MainWindow::runBuildMaster() {
  try {
    runPass([this] { pipeline_.BuildMaster(picture_, passSettings()); });
  } catch (...) {
    followMaster();
    throw;
  }
  followMaster();
  if (targetSet() && picture_.PictureLoaded) runRecompress();
}

// Same shape as runBuildMaster, with followNewPicture bringing the controls in line on success and
// failure alike. PictureLoaded is checked because a target alone is no reason to search when no
// picture is open.
void MainWindow::runNewPicture() {
  try {
    runPass([this] { pipeline_.NewPicture(picture_, passSettings()); });
  } catch (...) {
    followNewPicture();
    throw;
  }
  followNewPicture();
  if (targetSet() && picture_.PictureLoaded) runRecompress();
}

// Each control is named after its design name, by which the tests find it.
void MainWindow::nameControls() {
  const std::pair<QObject*, const char*> names[] = {
      {tool_panel_, "SpeedPanel"},
      {open_button_, "OpenBtn"},
      {paste_button_, "PasteBtn"},
      {quality_panel_, "QualPanel"},
      {small_label_, "SmallL"},
      {small_file_label_, "FileL1"},
      {large_label_, "LargeL"},
      {large_file_label_, "FileL2"},
      {quality_slider_, "QualBar"},
      {quality_edit_, "Qual"},
      {quality_spinner_, "UpDown1"},
      {compress_more_button_, "CompressMoreBtn"},
      {compress_even_more_button_, "CompressEvenMoreBtn"},
      {save_button_, "SaveBtn"},
      {grayscale_box_, "GrayscaleBox"},
      {extra_color_box_, "ExtraColorBox"},
      {progressive_box_, "ProgressiveBox"},
      {target_size_edit_, "TargetSizeEdit"},
      {target_look_box_, "TargetLookBox"},
      {metrics_label_, "MetricsL"},
      {no_compression_level_button_, "AdvNoCompressionSBtn"},
      {more_level_button_, "AdvCompressMoreSBtn"},
      {even_more_level_button_, "AdvCompressEvenMoreSBtn"},
      {max_level_button_, "AdvCompressMaxSBtn"},
      {rectangle_tool_button_, "RectangleSBtn"},
      {line_tool_button_, "LineSBtn"},
      {freehand_tool_button_, "FreehandSBtn"},
      {undo_button_, "UndoSButton"},
      {view_caption_label_, "ViewCaptionL"},
      {level_buttons_, "LevelButtons"},
      {tool_buttons_, "ToolButtons"},
      {file_menu_, "File1"},
      {edit_menu_, "Edit1"},
      {options_menu_, "Options1"},
      {help_menu_, "Help1"},
      {open_action_, "FileOpenItem"},
      {paste_action_, "Paste1"},
      {save_as_action_, "FileSaveAsItem"},
      {batch_action_, "Batch1"},
      {close_action_, "Close1"},
      {exit_action_, "FileExitItem"},
      {undo_action_, "Undo"},
      {redo_action_, "Redo"},
      {zoom_action_, "Zoomx2"},
      {expert_mode_action_, "ExpertMode"},
      {optimize_size_action_, "OptimizeSize"},
      {level_separator_, "CompressionGroupBar"},
      {no_compression_level_action_, "RemoveExtraCompression1"},
      {more_level_action_, "CompressMore1"},
      {even_more_level_action_, "CompressEvenMore1"},
      {max_level_action_, "CompressMuchMore1"},
      {tool_separator_, "ToolGroupBar"},
      {freehand_tool_action_, "Freehandselection1"},
      {rectangle_tool_action_, "Rectangleselection1"},
      {line_tool_action_, "Lineselection1"},
      {help_contents_action_, "HelpContentsItem"},
      {about_action_, "HelpAboutItem"},
      {level_actions_, "LevelItems"},
      {tool_actions_, "ToolItems"},
  };
  for (const auto& [control, name] : names) control->setObjectName(name);
}

void MainWindow::setInitialState() {
  key_preview_ = std::make_unique<KeyPreview>(*this);
  qApp->installEventFilter(key_preview_.get());
  connect(qApp, &QGuiApplication::applicationStateChanged, this,
          [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive) updatePasteControls();
          });
  // A picture copied while the window has the focus (a screenshot key) enables
  // Paste at once.
  connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this,
          [this] { updatePasteControls(); });
  setAcceptDrops(true);
  picture_.Quality = 70;
  // The source view keeps the picture's pixels: a decoder opened again encodes
  // the master from them, so no joined copy of the master is held.
  picture_.KeepMasterStream = false;
  picture_.PassesInBands = true;
  forgetViewPositions();
}

// Only the first show event starts the program up; later ones, such as after minimizing, stop at
// shown_. The flag is set before startUp, whose message may let other events in.
void MainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (shown_) return;
  shown_ = true;
  mdi_area_->setFocus(Qt::OtherFocusReason);
  startUp();
  updatePasteControls();
}

void MainWindow::startUp() {
  guard([this] {
    loadSettings();
    picture_.ScreenBits = MeasureScreenBits();
    if (picture_.ScreenBits < 15 && caution_shown_ == 0) {
      dialogs_.Message(this, tr("Caution"),
                       tr("Zentrik is best used with Display Property Settings set to HiColor "
                          "(16 bit) or TrueColor (24 bit).\nSee help for details"),
                       MessageIcon::Information);
      storeCautionShown();
    }
    disablePictureControls();
  });
}

// mimeData can be null, which counts as no image and disables both paste controls.
void MainWindow::updatePasteControls() {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  const bool has_bitmap = data && data->hasImage();
  paste_button_->setEnabled(has_bitmap);
  paste_action_->setEnabled(has_bitmap);
}

bool MainWindow::event(QEvent* event) {
  // Hints go to a section of their own, cut short before the figures.
  if (event->type() == QEvent::StatusTip && status_line_) {
    status_line_->showHint(static_cast<QStatusTipEvent*>(event)->tip());
    return true;
  }
  if (event->type() == QEvent::WindowActivate && shown_) updatePasteControls();
  // A Space let go in another window never reaches this one.
  if (event->type() == QEvent::WindowDeactivate) holdPanKey(false);
  return QMainWindow::event(event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  shutDown();
  event->accept();
}

// The comparison thread reads the views' bitmaps, so it is stopped before the picture is cleared.
// The undo controls are computed after ClearPicture and thus reflect the cleared levels. If a step
// throws, the later ones are skipped, and closed_ prevents another attempt.
void MainWindow::shutDown() {
  if (closed_) return;
  closed_ = true;
  stopMetrics();
  guard([this] {
    pipeline_.ClearPicture(picture_);
    updateUndoControls(CanUndo(picture_.Levels), CanRedo(picture_.Levels));
    picture_.DisplayBitmap.reset();
    storeSettings();
  });
}

// Closing goes through closeEvent, so the menu command and the window's close button share one
// shut-down path.
void MainWindow::exitProgram() { close(); }

void MainWindow::showHelpContents() { showHelp(QString()); }

void MainWindow::showHelp(const QString& anchor) {
  guard([&] { help_viewer_->ShowTopic(anchor); });
}

// exec runs its own event loop until the dialog closes, so this guard stays active all that time.
void MainWindow::showAbout() {
  guard([this] { about_dialog_->exec(); });
}

}  // namespace zentrik
