/*
 * Carries out on the main window what the file and batch code asks of its host: it shows the
 * dialogs, opens and saves pictures, reports progress in the status bar and passes messages on.
 * Names and texts arrive as std::string and become QString at this border. The host keeps no
 * progress state of its own: the label and bar live in the window's status bar and are looked up
 * by object name on each call, so CreateProgressWidgets has to run before progress can appear.
 */
#include "app/batch_host.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QStatusBar>
#include <new>

#include "app/busy_cursor.h"
#include "app/dialogs.h"
#include "app/status_line.h"
#include "app/file_commands.h"
#include "app/handler_guard.h"
#include "app/main_window.h"
#include "engine/save_output.h"
#include "engine/picture_import.h"

namespace zentrik {
namespace {

// These object names are the only link between CreateProgressWidgets and the two lookups below, so
// both sides must use the same constants.
constexpr const char* kProgressLabelName = "BatchFileLabel";
constexpr const char* kProgressBarName = "BatchProgressBar";

// The caption of the batch's question and report (kBatchQuestionCaption in English).
QString BatchCaption() { return QCoreApplication::translate("zentrik::BatchMode", "Batch Mode"); }

}  // namespace

// Returns false on a cancelled or empty answer and leaves the dialog state as it was; only an
// accepted answer replaces the filter, file list, name and folder.
bool WindowFileHost::ShowOpenDialog(FileDialogState& dialogs) {
  OpenRequest request;
  request.caption = QCoreApplication::translate("zentrik::FileDialogs", "Open");
  // The dialog starts in its own last folder, with the picture open now filled in
  // when it is from there.
  const bool open_name_there =
      dialogs.OpenFolder.empty() || FolderPart(dialogs.OpenFileName) == dialogs.OpenFolder;
  // The field can carry a full file name as well as a folder. If the open picture came from a
  // folder other than OpenFolder, only OpenFolder goes in and no name is proposed.
  request.folder =
      QString::fromStdString(open_name_there ? dialogs.OpenFileName : dialogs.OpenFolder);
  request.filters = OpenDialogFilters();
  request.filter_index = dialogs.FilterIndex;
  request.multiple = true;
  const std::optional<OpenAnswer> answer = window_.dialogs().Open(&window_, request);
  if (!answer || answer->files.isEmpty()) return false;
  dialogs.FilterIndex = answer->filter_index;
  dialogs.Files.clear();
  for (const QString& file : answer->files) dialogs.Files.push_back(file.toStdString());
  // The early return above guarantees at least one file; the first one chosen also decides the
  // folder for the next time.
  dialogs.OpenFileName = dialogs.Files.front();
  dialogs.OpenFolder = FolderPart(dialogs.OpenFileName);
  return true;
}

// Only asks for a name, with nullopt meaning cancelled; writing the file is left to SaveOutput.
std::optional<std::string> WindowFileHost::ShowSaveDialog(const std::string& name) {
  SaveRequest request;
  request.caption = QCoreApplication::translate("zentrik::FileDialogs", "Save As");
  request.proposed = QString::fromStdString(name);
  request.filters = SaveDialogFilters();
  const std::optional<QString> chosen = window_.dialogs().Save(&window_, request);
  if (!chosen) return std::nullopt;
  return chosen->toStdString();
}

BatchAnswer WindowFileHost::AskBatchQuestion(const std::string& text) {
  return window_.dialogs().AskBatch(&window_, BatchCaption(), QString::fromStdString(text));
}

bool WindowFileHost::OpenPictureFile(const std::string& name, int type) {
  return window_.openPictureFile(QString::fromStdString(name), type);
}

void WindowFileHost::NewPicture() { window_.runNewPicture(); }

void WindowFileHost::ClosePicture() { window_.closePicture(); }

// The order matters: the note reads the file's size from disk, so the file must be written first.
// An exception from the save skips both the note and followSavedFile. The qualified call reaches
// the free function, which this method's own name would otherwise hide.
void WindowFileHost::SaveOutput(const std::string& name) {
  BusyCursor busy;
  zentrik::SaveOutput(window_.picture(), name, window_.progressiveChecked());
  const QString path = QString::fromStdString(name);
  window_.showStatusNote(SavedNote(ShownPath(path), QFileInfo(path).size()));
  window_.followSavedFile(path);
}

// Without the namespace this would call itself without end.
void WindowFileHost::RestoreCursor() { zentrik::RestoreCursor(); }

// The status bar is the parent of both widgets and deletes them with itself. They start hidden and
// appear once a batch reports progress.
void WindowFileHost::CreateProgressWidgets(MainWindow& window) {
  auto* label = new QLabel(window.statusBar());
  label->setObjectName(kProgressLabelName);
  auto* bar = new QProgressBar(window.statusBar());
  bar->setObjectName(kProgressBarName);
  bar->setMaximumWidth(160);
  bar->setMaximumHeight(14);
  bar->setTextVisible(false);
  window.statusBar()->addPermanentWidget(label);
  window.statusBar()->addPermanentWidget(bar);
  label->hide();
  bar->hide();
}

// Null when CreateProgressWidgets has not run for this window, which is why callers test the
// result.
QLabel* WindowFileHost::ProgressLabel(MainWindow& window) {
  return window.statusBar()->findChild<QLabel*>(kProgressLabelName);
}

QProgressBar* WindowFileHost::ProgressBar(MainWindow& window) {
  return window.statusBar()->findChild<QProgressBar*>(kProgressBarName);
}

// The position counts from 1. For file 3 of 10 the bar runs from 0 to 10 and stands at 2, so it
// isn't full while the last file is still being worked on.
void WindowFileHost::ShowBatchProgress(int position, int total, const std::string& name) {
  QLabel* label = ProgressLabel(window_);
  QProgressBar* bar = ProgressBar(window_);
  if (!label || !bar) return;
  label->setText(QString::fromStdString(BatchProgressText(position, total, name)));
  bar->setRange(0, total);
  bar->setValue(position - 1);  // the files done before this one
  label->show();
  bar->show();
  // No event is processed until the run ends: paint now.
  window_.statusBar()->repaint();
}

// Shows the same text without the bar and without forcing a repaint, so the label appears when the
// event loop next paints.
void WindowFileHost::ShowBatchPosition(int position, int total, const std::string& name) {
  QLabel* label = ProgressLabel(window_);
  if (!label) return;
  label->setText(QString::fromStdString(BatchProgressText(position, total, name)));
  label->show();
  if (QProgressBar* bar = ProgressBar(window_)) bar->hide();
}

void WindowFileHost::EndBatchProgress() {
  if (QLabel* label = ProgressLabel(window_)) label->hide();
  if (QProgressBar* bar = ProgressBar(window_)) bar->hide();
}

// Uses repaint, which paints at once, because update would wait for the event loop. A view that
// isn't open is skipped.
void WindowFileHost::RepaintViews() {
  for (ViewKind kind : {ViewKind::Source, ViewKind::Compressed}) {
    PictureWindow* view = window_.findView(kind);
    if (!view) continue;
    if (QMdiSubWindow* frame = view->frame())
      frame->repaint();
    else
      view->repaint();
  }
}

// Casting the address gives null for other exception types, where casting the reference would
// throw. Running out of memory gets its own translated text because what() of bad_alloc is only a
// library-defined string.
void WindowFileHost::ReportFailure(const std::exception& error) {
  // The same box a failing handler shows.
  const QString text = dynamic_cast<const std::bad_alloc*>(&error)
                           ? QCoreApplication::translate("zentrik::Messages", "Out of memory")
                           : QString::fromStdString(error.what());
  window_.dialogs().Message(&window_, kApplicationTitle, text, MessageIcon::Error);
}

// Held messages are kept by the window's dialogs object, not here, so holding, taking and
// releasing must all go through the same window.
void WindowFileHost::HoldMessages() { window_.dialogs().HoldMessages(); }

std::vector<std::string> WindowFileHost::TakeHeldMessages() {
  std::vector<std::string> texts;
  // The caption names the file or the program; the report names the file itself.
  for (const HeldMessage& message : window_.dialogs().TakeHeldMessages())
    texts.push_back(message.text.toStdString());
  return texts;
}

void WindowFileHost::ReleaseMessages() { window_.dialogs().ReleaseMessages(); }

// The failures flag changes only the icon; the text and details are shown as given.
void WindowFileHost::ShowBatchReport(const std::string& text, const std::string& details,
                                     bool failures) {
  window_.dialogs().MessageWithDetails(&window_, BatchCaption(),
                                       QString::fromStdString(text),
                                       QString::fromStdString(details),
                                       failures ? MessageIcon::Exclamation : MessageIcon::Information);
}

}  // namespace zentrik
