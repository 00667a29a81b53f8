// The tool panel SpeedPanel with every control at its design place, and the
// status bar that shows the long part of the hints.
#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QSlider>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/hints.h"
#include "app/main_window.h"
#include "app/spinner.h"

namespace zentrik {
namespace {

// A flat picture button with its caption under the glyph.
QToolButton* FlatButton(QWidget* parent, const QString& caption, const char* icon, int x,
                        const QString& hint) {
  auto* button = new QToolButton(parent);
  button->setText(caption);
  button->setIcon(QIcon(QString(":/icons/") + icon + ".svg"));
  button->setIconSize(QSize(20, 20));
  button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  button->setAutoRaise(true);
  // Neither Tab nor a click gives the button the keyboard focus, so it stays with the field or
  // window that has it.
  button->setFocusPolicy(Qt::NoFocus);
  // One pixel is left above and below in the 42 pixel strip. The caller chooses x, as no layout
  // manages the panel.
  button->setGeometry(x, 1, 40, 40);
  SetHint(button, hint);
  button->setAccessibleName(ShortHint(hint));
  return button;
}

// A 20 x 20 glyph speed button; positions come from placeExpertButtons.
QToolButton* SpeedButton(QWidget* parent, const char* icon, const QString& hint) {
  auto* button = new QToolButton(parent);
  button->setIcon(QIcon(QString(":/icons/") + icon + ".svg"));
  button->setIconSize(QSize(16, 16));
  button->setAutoRaise(true);
  button->setFocusPolicy(Qt::NoFocus);
  button->resize(20, 20);
  SetHint(button, hint);
  // A glyph alone says nothing to a screen reader: the tooltip's words do.
  button->setAccessibleName(ShortHint(hint));
  return button;
}

QLabel* PanelLabel(QWidget* parent, const QString& text, int x, int y) {
  auto* label = new QLabel(text, parent);
  label->move(x, y);
  // No layout sizes the label, so it takes the size of its text here, in the font inherited from
  // the parent at this moment.
  label->adjustSize();
  return label;
}

// Takes bounds as the least width: left edge, top and height stay, and the width grows to what the
// caption needs, so 81 becomes 95 for a caption that needs 95. A neighbour on the right has to be
// placed from the result, as progressive_box_ is.
QCheckBox* OptionBox(QWidget* parent, const QString& caption, QRect bounds, const QString& hint) {
  auto* box = new QCheckBox(caption, parent);
  // The design width was made for a smaller font; never cut the caption.
  bounds.setWidth(std::max(bounds.width(), box->sizeHint().width()));
  box->setGeometry(bounds);
  SetHint(box, hint);
  box->setAccessibleName(caption);
  return box;
}

}  // namespace

// Stacks the fixed-height strip over the workspace, then fills the strip. Positions are absolute:
// Paste ends at column 80, the quality panel takes 88 to 322, More starts at 329 and Save at 417,
// so widening one control means moving those to its right.
void MainWindow::createToolPanel() {
  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  tool_panel_ = new QFrame(central);
  tool_panel_->setFixedHeight(42);
  tool_panel_->setFrameShape(QFrame::NoFrame);
  // The design font was 8 point; the desktop's family takes its place.
  QFont panel_font = tool_panel_->font();
  // The font has to be set before the controls are made: PanelLabel and OptionBox measure their
  // text in the inherited font as they build, and a later change would not resize them.
  panel_font.setPointSize(8);
  tool_panel_->setFont(panel_font);
  layout->addWidget(tool_panel_);

  mdi_area_ = new QMdiArea(central);
  mdi_area_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  mdi_area_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // The empty workspace holds the keyboard focus at the start, so that no text
  // field shows a caret before the user picks one.
  mdi_area_->setFocusPolicy(Qt::ClickFocus);
  layout->addWidget(mdi_area_, 1);
  setCentralWidget(central);

  open_button_ = FlatButton(tool_panel_, tr("Open"), "open", 1, tr("Open File|Open Image File"));
  paste_button_ = FlatButton(tool_panel_, tr("Paste"), "paste", 41,
                             tr("Paste Image|Paste Image from Clipboard"));
  paste_button_->setEnabled(false);
  connect(open_button_, &QToolButton::clicked, this, [this] { openFile(); });

  createQualityPanel();

  compress_more_button_ = FlatButton(tool_panel_, tr("More"), "more", 329,
                                     tr("Compress More|Compress the Image some more. Use Mouse to "
                                        "uncompress areas."));
  compress_more_button_->setCheckable(true);
  // The doubled ampersand shows as a single one; written once, it would vanish and mark the M as a
  // mnemonic.
  compress_even_more_button_ =
      FlatButton(tool_panel_, tr("&&More"), "even_more", 369,
                 tr("Compress Even More|Compress the Image even more. Use Mouse "
                    "to uncompress areas."));
  compress_even_more_button_->setCheckable(true);
  save_button_ = FlatButton(tool_panel_, tr("Save"), "save", 417, tr("Save File"));
  save_button_->setEnabled(false);

  grayscale_box_ = OptionBox(tool_panel_, tr("Grayscale"), QRect(472, 5, 81, 17),
                             tr("Select Grayscale|Output a Grayscale JPEG file"));
  extra_color_box_ = OptionBox(tool_panel_, tr("Extra Color"), QRect(472, 22, 97, 17),
                               tr("Select Extra Color (see Help)"));
  // right() is the last column inside the box: at width 81 it is 472 + 80 = 552, so this box
  // starts at 556. A Grayscale box widened to 95 gives 566 and 570, which is why that box has to
  // exist first.
  progressive_box_ =
      OptionBox(tool_panel_, tr("Progressive"),
                QRect(std::max(552, grayscale_box_->geometry().right() + 4), 5, 81, 17),
                tr("Select Progressive JPEG|Select Progressive (Gradual Display) JPEG"));

  createRegionButtons();
  createTargetControls();
}

// Child positions are relative to this panel, not to the strip. Slider, edit and spinner all start
// disabled and at 70; the value is written out for each, so a new start value has to be changed in
// all three.
void MainWindow::createQualityPanel() {
  quality_panel_ = new QFrame(tool_panel_);
  quality_panel_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  quality_panel_->setGeometry(88, 2, 235, 39);
  SetHint(quality_panel_, tr("Set the File Size and Quality"));

  small_label_ = PanelLabel(quality_panel_, tr("Small"), 4, 5);
  small_file_label_ = PanelLabel(quality_panel_, tr("File"), 13, 19);
  large_label_ = PanelLabel(quality_panel_, tr("Large"), 143, 5);
  large_file_label_ = PanelLabel(quality_panel_, tr("File"), 143, 19);

  quality_slider_ = new QSlider(Qt::Horizontal, quality_panel_);
  quality_slider_->setGeometry(31, 5, 113, 25);
  // The range goes first because setValue clamps to the current one, 0 to 99 by default: a start
  // value of 100 set before it would end as 99.
  quality_slider_->setRange(1, 100);
  quality_slider_->setSingleStep(1);
  quality_slider_->setPageStep(5);
  quality_slider_->setTickPosition(QSlider::NoTicks);
  quality_slider_->setValue(70);
  quality_slider_->setEnabled(false);
  SetHint(quality_slider_, tr("Slide to set Small or Large File"));
  quality_slider_->setAccessibleName(tr("Quality, small to large file"));

  quality_edit_ = new QLineEdit("70", quality_panel_);
  quality_edit_->setGeometry(184, 8, 25, 21);
  quality_edit_->setEnabled(false);
  SetHint(quality_edit_, tr("Quality|Quality, 1 = Very Low, 100 = very high"));
  quality_edit_->setAccessibleName(tr("Quality"));

  quality_spinner_ = new Spinner(quality_panel_);
  // Sits directly right of the edit, at 184 + 25 = 209, with the same top and height, so the two
  // look like one control.
  quality_spinner_->setGeometry(209, 8, 15, 21);
  // A new Spinner runs from 0 to 100; without this call Down could reach 0, below the slider's
  // lowest value.
  quality_spinner_->setRange(1, 100);
  quality_spinner_->setPosition(70);
  quality_spinner_->setIncrement(1);
  quality_spinner_->setAssociate(quality_edit_);
  quality_spinner_->setAccessibleName(tr("Quality up or down"));
  quality_spinner_->setEnabled(false);
}

// SpeedButton only sizes these buttons, so they have no place of their own until
// placeExpertButtons gives them one. Four form the level group and three the tool group;
// undo_button_ is neither checkable nor grouped.
void MainWindow::createRegionButtons() {
  no_compression_level_button_ =
      SpeedButton(tool_panel_, "level_none",
                  tr("Remove Extra Compression|Remove Extra Compression from "
                     "the Image. Use Mouse to select areas. Double click for "
                     "whole image."));
  more_level_button_ = SpeedButton(tool_panel_, "level_more",
                                   tr("Compress More|Compress the Image some more. Use Mouse to "
                                      "select areas. Double click for whole image."));
  even_more_level_button_ = SpeedButton(tool_panel_, "level_even_more",
                                        tr("Compress Even More|Compress the Image even more. Use "
                                           "Mouse to select areas. Double click for whole image."));
  max_level_button_ = SpeedButton(tool_panel_, "level_max",
                                  tr("Compress Much More|Compress the Image much more. Use Mouse "
                                     "to select areas. Double click for whole image. (Extra "
                                     "Color only)"));
  rectangle_tool_button_ =
      SpeedButton(tool_panel_, "tool_rectangle",
                  tr("Rectangle selection|Select areas with the rectangle tool."));
  line_tool_button_ =
      SpeedButton(tool_panel_, "tool_line", tr("Line selection|Select areas with the line tool."));
  freehand_tool_button_ = SpeedButton(
      tool_panel_, "tool_freehand", tr("Freehand selection|Select areas with the freehand tool."));
  undo_button_ = SpeedButton(tool_panel_, "undo", tr("Undo|Undo last area selection."));

  level_buttons_ = new QButtonGroup(this);
  for (QToolButton* b : {no_compression_level_button_, more_level_button_, even_more_level_button_,
                         max_level_button_}) {
    b->setCheckable(true);
    level_buttons_->addButton(b);
  }
  tool_buttons_ = new QButtonGroup(this);
  for (QToolButton* b : {rectangle_tool_button_, line_tool_button_, freehand_tool_button_}) {
    b->setCheckable(true);
    tool_buttons_->addButton(b);
  }
  // No tool button is down at start-up: an exclusive group would force one.
  tool_buttons_->setExclusive(false);
  // With both groups non-exclusive, Qt does not release one button when another of its group goes
  // down; that is left to the code that uses the groups.
  level_buttons_->setExclusive(false);
}

void MainWindow::createStatusBar() {
  QFont font = statusBar()->font();
  font.setPointSize(9);
  statusBar()->setFont(font);
  statusBar()->setSizeGripEnabled(true);
  // An empty text leaves no temporary message, which would hide the widgets added with addWidget,
  // such as StatusLine's label.
  statusBar()->showMessage(QString());
}

}  // namespace zentrik
