// The settings calls of start-up and shut-down, over the settings store. A store
// that cannot be read or written changes nothing here: the window starts with
// what it has and closes all the same.
#include <QAction>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include "app/main_window.h"
#include "app/settings_store.h"
#include "app/view_modes.h"
#include "app/window_bounds.h"

namespace zentrik {
namespace {

QSize FrameExtra(const QWidget& window) { return window.frameGeometry().size() - window.size(); }

QList<QRect> AvailableAreas() {
  QList<QRect> areas;
  // The primary screen comes first.
  for (const QScreen* screen : QGuiApplication::screens())
    areas.append(screen->availableGeometry());
  return areas;
}

// A window manager puts its frame around the window only after it has been
// shown, and only then is the frame's size known. Until then the frame adds
// nothing to the window's size; once it is known, the stored outer size is set
// again and the frame is put back where it was stored. Otherwise every start
// would grow the window by the frame.
class OuterBoundsKeeper : public QObject {
 public:
  OuterBoundsKeeper(QWidget& window, const QRect& outer, bool sized)
      : QObject(&window), window_(window), outer_(outer), sized_(sized) {
    window.installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != &window_ || (event->type() != QEvent::Move && event->type() != QEvent::Resize))
      return false;
    const QSize extra = FrameExtra(window_);
    if (extra.isNull()) return false;
    window_.removeEventFilter(this);
    if (sized_) window_.resize((outer_.size() - extra).expandedTo(QSize(1, 1)));
    // Once the frame is known, move places the frame.
    if (window_.frameGeometry().topLeft() != outer_.topLeft()) window_.move(outer_.topLeft());
    deleteLater();
    return false;
  }

 private:
  QWidget& window_;
  QRect outer_;
  bool sized_;
};

// Sets the window's outer bounds from the values read; a value not read keeps
// what the window has. The frame's position is set at once: the window manager
// keeps the frame's top-left corner there when it frames the window.
void RestoreOuterBounds(QWidget& window, const SettingsValues& values) {
  const QRect now = window.frameGeometry();
  const QRect outer = KeepTitleBarOnScreen(
      {values.Left.value_or(now.x()), values.Top.value_or(now.y()),
       values.Width.value_or(now.width()), values.Height.value_or(now.height())},
      AvailableAreas());
  const bool sized = values.Height || values.Width || outer.size() != now.size();
  if (sized) window.resize((outer.size() - FrameExtra(window)).expandedTo(QSize(1, 1)));
  // The window exists but is not framed yet, so move alone would put its inside
  // at the stored corner; move keeps the widget's own geometry in step, and the
  // frame position is what the window manager is asked to keep.
  window.move(outer.topLeft());
  if (QWindow* handle = window.windowHandle()) handle->setFramePosition(outer.topLeft());
  if (FrameExtra(window).isNull()) new OuterBoundsKeeper(window, outer, sized);
}

// Which numbering a stored "Filter" follows: without this value, the list that
// had no All Pictures filter (1 BMP, 2 JPEG, 3 TIFF, 4 Targa, 5 all files); 2, the
// list with All Pictures first and all files sixth; 3, the list of today, whose
// entries 1 to 5 are those of list 2 and whose all files is kAllFilesFilter.
constexpr const char* kFilterListName = "FilterList";
constexpr std::int32_t kFilterList = 3;

// The filter of the current list for a stored one. The first list's BMP, its
// default, becomes All Pictures (which shows BMP files too); the others keep
// their format; indices out of range, and those of a list not known here, are
// passed on as stored.
std::int32_t CurrentFilterIndex(const SettingsStore& store, std::int32_t stored) {
  const RegistryValue* list = store.Find(kFilterListName);
  if (list && list->readable && list->type == RegistryType::Dword) {
    if (list->dword == 2 && stored == 6) return kAllFilesFilter;
    return stored;
  }
  if (stored == 1) return kAllPicturesFilter;
  if (stored >= 2 && stored <= 4) return stored + 1;
  if (stored == 5) return kAllFilesFilter;
  return stored;
}

// A stored on/off value, or fallback when absent or unreadable.
bool StoredFlag(const SettingsStore& store, const char* name, bool fallback) {
  const RegistryValue* value = store.Find(name);
  if (!value || !value->readable || value->type != RegistryType::Dword) return fallback;
  return value->dword != 0;
}

}  // namespace

void MainWindow::loadSettings() {
  settings_registry_ = std::make_shared<SettingsStore>(SettingsStore::DefaultPath());
  settings_registry_->Open();
  SettingsValues values;
  values.FilterIndex = file_dialogs_.FilterIndex;
  values.CautionShown = caution_shown_;
  values.LastOpen = file_dialogs_.OpenFileName;
  values.LastSave = file_dialogs_.SaveFileName;
  values.OpenFolder = file_dialogs_.OpenFolder;
  values.ExpertMode = expert_mode_action_->isChecked();
  zentrik::LoadSettings(*settings_registry_, values);

  // The stored bounds are the outer ones.
  if (values.Left || values.Top || values.Height || values.Width) RestoreOuterBounds(*this, values);
  file_dialogs_.FilterIndex = CurrentFilterIndex(*settings_registry_, values.FilterIndex);
  keep_profile_action_->setChecked(StoredFlag(*settings_registry_, "KeepColourProfile", true));
  keep_metadata_action_->setChecked(StoredFlag(*settings_registry_, "KeepMetadata", false));
  caution_shown_ = values.CautionShown;
  file_dialogs_.OpenFileName = values.LastOpen;
  file_dialogs_.SaveFileName = values.LastSave;
  file_dialogs_.OpenFolder = values.OpenFolder;
  expert_mode_action_->setChecked(values.ExpertMode);
  regions_.ExpertMode = expert_mode_action_->isChecked();
  view_content_->loadSettings(*settings_registry_);
  const RegistryValue* optimize = settings_registry_->Find("OptimizeSize");
  if (optimize && optimize->readable && optimize->type == RegistryType::Dword)
    optimize_size_action_->setChecked(optimize->dword != 0);
  picture_.OptimizeSize = optimize_size_action_->isChecked();
}

void MainWindow::storeSettings() {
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
  values.OpenFolder = file_dialogs_.OpenFolder;
  values.ExpertMode = expert_mode_action_->isChecked();
  view_content_->storeSettings(*settings_registry_);
  settings_registry_->WriteInteger("OptimizeSize", optimize_size_action_->isChecked() ? 1 : 0);
  settings_registry_->WriteInteger(kFilterListName, kFilterList);
  settings_registry_->WriteInteger("KeepColourProfile", keep_profile_action_->isChecked() ? 1 : 0);
  settings_registry_->WriteInteger("KeepMetadata", keep_metadata_action_->isChecked() ? 1 : 0);
  zentrik::StoreSettings(*settings_registry_, values);
  settings_registry_.reset();
}

void MainWindow::storeCautionShown() {
  if (!settings_registry_) {
    caution_shown_ = 1;
    return;
  }
  SettingsValues values;
  zentrik::StoreCautionShown(*settings_registry_, values);
  caution_shown_ = values.CautionShown;
}

}  // namespace zentrik
