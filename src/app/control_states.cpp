// The two control states of the main window (no picture, picture loaded), the
// layout of the standard and expert region controls, and the level and tool
// selection they share with the Options menu.
#include <QAction>
#include <QActionGroup>
#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSlider>
#include <QToolButton>

#include "app/main_window.h"
#include "app/spinner.h"
#include "regions/region_history.h"

namespace zentrik {
namespace {

// Group behaviour of the speed buttons: the one pressed is down, the others up.
void SetGroupDown(QButtonGroup* group, QAbstractButton* down) {
  // setChecked emits toggled but not clicked, so the handlers that connectRegionControls ties to
  // clicked do not run again from here.
  for (QAbstractButton* button : group->buttons()) button->setChecked(button == down);
}

// A level or tool choice: its button down in its group, its menu item checked.
struct ButtonAndItem {
  QToolButton* button;
  QAction* item;
};

void SetChoice(QButtonGroup* group, const ButtonAndItem& choice) {
  SetGroupDown(group, choice.button);
  choice.item->setChecked(true);
}

// The blocker keeps this forced release from reaching listeners of the button's toggled signal. It
// ends with the function, so the callers' setEnabled is not covered.
void Release(QToolButton* button) {
  const QSignalBlocker blocker(button);
  button->setChecked(false);
}

}  // namespace

// Sets the state without a picture. The chosen tool's button is disabled but stays down, so
// chooseToolFromButtons can take up the same tool for the next picture.
void MainWindow::disablePictureControls() {
  Release(compress_even_more_button_);
  compress_even_more_button_->setEnabled(false);
  Release(compress_more_button_);
  compress_more_button_->setEnabled(false);
  // The list's type is spelled out because the widgets have different classes and no common
  // pointer type could be deduced; the action list below needs no such help.
  for (QWidget* w : std::initializer_list<QWidget*>{
           quality_slider_, quality_edit_, quality_spinner_, save_button_, progressive_box_,
           grayscale_box_, extra_color_box_, small_label_, small_file_label_, large_label_,
           large_file_label_, no_compression_level_button_, more_level_button_,
           even_more_level_button_, max_level_button_, rectangle_tool_button_, line_tool_button_,
           freehand_tool_button_, undo_button_}) {
    w->setEnabled(false);
  }
  for (QAction* a : {save_as_action_, close_action_, max_level_action_, even_more_level_action_,
                     more_level_action_, no_compression_level_action_, freehand_tool_action_,
                     line_tool_action_, rectangle_tool_action_}) {
    a->setEnabled(false);
  }
  // The history goes with the picture; Undo and Redo follow it.
  undo_action_->setEnabled(false);
  redo_action_->setEnabled(false);
  placeExpertButtons();
  applyModeLayout();
}

// Puts the region controls in their starting state for a picture that has a level grid: level
// CompressMore, the tool whose button is down, and no undo or redo. Saving and quality are left to
// enableQualityControls.
void MainWindow::enableRegionControls() {
  Release(compress_even_more_button_);
  compress_even_more_button_->setEnabled(false);
  Release(compress_more_button_);
  compress_more_button_->setEnabled(true);

  no_compression_level_button_->setEnabled(true);
  more_level_button_->setEnabled(true);
  // The starting level is held in three places that must agree: the button that is down,
  // SelectedLevel, and the menu item checked further below.
  SetGroupDown(level_buttons_, more_level_button_);
  regions_.SelectedLevel = ExtraLevel::CompressMore;
  even_more_level_button_->setEnabled(true);

  // The maximum level is offered only while the extra colour box is checked. Its button and menu
  // item get the same value, so neither can reach the level when the other cannot.
  const bool extra = extra_color_box_->isChecked();
  max_level_button_->setEnabled(extra);
  max_level_action_->setEnabled(extra);

  even_more_level_action_->setEnabled(true);
  more_level_action_->setEnabled(true);
  more_level_action_->setChecked(true);
  no_compression_level_action_->setEnabled(true);

  for (QToolButton* b : {rectangle_tool_button_, line_tool_button_, freehand_tool_button_})
    b->setEnabled(true);
  for (QAction* a : {freehand_tool_action_, line_tool_action_, rectangle_tool_action_})
    a->setEnabled(true);
  // A fresh grid has nothing to take back; updateUndoControls turns these on later.
  undo_button_->setEnabled(false);
  undo_action_->setEnabled(false);
  redo_action_->setEnabled(false);

  // The buttons are read first and standard mode then overrides only regions_.Tool. The expert
  // choice therefore stays visible in the buttons, and applyModeLayout picks it up when expert
  // mode returns.
  chooseToolFromButtons();
  if (!expert_mode_action_->isChecked()) regions_.Tool = SelectionTool::Rectangle;

  for (QWidget* w : std::initializer_list<QWidget*>{
           progressive_box_, grayscale_box_, extra_color_box_, small_label_, small_file_label_,
           large_label_, large_file_label_}) {
    w->setEnabled(true);
  }
}

void MainWindow::enableQualityControls() {
  for (QWidget* w : std::initializer_list<QWidget*>{quality_slider_, quality_edit_,
                                                    quality_spinner_, save_button_}) {
    w->setEnabled(true);
  }
  save_as_action_->setEnabled(true);
  close_action_->setEnabled(true);
}

// The order matters: enableRegionControls turns undo and redo off, so the values set by the first
// call last only when the grid is empty. Quality and save controls depend on PictureLoaded
// instead, not on the grid.
void MainWindow::followNewPicture() {
  updateUndoControls(CanUndo(picture_.Levels), CanRedo(picture_.Levels));
  if (!picture_.Levels.BlockLevelGrid.empty()) enableRegionControls();
  followMaster();
}

// Only enables; without a loaded picture the controls stay as they are, and turning them off is
// the work of disablePictureControls.
void MainWindow::followMaster() {
  if (picture_.PictureLoaded) enableQualityControls();
}

void MainWindow::updateUndoControls(bool can_undo, bool can_redo) {
  undo_button_->setEnabled(can_undo);
  undo_action_->setEnabled(can_undo);
  redo_action_->setEnabled(can_redo);
}

// The expert cluster takes the place of the two standard buttons.
void MainWindow::placeExpertButtons() {
  // Columns derive from the two standard buttons' x positions, with a as half their distance. With
  // x at 10 and 70, a is 30: the levels stand at 10 and 40, the tools and undo at 75 and 105,
  // after a gap of 5. The rows are at y 1 and 21.
  const int b = compress_more_button_->x();
  const int a = (compress_even_more_button_->x() - b) / 2;
  no_compression_level_button_->move(b, 1);
  more_level_button_->move(b + a, 1);
  even_more_level_button_->move(b, 21);
  max_level_button_->move(b + a, 21);
  rectangle_tool_button_->move(b + 2 * a + 5, 1);
  line_tool_button_->move(b + 3 * a + 5, 1);
  freehand_tool_button_->move(b + 2 * a + 5, 21);
  undo_button_->move(b + 3 * a + 5, 21);
}

// Brings the visible buttons, the Options menu and regions_ in line with the expert menu item. It
// can run repeatedly in the same mode, since each step sets a state rather than toggling it.
void MainWindow::applyModeLayout() {
  const bool expert = expert_mode_action_->isChecked();
  regions_.ExpertMode = expert;
  compress_more_button_->setVisible(!expert);
  compress_even_more_button_->setVisible(!expert);
  for (QWidget* w : std::initializer_list<QWidget*>{
           no_compression_level_button_, more_level_button_, even_more_level_button_,
           max_level_button_, rectangle_tool_button_, line_tool_button_, freehand_tool_button_,
           undo_button_}) {
    w->setVisible(expert);
  }
  // Hidden items leave the menu but stay on the window, so their shortcuts
  // keep working while they are enabled (a hidden QAction would not fire).
  const QList<QAction*> expert_items = {level_separator_,      no_compression_level_action_,
                                        more_level_action_,    even_more_level_action_,
                                        max_level_action_,     tool_separator_,
                                        freehand_tool_action_, rectangle_tool_action_,
                                        line_tool_action_};
  // Taking the items out first serves both modes: standard mode leaves them out, and expert mode
  // appends them once, in this list's order, at the end of the menu.
  for (QAction* a : expert_items) options_menu_->removeAction(a);
  if (expert) options_menu_->addActions(expert_items);
  if (expert) {
    chooseToolFromButtons();
  } else {
    // Standard mode works with rectangles whatever tool button is down. With Freehand down,
    // leaving expert mode gives Rectangle, and coming back gives Freehand again.
    regions_.Tool = SelectionTool::Rectangle;
  }
}

// Makes regions_.Tool and the checked menu item follow the button that is down. It is the reverse
// of selectTool, which starts from the tool and sets the button.
void MainWindow::chooseToolFromButtons() {
  if (line_tool_button_->isChecked()) {
    regions_.Tool = SelectionTool::Line;
    line_tool_action_->setChecked(true);
  } else if (rectangle_tool_button_->isChecked()) {
    regions_.Tool = SelectionTool::Rectangle;
    rectangle_tool_action_->setChecked(true);
  } else {
    // Also reached when no tool button is down, so Freehand is the fallback and its button must be
    // pressed here to match.
    SetGroupDown(tool_buttons_, freehand_tool_button_);
    freehand_tool_action_->setChecked(true);
    regions_.Tool = SelectionTool::Freehand;
  }
}

// The level's numeric value indexes the table, so the rows must stand in the enum's order and a
// new level needs a row here.
void MainWindow::selectLevel(ExtraLevel level) {
  const ButtonAndItem entries[] = {{no_compression_level_button_, no_compression_level_action_},
                                   {more_level_button_, more_level_action_},
                                   {even_more_level_button_, even_more_level_action_},
                                   {max_level_button_, max_level_action_}};
  regions_.SelectedLevel = level;
  SetChoice(level_buttons_, entries[static_cast<int>(level)]);
}

// As in selectLevel, the rows must follow the enum's order: a swapped pair would press one tool's
// button while regions_.Tool holds another.
void MainWindow::selectTool(SelectionTool tool) {
  const ButtonAndItem entries[] = {{rectangle_tool_button_, rectangle_tool_action_},
                                   {line_tool_button_, line_tool_action_},
                                   {freehand_tool_button_, freehand_tool_action_}};
  regions_.Tool = tool;
  SetChoice(tool_buttons_, entries[static_cast<int>(tool)]);
}

// Level and tool commands; the whole-picture and standard-mode commands build
// on the same selection.
void MainWindow::connectRegionControls() {
  const std::pair<QToolButton*, ExtraLevel> levels[] = {
      {no_compression_level_button_, ExtraLevel::NoCompression},
      {more_level_button_, ExtraLevel::CompressMore},
      {even_more_level_button_, ExtraLevel::CompressEvenMore},
      {max_level_button_, ExtraLevel::CompressMax}};
  const QAction* level_items[] = {no_compression_level_action_, more_level_action_,
                                  even_more_level_action_, max_level_action_};
  // The index pairs each button with its menu item, so both arrays need the same order and the
  // bound must match their length.
  for (int i = 0; i < 4; ++i) {
    // Copied for the lambda, which outlives this function's local arrays.
    const ExtraLevel level = levels[i].second;
    auto select = [this, level] {
      guard([&] {
        selectLevel(level);
        // After a whole-picture fill, the first choice of a compressing level falls back to
        // NoCompression and clears the flag. Choosing CompressMore twice thus gives NoCompression,
        // then CompressMore. Choosing NoCompression itself leaves the flag set.
        if (level != ExtraLevel::NoCompression && regions_.WholeImageFilled) {
          selectLevel(ExtraLevel::NoCompression);
          regions_.WholeImageFilled = false;
        }
      });
    };
    connect(levels[i].first, &QToolButton::clicked, this, select);
    connect(level_items[i], &QAction::triggered, this, select);
  }
  const std::tuple<QToolButton*, QAction*, SelectionTool> tools[] = {
      {rectangle_tool_button_, rectangle_tool_action_, SelectionTool::Rectangle},
      {line_tool_button_, line_tool_action_, SelectionTool::Line},
      {freehand_tool_button_, freehand_tool_action_, SelectionTool::Freehand}};
  for (const auto& [button, item, tool] : tools) {
    // A plain copy, because a structured binding cannot be captured before C++20, and a reference
    // into tools would dangle once this function returns.
    const SelectionTool t = tool;
    auto select = [this, t] { guard([&] { selectTool(t); }); };
    connect(button, &QToolButton::clicked, this, select);
    connect(item, &QAction::triggered, this, select);
  }
  connect(undo_button_, &QToolButton::clicked, this, [this] { undo(); });
  // triggered arrives after the item's check mark has changed, so applyModeLayout reads the new
  // mode from it.
  connect(expert_mode_action_, &QAction::triggered, this,
          [this] { guard([this] { applyModeLayout(); }); });
  connect(optimize_size_action_, &QAction::triggered, this, [this](bool on) {
    guard([this, on] {
      picture_.OptimizeSize = on;
      // Without a picture the choice is only stored in picture_; with one, the output is made
      // again at once.
      if (picture_.PictureLoaded) runRecompress();
    });
  });
}

}  // namespace zentrik
