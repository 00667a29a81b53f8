#include "app/region_commands.h"

#include <QAction>
#include <QEvent>
#include <QSignalBlocker>
#include <QToolButton>

#include "app/main_form.h"
#include "regions/region_history.h"

namespace zentrik {
namespace {

// Turns a double click on a level button into its whole-picture command and
// swallows it, so the button sees no second press and emits no second click.
class LevelDoubleClicks : public QObject {
 public:
  explicit LevelDoubleClicks(TMainForm& form) : QObject(&form), form_(form) {
    const std::pair<QToolButton*, ExtraLevel> buttons[] = {
        {form.AdvNoCompressionSBtn, ExtraLevel::NoCompression},
        {form.AdvCompressMoreSBtn, ExtraLevel::CompressMore},
        {form.AdvCompressEvenMoreSBtn, ExtraLevel::CompressEvenMore},
        {form.AdvCompressMaxSBtn, ExtraLevel::CompressMax}};
    for (const auto& [button, level] : buttons) {
      button->setProperty(kLevelProperty, static_cast<int>(level));
      button->installEventFilter(this);
    }
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::MouseButtonDblClick) return false;
    auto* button = qobject_cast<QToolButton*>(watched);
    if (!button || !button->isEnabled()) return false;
    const auto level = static_cast<ExtraLevel>(button->property(kLevelProperty).toInt());
    AdvLevelBtnDblClick(form_, level);
    return true;
  }

 private:
  static constexpr const char* kLevelProperty = "zentrikLevel";
  TMainForm& form_;
};

}  // namespace

void ConnectRegionCommands(TMainForm& form) {
  QObject::connect(form.CompressMoreBtn, &QToolButton::clicked, &form,
                   [&form] { CompressMoreBtnClick(form); });
  QObject::connect(form.CompressEvenMoreBtn, &QToolButton::clicked, &form,
                   [&form] { CompressEvenMoreBtnClick(form); });
  new LevelDoubleClicks(form);
}

// The button has already toggled when its click arrives.
void CompressMoreBtnClick(TMainForm& form) {
  form.RunGuarded([&form] {
    const bool down = form.CompressMoreBtn->isChecked();
    FillLevelGrid(form.Picture().Levels,
                  down ? ExtraLevel::CompressMore : ExtraLevel::NoCompression);
    form.CompressEvenMoreBtn->setEnabled(down);
    {
      const QSignalBlocker blocker(form.CompressEvenMoreBtn);
      form.CompressEvenMoreBtn->setChecked(false);
    }
    form.RunRecompress();
  });
}

void CompressEvenMoreBtnClick(TMainForm& form) {
  form.RunGuarded([&form] {
    const bool down = form.CompressEvenMoreBtn->isChecked();
    RelevelCompressedCells(form.Picture().Levels,
                           down ? ExtraLevel::CompressEvenMore : ExtraLevel::CompressMore);
    form.RunRecompress();
  });
}

void AdvLevelBtnDblClick(TMainForm& form, ExtraLevel level) {
  form.RunGuarded([&form, level] {
    PictureState& picture = form.Picture();
    RegionEditState& regions = form.Regions();
    if (SnapshotRegions(picture.Levels)) {
      form.UpdateUndoControls(CanUndo(picture.Levels), CanRedo(picture.Levels));
    }
    regions.SelectedLevel = level;
    FillLevelGrid(picture.Levels, level);
    form.RunRecompress();
    if (level == ExtraLevel::NoCompression) return;
    regions.WholeImageFilled = true;
    // What the click that ends a double click does on a toolkit that sends one:
    // it meets WholeImageFilled and selects the removal level, so the mouse is
    // ready to spare areas of the filled picture.
    form.SelectLevel(ExtraLevel::NoCompression);
    regions.WholeImageFilled = false;
  });
}

}  // namespace zentrik
