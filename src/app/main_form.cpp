/*
 * Builds the frame window, starts it up once and releases its picture once at the end. The
 * constructor creates the controls before it connects them, then FormCreate installs the
 * application-wide key filter. Settings and the colour-depth message wait for the first show
 * event. Engine operations go through RunPass and handler bodies through Guard, while closed_ lets
 * the close event or the destructor do the shut-down work, whichever comes first.
 */
#include "app/main_form.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMimeData>
#include <QToolButton>

#include "app/about_dialog.h"
#include "app/dialogs.h"
#include "app/file_commands.h"
#include "app/handler_guard.h"
#include "app/help_viewer.h"
#include "app/key_preview.h"
#include "app/region_commands.h"
#include "app/window_shell.h"

namespace zentrik {

inline constexpr const char* kCautionText =
    "Zentrik is best used with Display Property Settings set to HiColor (16 bit) or "
    "TrueColor (24 bit).\nSee help for details";

TMainForm::TMainForm(Dialogs& dialogs, QWidget* parent)
    : QMainWindow(parent), dialogs_(dialogs), shell_(std::make_unique<WindowShell>(*this)) {
  picture_.shell = shell_.get();
  setWindowTitle(kApplicationTitle);
  resize(845, 610);

  createActions();
  createMenus();
  createToolPanel();
  createStatusBar();
  connectQualityControls();
  connectRegionControls();
  connectViewWindows();
  ConnectRegionCommands(*this);
  ConnectFileCommands(*this);
  FormCreate();

  help_viewer_ = new HelpViewer(this);
  about_dialog_ = new AboutDialog(this);
}

TMainForm::~TMainForm() {
  // Closing without a close event (a test, or the application object going
  // first) still releases the picture before the views go.
  if (!closed_) FormClose();
}

Shell& TMainForm::WindowPort() { return *shell_; }

// The cursor is restored here only when RunHandler returns false; on a true result it stays as the
// body left it.
void TMainForm::Guard(const std::function<void()>& body) {
  if (!RunHandler(dialogs_, this, body)) shell_->RestoreCursor();
}

void TMainForm::RunGuarded(const std::function<void()>& body) { Guard(body); }

// The flag is cleared before the pass starts, so a pass that throws has ended the stroke series
// too.
void TMainForm::RunPass(const std::function<void(PictureState&)>& pass) {
  regions_.StrokesPending = false;
  pass(picture_);
}

void TMainForm::RunRecompress() { RunPass(pipeline_.Recompress); }

void TMainForm::RunBuildMaster() { RunPass(pipeline_.BuildMaster); }

void TMainForm::RunNewPicture() { RunPass(pipeline_.NewPicture); }

void TMainForm::FormCreate() {
  key_preview_ = std::make_unique<KeyPreview>(*this);
  qApp->installEventFilter(key_preview_.get());
  connect(qApp, &QGuiApplication::applicationStateChanged, this,
          [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive) FormActivate();
          });
  setAcceptDrops(true);
  picture_.Quality = 70;
  ForgetViewPositions();
}

// Qt can send further show events, for example after minimizing, so shown_ limits start-up to the
// first. It is set before FormShow, which keeps a show event arriving during the message from
// starting it again.
void TMainForm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (shown_) return;
  shown_ = true;
  FormShow();
  FormActivate();
}

void TMainForm::FormShow() {
  Guard([this] {
    LoadSettings();
    picture_.ScreenBits = shell_->MeasureScreenBits();
    // At 8 bits with caution_shown_ at 0 the message appears; at 15 bits it does not, nor at any
    // depth once caution_shown_ is nonzero.
    if (picture_.ScreenBits < 15 && caution_shown_ == 0) {
      dialogs_.Message(this, "Caution", kCautionText, MessageIcon::Information);
      StoreCautionShown();
    }
    DisablePictureControls();
  });
}

void TMainForm::FormActivate() {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  const bool has_bitmap = data && data->hasImage();
  PasteBtn->setEnabled(has_bitmap);
  Paste1->setEnabled(has_bitmap);
}

bool TMainForm::event(QEvent* event) {
  if (event->type() == QEvent::WindowActivate && shown_) FormActivate();
  return QMainWindow::event(event);
}

void TMainForm::closeEvent(QCloseEvent* event) {
  FormClose();
  event->accept();
}

// Closing and then destroying the window gets here twice; closed_ is set before the work, so the
// second call does nothing even if the first one failed.
void TMainForm::FormClose() {
  if (closed_) return;
  closed_ = true;
  Guard([this] {
    pipeline_.ClearPicture(picture_);
    picture_.DisplayBitmap.reset();
    StoreSettings();
  });
}

void TMainForm::FileExitItemClick() { close(); }

void TMainForm::HelpContentsItemClick() { ShowHelp(QString()); }

void TMainForm::ShowHelp(const QString& anchor) {
  Guard([&] { help_viewer_->ShowTopic(anchor); });
}

void TMainForm::HelpAboutItemClick() {
  Guard([this] { about_dialog_->exec(); });
}

}  // namespace zentrik
