// The extra-compression commands of the main window that act on the grid: the
// two standard-mode toggle buttons and the whole-picture double clicks of the
// four expert level buttons. (Level and tool selection, the layout switch and
// the Extra Color coupling live with the control states.)
//
// A double click fills the grid and leaves the removal level selected; the
// second click of the double click is never delivered to the button, so that a
// later single click on a level button always selects that level.
#include <QAction>
#include <QEvent>
#include <QSignalBlocker>
#include <QToolButton>
#include <functional>
#include <utility>

#include "app/main_window.h"
#include "regions/region_history.h"

namespace zentrik {
namespace {

// Turns a double click on a level button into its whole-picture command and
// swallows it, so the button sees no second press and emits no second click.
class LevelDoubleClicks : public QObject {
 public:
  LevelDoubleClicks(QObject* parent,
                    std::initializer_list<std::pair<QToolButton*, ExtraLevel>> buttons,
                    std::function<void(ExtraLevel)> fill)
      : QObject(parent), fill_(std::move(fill)) {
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
    fill_(level);
    return true;
  }

 private:
  static constexpr const char* kLevelProperty = "zentrikLevel";
  std::function<void(ExtraLevel)> fill_;
};

}  // namespace

void MainWindow::connectRegionCommands() {
  connect(compress_more_button_, &QToolButton::clicked, this, [this] { toggleCompressMore(); });
  connect(compress_even_more_button_, &QToolButton::clicked, this,
          [this] { toggleCompressEvenMore(); });
  new LevelDoubleClicks(this,
                        {{no_compression_level_button_, ExtraLevel::NoCompression},
                         {more_level_button_, ExtraLevel::CompressMore},
                         {even_more_level_button_, ExtraLevel::CompressEvenMore},
                         {max_level_button_, ExtraLevel::CompressMax}},
                        [this](ExtraLevel level) { fillWholePicture(level); });
}

// The button has already toggled when its click arrives.
void MainWindow::toggleCompressMore() {
  guard([this] {
    const bool down = compress_more_button_->isChecked();
    FillLevelGrid(picture_.Levels, down ? ExtraLevel::CompressMore : ExtraLevel::NoCompression);
    compress_even_more_button_->setEnabled(down);
    {
      const QSignalBlocker blocker(compress_even_more_button_);
      compress_even_more_button_->setChecked(false);
    }
    runRecompress();
  });
}

void MainWindow::toggleCompressEvenMore() {
  guard([this] {
    const bool down = compress_even_more_button_->isChecked();
    RelevelCompressedCells(picture_.Levels,
                           down ? ExtraLevel::CompressEvenMore : ExtraLevel::CompressMore);
    runRecompress();
  });
}

void MainWindow::fillWholePicture(ExtraLevel level) {
  guard([this, level] {
    PictureState& picture = picture_;
    RegionEditState& regions = regions_;
    if (SnapshotRegions(picture.Levels)) {
      updateUndoControls(CanUndo(picture.Levels), CanRedo(picture.Levels));
    }
    regions.SelectedLevel = level;
    FillLevelGrid(picture.Levels, level);
    runRecompress();
    if (level == ExtraLevel::NoCompression) return;
    regions.WholeImageFilled = true;
    // What the click that ends a double click does on a toolkit that sends one:
    // it meets WholeImageFilled and selects the removal level, so the mouse is
    // ready to spare areas of the filled picture.
    selectLevel(ExtraLevel::NoCompression);
    regions.WholeImageFilled = false;
  });
}

}  // namespace zentrik
