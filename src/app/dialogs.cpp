/*
 * Carries the window's questions and messages to the user through Qt's modal dialogs.
 * WindowDialogs passes each call on to the Dialogs object it refers to, but while holding_ is set
 * it stores message boxes in held_ instead of showing them. StandardDialogs builds a fresh Qt
 * dialog for each call, blocks in it until the user closes it, and translates the result into the
 * port's own answer types. Filter numbers are 1-based on both sides of the port, so they are
 * shifted by one wherever they meet a list.
 */
#include "app/dialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMessageBox>
#include <QScreen>
#include <QTreeView>
#include <algorithm>

#include "base/errors.h"

namespace zentrik {
namespace {

QMessageBox::Icon BoxIcon(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::Exclamation:
      return QMessageBox::Warning;
    case MessageIcon::Information:
      return QMessageBox::Information;
    case MessageIcon::Question:
      return QMessageBox::Question;
    case MessageIcon::Error:
      return QMessageBox::Critical;
  }
  // Reached only by a value outside the four cases above.
  return QMessageBox::NoIcon;
}

// 1-based index of the chosen filter, 0 if none: the dialog names it either
// whole or, as it shows it, without its trailing patterns.
int FilterIndexOf(const QStringList& filters, const QString& chosen) {
  for (qsizetype i = 0; i < filters.size(); ++i) {
    // "TIFF files (*.tif)" matches the entry "TIFF files (*.tif) (*.tif *.tiff)". The " (" after
    // the name keeps "JPEG" from matching an entry that begins "JPEG files".
    if (filters[i] == chosen || filters[i].startsWith(chosen + " (")) {
      return static_cast<int>(i) + 1;
    }
  }
  return 0;
}

}  // namespace

QString MessageBoxText(const QString& caption, const QString& text) {
  // A title bar cuts a long path off: the box names the file in its text too.
  const QString prefix = QString::fromLatin1(kImportErrorCaption);
  if (!caption.startsWith(prefix)) return text;
  const QString file = caption.mid(prefix.size());
  // Nothing is added when the caption ends at the prefix or the text already names the file.
  if (file.isEmpty() || text.contains(file)) return text;
  // arg() works on the translated line alone, so a "%1" inside text is left as it is.
  return text + QCoreApplication::translate("zentrik::Messages", "\n\nFile: %1")
                    .arg(QDir::toNativeSeparators(file));
}

// A 1920 x 1080 area gives the full 900 x 560; an 800 x 600 one gives 720 x 480, so the dialog
// always leaves part of the screen free.
QSize OpenDialogSize(QSize available) {
  // Wide enough for the name, size, type and date columns of the detail list.
  return QSize(std::min(900, available.width() * 9 / 10),
               std::min(560, available.height() * 8 / 10));
}

// Goes through the virtual Message, so an implementation that overrides only Message still
// delivers the details, set off by a blank line.
void Dialogs::MessageWithDetails(QWidget* parent, const QString& caption, const QString& text,
                                 const QString& details, MessageIcon icon) {
  Message(parent, caption, details.isEmpty() ? text : text + "\n\n" + details, icon);
}

std::optional<OpenAnswer> WindowDialogs::Open(QWidget* parent, const OpenRequest& request) {
  return shown_.Open(parent, request);
}

std::optional<QString> WindowDialogs::Save(QWidget* parent, const SaveRequest& request) {
  return shown_.Save(parent, request);
}

BatchAnswer WindowDialogs::AskBatch(QWidget* parent, const QString& caption, const QString& text) {
  return shown_.AskBatch(parent, caption, text);
}

void WindowDialogs::Message(QWidget* parent, const QString& caption, const QString& text,
                            MessageIcon icon) {
  // Held messages keep their order of arrival but lose their icon and parent; the caller sees no
  // difference between a message held and one shown.
  if (holding_) {
    held_.push_back({caption, text});
    return;
  }
  shown_.Message(parent, caption, text, icon);
}

void WindowDialogs::MessageWithDetails(QWidget* parent, const QString& caption, const QString& text,
                                       const QString& details, MessageIcon icon) {
  // Tested here as well, because the call below goes straight to shown_ and would bypass the check
  // in Message.
  if (holding_) {
    held_.push_back({caption, details.isEmpty() ? text : text + "\n" + details});
    return;
  }
  shown_.MessageWithDetails(parent, caption, text, details, icon);
}

std::optional<OpenAnswer> StandardDialogs::Open(QWidget* parent, const OpenRequest& request) {
  QFileDialog dialog(parent, request.caption, request.folder);
  dialog.setViewMode(QFileDialog::Detail);
  const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
  if (screen) dialog.resize(OpenDialogSize(screen->availableGeometry().size()));
  // The size, type and date columns as wide as their entries, the names the rest.
  if (auto* list = dialog.findChild<QTreeView*>("treeView")) {
    QHeaderView* header = list->header();
    // Otherwise the last column would take up spare width meant for the names.
    header->setStretchLastSection(false);
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Must follow the call for all columns, which would overwrite the mode of column 0.
    header->setSectionResizeMode(0, QHeaderView::Stretch);
  }
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(request.multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  // With the patterns hidden, the dialog can report the chosen filter by its shortened name;
  // FilterIndexOf accepts both forms.
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  dialog.setNameFilters(request.filters);
  // An index outside the list selects nothing and leaves the dialog on its own default filter.
  if (request.filter_index >= 1 && request.filter_index <= request.filters.size()) {
    dialog.selectNameFilter(request.filters.at(request.filter_index - 1));
  }
  // Accepting without a file counts as cancelling, so an answer holds at least one file.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  OpenAnswer answer;
  answer.files = dialog.selectedFiles();
  const int index = FilterIndexOf(request.filters, dialog.selectedNameFilter());
  // A filter name that is not recognised keeps the index asked for instead of passing on the 0 of
  // FilterIndexOf.
  answer.filter_index = index > 0 ? index : request.filter_index;
  return answer;
}

std::optional<QString> StandardDialogs::Save(QWidget* parent, const SaveRequest& request) {
  // QFileDialog asks before overwriting an existing file; the default suffix is
  // added before that question, so "photo" is checked as "photo.jpg".
  QFileDialog dialog(parent, request.caption, request.proposed);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  dialog.setNameFilters(request.filters);
  // Added only to a name without a suffix: "photo.jpeg" stays as typed.
  dialog.setDefaultSuffix("jpg");
  if (!request.proposed.isEmpty()) dialog.selectFile(request.proposed);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().first();
}

BatchAnswer StandardDialogs::AskBatch(QWidget* parent, const QString& caption,
                                      const QString& text) {
  const auto button = QMessageBox::question(
      parent, caption, text, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
  if (button == QMessageBox::Yes) return BatchAnswer::Yes;
  if (button == QMessageBox::No) return BatchAnswer::No;
  // Closing the box with Escape ends here too, since Qt then reports the Cancel button.
  return BatchAnswer::Cancel;
}

void StandardDialogs::Message(QWidget* parent, const QString& caption, const QString& text,
                              MessageIcon icon) {
  QMessageBox box(BoxIcon(icon), caption, MessageBoxText(caption, text), QMessageBox::Ok, parent);
  // The path and the message can be copied.
  box.setTextInteractionFlags(Qt::TextSelectableByMouse);
  box.exec();
}

}  // namespace zentrik

namespace zentrik {

void StandardDialogs::MessageWithDetails(QWidget* parent, const QString& caption,
                                         const QString& text, const QString& details,
                                         MessageIcon icon) {
  QMessageBox box(BoxIcon(icon), caption, MessageBoxText(caption, text), QMessageBox::Ok, parent);
  // Setting a detailed text is what gives the box its button for showing the details, so an empty
  // one is not set.
  if (!details.isEmpty()) box.setDetailedText(details);
  box.exec();
}

}  // namespace zentrik
