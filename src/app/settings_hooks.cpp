// The settings calls of start-up and shut-down, over the settings store. A store
// that cannot be read or written changes nothing here: the window starts with
// what it has and closes all the same.
#include <QAction>
#include <QEvent>
#include <algorithm>
#include <optional>

#include "app/main_form.h"
#include "app/settings_store.h"

namespace zentrik {
namespace {

QSize FrameExtra(const QWidget& window) { return window.frameGeometry().size() - window.size(); }

// A window manager may put its frame around the window only after it has been
// shown. Until then the frame adds nothing to the size, so once the frame is
// known the stored outer size is set again; otherwise every start would grow
// the window by the frame.
class OuterSizeKeeper : public QObject {
 public:
  OuterSizeKeeper(QWidget& window, std::optional<int> height, std::optional<int> width)
      : QObject(&window), window_(window), height_(height), width_(width) {
    window.installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != &window_ || (event->type() != QEvent::Move && event->type() != QEvent::Resize))
      return false;
    const QSize extra = FrameExtra(window_);
    if (extra.isNull()) return false;
    window_.removeEventFilter(this);
    const int height = height_ ? std::max(1, *height_ - extra.height()) : window_.height();
    const int width = width_ ? std::max(1, *width_ - extra.width()) : window_.width();
    window_.resize(width, height);
    deleteLater();
    return false;
  }

 private:
  QWidget& window_;
  std::optional<int> height_;
  std::optional<int> width_;
};

}  // namespace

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

  // The stored bounds are the outer ones: move places the frame, resize sets the
  // inner size.
  if (values.Left) move(*values.Left, frameGeometry().y());
  if (values.Top) move(frameGeometry().x(), *values.Top);
  if (values.Height) resize(width(), std::max(1, *values.Height - FrameExtra(*this).height()));
  if (values.Width) resize(std::max(1, *values.Width - FrameExtra(*this).width()), height());
  if ((values.Height || values.Width) && FrameExtra(*this).isNull())
    new OuterSizeKeeper(*this, values.Height, values.Width);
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
