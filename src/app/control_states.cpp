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

#include "app/main_form.h"
#include "app/up_down.h"

namespace zentrik {
namespace {

// Group behaviour of the speed buttons: the one pressed is down, the others up.
void SetGroupDown(QButtonGroup* group, QAbstractButton* down) {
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

void Release(QToolButton* button) {
  const QSignalBlocker blocker(button);
  button->setChecked(false);
}

}  // namespace

void TMainForm::DisablePictureControls() {
  Release(CompressEvenMoreBtn);
  CompressEvenMoreBtn->setEnabled(false);
  Release(CompressMoreBtn);
  CompressMoreBtn->setEnabled(false);
  for (QWidget* w : std::initializer_list<QWidget*>{
           QualBar, Qual, UpDown1, SaveBtn, ProgressiveBox, GrayscaleBox, ExtraColorBox, SmallL,
           FileL1, LargeL, FileL2, AdvNoCompressionSBtn, AdvCompressMoreSBtn,
           AdvCompressEvenMoreSBtn, AdvCompressMaxSBtn, RectangleSBtn, LineSBtn, FreehandSBtn,
           UndoSButton}) {
    w->setEnabled(false);
  }
  for (QAction* a :
       {FileSaveAsItem, Close1, CompressMuchMore1, CompressEvenMore1, CompressMore1,
        RemoveExtraCompression1, Freehandselection1, Lineselection1, Rectangleselection1}) {
    a->setEnabled(false);
  }
  // The history goes with the picture; Undo and Redo follow it.
  Undo->setEnabled(false);
  Redo->setEnabled(false);
  PlaceExpertButtons();
  ApplyModeLayout();
}

void TMainForm::EnableRegionControls() {
  Release(CompressEvenMoreBtn);
  CompressEvenMoreBtn->setEnabled(false);
  Release(CompressMoreBtn);
  CompressMoreBtn->setEnabled(true);

  AdvNoCompressionSBtn->setEnabled(true);
  AdvCompressMoreSBtn->setEnabled(true);
  SetGroupDown(LevelButtons, AdvCompressMoreSBtn);
  regions_.SelectedLevel = ExtraLevel::CompressMore;
  AdvCompressEvenMoreSBtn->setEnabled(true);

  const bool extra = ExtraColorBox->isChecked();
  AdvCompressMaxSBtn->setEnabled(extra);
  CompressMuchMore1->setEnabled(extra);

  CompressEvenMore1->setEnabled(true);
  CompressMore1->setEnabled(true);
  CompressMore1->setChecked(true);
  RemoveExtraCompression1->setEnabled(true);

  for (QToolButton* b : {RectangleSBtn, LineSBtn, FreehandSBtn}) b->setEnabled(true);
  for (QAction* a : {Freehandselection1, Lineselection1, Rectangleselection1}) a->setEnabled(true);
  UndoSButton->setEnabled(false);
  Undo->setEnabled(false);
  Redo->setEnabled(false);

  ChooseToolFromButtons();
  if (!ExpertMode->isChecked()) regions_.Tool = SelectionTool::Rectangle;

  for (QWidget* w : std::initializer_list<QWidget*>{ProgressiveBox, GrayscaleBox, ExtraColorBox,
                                                    SmallL, FileL1, LargeL, FileL2}) {
    w->setEnabled(true);
  }
}

void TMainForm::EnableQualityControls() {
  for (QWidget* w : std::initializer_list<QWidget*>{QualBar, Qual, UpDown1, SaveBtn}) {
    w->setEnabled(true);
  }
  FileSaveAsItem->setEnabled(true);
  Close1->setEnabled(true);
}

void TMainForm::UpdateUndoControls(bool can_undo, bool can_redo) {
  UndoSButton->setEnabled(can_undo);
  Undo->setEnabled(can_undo);
  Redo->setEnabled(can_redo);
}

// The expert cluster takes the place of the two standard buttons.
void TMainForm::PlaceExpertButtons() {
  const int b = CompressMoreBtn->x();
  const int a = (CompressEvenMoreBtn->x() - b) / 2;
  AdvNoCompressionSBtn->move(b, 1);
  AdvCompressMoreSBtn->move(b + a, 1);
  AdvCompressEvenMoreSBtn->move(b, 21);
  AdvCompressMaxSBtn->move(b + a, 21);
  RectangleSBtn->move(b + 2 * a + 5, 1);
  LineSBtn->move(b + 3 * a + 5, 1);
  FreehandSBtn->move(b + 2 * a + 5, 21);
  UndoSButton->move(b + 3 * a + 5, 21);
}

void TMainForm::ApplyModeLayout() {
  const bool expert = ExpertMode->isChecked();
  regions_.ExpertMode = expert;
  CompressMoreBtn->setVisible(!expert);
  CompressEvenMoreBtn->setVisible(!expert);
  for (QWidget* w : std::initializer_list<QWidget*>{
           AdvNoCompressionSBtn, AdvCompressMoreSBtn, AdvCompressEvenMoreSBtn, AdvCompressMaxSBtn,
           RectangleSBtn, LineSBtn, FreehandSBtn, UndoSButton}) {
    w->setVisible(expert);
  }
  // Hidden items leave the menu but stay on the window, so their shortcuts
  // keep working while they are enabled (a hidden QAction would not fire).
  const QList<QAction*> expert_items = {
      CompressionGroupBar, RemoveExtraCompression1, CompressMore1,
      CompressEvenMore1,   CompressMuchMore1,       ToolGroupBar,
      Freehandselection1,  Rectangleselection1,     Lineselection1};
  for (QAction* a : expert_items) Options1->removeAction(a);
  if (expert) Options1->addActions(expert_items);
  if (expert) {
    ChooseToolFromButtons();
  } else {
    regions_.Tool = SelectionTool::Rectangle;
  }
}

void TMainForm::ChooseToolFromButtons() {
  if (LineSBtn->isChecked()) {
    regions_.Tool = SelectionTool::Line;
    Lineselection1->setChecked(true);
  } else if (RectangleSBtn->isChecked()) {
    regions_.Tool = SelectionTool::Rectangle;
    Rectangleselection1->setChecked(true);
  } else {
    SetGroupDown(ToolButtons, FreehandSBtn);
    Freehandselection1->setChecked(true);
    regions_.Tool = SelectionTool::Freehand;
  }
}

void TMainForm::SelectLevel(ExtraLevel level) {
  const ButtonAndItem entries[] = {{AdvNoCompressionSBtn, RemoveExtraCompression1},
                                   {AdvCompressMoreSBtn, CompressMore1},
                                   {AdvCompressEvenMoreSBtn, CompressEvenMore1},
                                   {AdvCompressMaxSBtn, CompressMuchMore1}};
  regions_.SelectedLevel = level;
  SetChoice(LevelButtons, entries[static_cast<int>(level)]);
}

void TMainForm::SelectTool(SelectionTool tool) {
  const ButtonAndItem entries[] = {{RectangleSBtn, Rectangleselection1},
                                   {LineSBtn, Lineselection1},
                                   {FreehandSBtn, Freehandselection1}};
  regions_.Tool = tool;
  SetChoice(ToolButtons, entries[static_cast<int>(tool)]);
}

// Level and tool commands; the whole-picture and standard-mode commands build
// on the same selection.
void TMainForm::connectRegionControls() {
  const std::pair<QToolButton*, ExtraLevel> levels[] = {
      {AdvNoCompressionSBtn, ExtraLevel::NoCompression},
      {AdvCompressMoreSBtn, ExtraLevel::CompressMore},
      {AdvCompressEvenMoreSBtn, ExtraLevel::CompressEvenMore},
      {AdvCompressMaxSBtn, ExtraLevel::CompressMax}};
  const QAction* level_items[] = {RemoveExtraCompression1, CompressMore1, CompressEvenMore1,
                                  CompressMuchMore1};
  for (int i = 0; i < 4; ++i) {
    const ExtraLevel level = levels[i].second;
    auto select = [this, level] {
      Guard([&] {
        SelectLevel(level);
        if (level != ExtraLevel::NoCompression && regions_.WholeImageFilled) {
          SelectLevel(ExtraLevel::NoCompression);
          regions_.WholeImageFilled = false;
        }
      });
    };
    connect(levels[i].first, &QToolButton::clicked, this, select);
    connect(level_items[i], &QAction::triggered, this, select);
  }
  const std::tuple<QToolButton*, QAction*, SelectionTool> tools[] = {
      {RectangleSBtn, Rectangleselection1, SelectionTool::Rectangle},
      {LineSBtn, Lineselection1, SelectionTool::Line},
      {FreehandSBtn, Freehandselection1, SelectionTool::Freehand}};
  for (const auto& [button, item, tool] : tools) {
    const SelectionTool t = tool;
    auto select = [this, t] { Guard([&] { SelectTool(t); }); };
    connect(button, &QToolButton::clicked, this, select);
    connect(item, &QAction::triggered, this, select);
  }
  connect(UndoSButton, &QToolButton::clicked, this, [this] { UndoButtonClick(); });
  connect(ExpertMode, &QAction::triggered, this, [this] { Guard([this] { ApplyModeLayout(); }); });
}

}  // namespace zentrik
