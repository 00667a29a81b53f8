// File > Open Recent: the files opened last, most recent first, kept in the
// settings as "Recent1" .. "Recent8"; and the Show Regions choice kept beside them.
#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <string>

#include "app/dialogs.h"
#include "app/main_window.h"
#include "app/settings_store.h"
#include "app/view_modes.h"

namespace zentrik {
namespace {

// Index is zero-based while the stored names count from 1, so 0 gives "Recent1". Loading and
// storing both build their names here, which keeps them in step.
std::string RecentName(int index) { return "Recent" + std::to_string(index + 1); }

}  // namespace

// Works on its own copy of the list and returns it. Removing the path before prepending it moves a
// reopened file to the front instead of listing it twice: a, b, c with b opened again becomes b,
// a, c.
QStringList WithRecentFile(QStringList list, const QString& path) {
  list.removeAll(path);
  list.prepend(path);
  while (list.size() > kRecentFileCount) list.removeLast();
  return list;
}

void ViewContent::createRecentMenu() {
  auto* file_menu = window_.findChild<QMenu*>("File1");
  recent_menu_ = new QMenu(tr("Open &Recent"), file_menu);
  recent_menu_->setObjectName("OpenRecent1");
  QAction* before = window_.findChild<QAction*>("Paste1");
  // With no Paste1 action, before is null and Qt appends the submenu at the end.
  if (file_menu) file_menu->insertMenu(before, recent_menu_);
  rebuildRecentMenu();
}

// Rebuilds the whole menu from recent_files_, so it has to follow each change of that list, and
// recent_menu_ must already exist.
void ViewContent::rebuildRecentMenu() {
  recent_menu_->clear();
  if (recent_files_.isEmpty()) {
    recent_menu_->addAction(tr("(No recent files)"))->setEnabled(false);
    return;
  }
  for (int i = 0; i < recent_files_.size(); ++i) {
    const QString path = recent_files_[i];
    QString shown = QDir::toNativeSeparators(path);
    // A single ampersand would be taken as a shortcut marker and vanish from the shown name. Only
    // the label is altered; the item's data and handler keep the real path.
    shown.replace('&', "&&");
    QAction* item = recent_menu_->addAction(QString("&%1 %2").arg(i + 1).arg(shown));
    item->setData(path);
    connect(item, &QAction::triggered, this, [this, path] { openRecent(path); });
  }
}

void ViewContent::openRecent(const QString& path) {
  // isFile is also false for a folder, so an entry whose path has become one is dropped too.
  if (!QFileInfo(path).isFile()) {
    recent_files_.removeAll(path);
    rebuildRecentMenu();
    window_.dialogs().Message(&window_, tr("Open Recent"),
                              tr("The file \"%1\" is no longer there. It has been removed from "
                                 "the list.")
                                  .arg(QDir::toNativeSeparators(path)),
                              MessageIcon::Exclamation);
    return;
  }
  // Opened as a dropped file is (by its content), while the open dialog keeps
  // the filter it had.
  const int filter = window_.fileDialogs().FilterIndex;
  window_.openDroppedFiles({path});
  window_.fileDialogs().FilterIndex = filter;
}

void ViewContent::pictureFileOpened(const QString& path) {
  // The list keeps what the user opened: an automatic batch's files are not.
  if (!window_.batch().AutomaticRunInProgress) {
    // An absolute path still finds the file after the working directory changes.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    recent_files_ = WithRecentFile(recent_files_, absolute);
    rebuildRecentMenu();
  }
  PictureWindow* source = window_.findView(ViewKind::Source);
  file_caption_ = source ? QString::fromStdString(source->Caption()) : QString();
  file_bytes_ = QFileInfo(path).size();
  updateSizeLabel();
}

void ViewContent::loadSettings(const SettingsStore& store) {
  QStringList files;
  for (int i = 0; i < kRecentFileCount; ++i) {
    const RegistryValue* value = store.Find(RecentName(i));
    // Unusable slots are skipped and the rest close up: with only Recent1 and Recent3 filled, the
    // list has two entries.
    if (!value || !value->readable || value->type != RegistryType::String || value->text.empty())
      continue;
    const QString path = QString::fromStdString(value->text);
    // Of duplicates the first, more recent one stays.
    if (!files.contains(path)) files << path;
  }
  recent_files_ = files;
  rebuildRecentMenu();
  const RegistryValue* regions = store.Find("ShowRegions");
  if (regions && regions->readable && regions->type == RegistryType::Dword) {
    regions_chosen_ = true;
    regions_action_->setChecked(regions->dword != 0);
  }
  const RegistryValue* compressed = store.Find("ShowRegionsCompressed");
  if (compressed && compressed->readable && compressed->type == RegistryType::Dword) {
    regions_chosen_ = true;
    compressed_tint_action_->setChecked(compressed->dword != 0);
  }
}

void ViewContent::storeSettings(SettingsStore& store) const {
  // Slots past the end are overwritten with empty text, which loading skips; otherwise entries of
  // a formerly longer list would come back.
  for (int i = 0; i < kRecentFileCount; ++i) {
    store.WriteString(RecentName(i),
                      i < recent_files_.size() ? recent_files_[i].toStdString() : std::string());
  }
  // Without a choice neither value is written, so the next load leaves regions_chosen_ alone as
  // well.
  if (regions_chosen_) {
    store.WriteInteger("ShowRegions", regions_action_->isChecked() ? 1 : 0);
    store.WriteInteger("ShowRegionsCompressed", compressed_tint_action_->isChecked() ? 1 : 0);
  }
}

}  // namespace zentrik
