#include "app/batch_host.h"

#include <QCheckBox>
#include <QLabel>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QStatusBar>
#include <new>

#include "app/dialogs.h"
#include "app/file_commands.h"
#include "app/handler_guard.h"
#include "app/main_form.h"
#include "engine/save_output.h"

namespace zentrik {
namespace {

constexpr const char* kProgressLabelName = "BatchFileLabel";
constexpr const char* kProgressBarName = "BatchProgressBar";

}  // namespace

bool WindowFileHost::ShowOpenDialog(FileDialogState& dialogs) {
  OpenRequest request;
  request.caption = "Open";
  request.folder = QString::fromStdString(dialogs.OpenFileName);
  request.filters = OpenDialogFilters();
  request.filter_index = dialogs.FilterIndex;
  request.multiple = true;
  const std::optional<OpenAnswer> answer = form_.DialogsPort().Open(&form_, request);
  if (!answer || answer->files.isEmpty()) return false;
  dialogs.FilterIndex = answer->filter_index;
  dialogs.Files.clear();
  for (const QString& file : answer->files) dialogs.Files.push_back(file.toStdString());
  dialogs.OpenFileName = dialogs.Files.front();
  return true;
}

std::optional<std::string> WindowFileHost::ShowSaveDialog(const std::string& name) {
  SaveRequest request;
  request.caption = "Save As";
  request.proposed = QString::fromStdString(name);
  request.filters = SaveDialogFilters();
  const std::optional<QString> chosen = form_.DialogsPort().Save(&form_, request);
  if (!chosen) return std::nullopt;
  return chosen->toStdString();
}

BatchAnswer WindowFileHost::AskBatchQuestion() {
  return form_.DialogsPort().AskBatch(&form_, kBatchQuestionCaption, kBatchQuestionText);
}

bool WindowFileHost::OpenPictureFile(const std::string& name, int type) {
  return form_.OpenPictureFile(QString::fromStdString(name), type);
}

void WindowFileHost::NewPicture() { form_.RunNewPicture(); }

void WindowFileHost::ClosePicture() { form_.Close1Click(); }

void WindowFileHost::SaveOutput(const std::string& name) {
  zentrik::SaveOutput(form_.Picture(), name, form_.ProgressiveBox->isChecked());
}

void WindowFileHost::RestoreCursor() { form_.WindowPort().RestoreCursor(); }

void WindowFileHost::CreateProgressWidgets(TMainForm& form) {
  auto* label = new QLabel(form.statusBar());
  label->setObjectName(kProgressLabelName);
  auto* bar = new QProgressBar(form.statusBar());
  bar->setObjectName(kProgressBarName);
  bar->setMaximumWidth(160);
  bar->setMaximumHeight(14);
  bar->setTextVisible(false);
  form.statusBar()->addPermanentWidget(label);
  form.statusBar()->addPermanentWidget(bar);
  label->hide();
  bar->hide();
}

QLabel* WindowFileHost::ProgressLabel(TMainForm& form) {
  return form.statusBar()->findChild<QLabel*>(kProgressLabelName);
}

QProgressBar* WindowFileHost::ProgressBar(TMainForm& form) {
  return form.statusBar()->findChild<QProgressBar*>(kProgressBarName);
}

void WindowFileHost::ShowBatchProgress(int position, int total, const std::string& name) {
  QLabel* label = ProgressLabel(form_);
  QProgressBar* bar = ProgressBar(form_);
  if (!label || !bar) return;
  label->setText(QString::fromStdString(BatchProgressText(position, total, name)));
  bar->setRange(0, total);
  bar->setValue(position - 1);  // the files done before this one
  label->show();
  bar->show();
  // No event is processed until the run ends: paint now.
  form_.statusBar()->repaint();
}

void WindowFileHost::EndBatchProgress() {
  if (QLabel* label = ProgressLabel(form_)) label->hide();
  if (QProgressBar* bar = ProgressBar(form_)) bar->hide();
}

void WindowFileHost::RepaintViews() {
  for (ViewKind kind : {ViewKind::Source, ViewKind::Compressed}) {
    Tchild* view = form_.FindView(kind);
    if (!view) continue;
    if (QMdiSubWindow* frame = view->Frame())
      frame->repaint();
    else
      view->repaint();
  }
}

void WindowFileHost::ReportFailure(const std::exception& error) {
  // The same box a failing handler shows.
  const QString text = dynamic_cast<const std::bad_alloc*>(&error)
                           ? QString("Out of memory")
                           : QString::fromStdString(error.what());
  form_.DialogsPort().Message(&form_, kApplicationTitle, text, MessageIcon::Error);
}

}  // namespace zentrik
