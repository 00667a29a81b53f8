// The settings calls of start-up and shut-down, over the settings store. A store
// that cannot be read or written changes nothing here: the window starts with
// what it has and closes all the same.
#include <QAction>

#include "app/main_form.h"
#include "app/settings_store.h"

namespace zentrik {

void TMainForm::LoadSettings() {
  settings_registry_ = std::make_shared<SettingsStore>(SettingsStore::DefaultPath());
  settings_registry_->Open();
  SettingsValues values;
  values.FilterIndex = file_dialogs_.FilterIndex;
  values.CautionShown = caution_shown_;
  values.LastOpen = file_dialogs_.OpenFileName;
  values.LastSave = file_dialogs_.SaveFileName;
  values.ExpertMode = ExpertMode->isChecked();
  zentrik::LoadSettings(*settings_registry_, values);

  // The stored bounds are the outer ones; resize works on the inner size.
  const QRect frame = frameGeometry();
  const int extra_width = frame.width() - width();
  const int extra_height = frame.height() - height();
  if (values.Left) move(*values.Left, frameGeometry().y());
  if (values.Top) move(frameGeometry().x(), *values.Top);
  if (values.Height) resize(width(), std::max(1, *values.Height - extra_height));
  if (values.Width) resize(std::max(1, *values.Width - extra_width), height());
  file_dialogs_.FilterIndex = values.FilterIndex;
  caution_shown_ = values.CautionShown;
  file_dialogs_.OpenFileName = values.LastOpen;
  file_dialogs_.SaveFileName = values.LastSave;
  ExpertMode->setChecked(values.ExpertMode);
  regions_.ExpertMode = ExpertMode->isChecked();
}

void TMainForm::StoreSettings() {
  // A window that was never shown read nothing, so it has nothing to store.
  if (!settings_registry_) return;
  SettingsValues values;
  const QRect frame = frameGeometry();
  values.Left = frame.x();
  values.Top = frame.y();
  values.Height = frame.height();
  values.Width = frame.width();
  values.FilterIndex = file_dialogs_.FilterIndex;
  values.LastSave = file_dialogs_.SaveFileName;
  values.LastOpen = file_dialogs_.OpenFileName;
  values.ExpertMode = ExpertMode->isChecked();
  zentrik::StoreSettings(*settings_registry_, values);
  settings_registry_.reset();
}

void TMainForm::StoreCautionShown() {
  if (!settings_registry_) {
    caution_shown_ = 1;
    return;
  }
  SettingsValues values;
  zentrik::StoreCautionShown(*settings_registry_, values);
  caution_shown_ = values.CautionShown;
}

}  // namespace zentrik
