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
#include "app/main_form.h"
#include "app/up_down.h"

namespace zentrik {
namespace {

// A flat picture button with its caption under the glyph.
QToolButton* FlatButton(QWidget* parent, const QString& caption, const char* icon, int x,
                        const char* hint) {
  auto* button = new QToolButton(parent);
  button->setText(caption);
  button->setIcon(QIcon(QString(":/icons/") + icon + ".svg"));
  button->setIconSize(QSize(20, 20));
  button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  button->setAutoRaise(true);
  button->setFocusPolicy(Qt::NoFocus);
  button->setGeometry(x, 1, 40, 40);
  SetHint(button, QString::fromUtf8(hint));
  return button;
}

// A 20 x 20 glyph speed button; positions come from PlaceExpertButtons.
QToolButton* SpeedButton(QWidget* parent, const char* icon, const char* hint) {
  auto* button = new QToolButton(parent);
  button->setIcon(QIcon(QString(":/icons/") + icon + ".svg"));
  button->setIconSize(QSize(16, 16));
  button->setAutoRaise(true);
  button->setFocusPolicy(Qt::NoFocus);
  button->resize(20, 20);
  SetHint(button, QString::fromUtf8(hint));
  return button;
}

QLabel* PanelLabel(QWidget* parent, const char* text, int x, int y) {
  auto* label = new QLabel(text, parent);
  label->move(x, y);
  label->adjustSize();
  return label;
}

QCheckBox* OptionBox(QWidget* parent, const char* caption, QRect bounds, const char* hint) {
  auto* box = new QCheckBox(caption, parent);
  // The design width was made for a smaller font; never cut the caption.
  bounds.setWidth(std::max(bounds.width(), box->sizeHint().width()));
  box->setGeometry(bounds);
  SetHint(box, QString::fromUtf8(hint));
  return box;
}

}  // namespace

void TMainForm::createToolPanel() {
  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  SpeedPanel = new QFrame(central);
  SpeedPanel->setFixedHeight(42);
  SpeedPanel->setFrameShape(QFrame::NoFrame);
  // The design font was 8 point; the desktop's family takes its place.
  QFont panel_font = SpeedPanel->font();
  panel_font.setPointSize(8);
  SpeedPanel->setFont(panel_font);
  layout->addWidget(SpeedPanel);

  mdi_area_ = new QMdiArea(central);
  mdi_area_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  mdi_area_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  layout->addWidget(mdi_area_, 1);
  setCentralWidget(central);

  OpenBtn = FlatButton(SpeedPanel, "Open", "open", 1, "Open File|Open Image File");
  PasteBtn = FlatButton(SpeedPanel, "Paste", "paste", 41, "Paste Image|Paste Image from Clipboard");
  PasteBtn->setEnabled(false);
  connect(OpenBtn, &QToolButton::clicked, this, [this] { FileOpenItemClick(); });

  createQualityPanel();

  CompressMoreBtn = FlatButton(SpeedPanel, "More", "more", 329,
                               "Compress More|Compress the Image some more. Use Mouse to "
                               "uncompress areas.");
  CompressMoreBtn->setCheckable(true);
  CompressEvenMoreBtn = FlatButton(SpeedPanel, "&&More", "even_more", 369,
                                   "Compress Even More|Compress the Image even more. Use Mouse "
                                   "to uncompress areas.");
  CompressEvenMoreBtn->setCheckable(true);
  SaveBtn = FlatButton(SpeedPanel, "Save", "save", 417, "Save File");
  SaveBtn->setEnabled(false);

  GrayscaleBox = OptionBox(SpeedPanel, "Grayscale", QRect(472, 5, 81, 17),
                           "Select Grayscale|Output a Grayscale JPEG file");
  ExtraColorBox =
      OptionBox(SpeedPanel, "Extra Color", QRect(472, 22, 97, 17), "Select Extra Color (see Help)");
  ProgressiveBox = OptionBox(SpeedPanel, "Progressive",
                             QRect(std::max(552, GrayscaleBox->geometry().right() + 4), 5, 81, 17),
                             "Select Progressive JPEG|Select Progressive (Gradual Display) JPEG");

  createRegionButtons();
}

void TMainForm::createQualityPanel() {
  QualPanel = new QFrame(SpeedPanel);
  QualPanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  QualPanel->setGeometry(88, 2, 235, 39);
  SetHint(QualPanel, "Set the File Size and Quality");

  SmallL = PanelLabel(QualPanel, "Small", 4, 5);
  FileL1 = PanelLabel(QualPanel, "File", 13, 19);
  LargeL = PanelLabel(QualPanel, "Large", 143, 5);
  FileL2 = PanelLabel(QualPanel, "File", 143, 19);

  QualBar = new QSlider(Qt::Horizontal, QualPanel);
  QualBar->setGeometry(31, 5, 113, 25);
  QualBar->setRange(1, 100);
  QualBar->setSingleStep(1);
  QualBar->setPageStep(5);
  QualBar->setTickPosition(QSlider::NoTicks);
  QualBar->setValue(70);
  QualBar->setEnabled(false);
  SetHint(QualBar, "Slide to set Small or Large File");

  Qual = new QLineEdit("70", QualPanel);
  Qual->setGeometry(184, 8, 25, 21);
  Qual->setEnabled(false);
  SetHint(Qual, "Quality|Quality, 1 = Very Low, 100 = very high");

  UpDown1 = new UpDown(QualPanel);
  UpDown1->setGeometry(209, 8, 15, 21);
  UpDown1->SetRange(1, 100);
  UpDown1->SetPosition(70);
  UpDown1->SetIncrement(1);
  UpDown1->SetAssociate(Qual);
  UpDown1->setEnabled(false);
}

void TMainForm::createRegionButtons() {
  AdvNoCompressionSBtn = SpeedButton(SpeedPanel, "level_none",
                                     "Remove Extra Compression|Remove Extra Compression from "
                                     "the Image. Use Mouse to select areas. Double click for "
                                     "whole image.");
  AdvCompressMoreSBtn = SpeedButton(SpeedPanel, "level_more",
                                    "Compress More|Compress the Image some more. Use Mouse to "
                                    "select areas. Double click for whole image.");
  AdvCompressEvenMoreSBtn = SpeedButton(SpeedPanel, "level_even_more",
                                        "Compress Even More|Compress the Image even more. Use "
                                        "Mouse to select areas. Double click for whole image.");
  AdvCompressMaxSBtn = SpeedButton(SpeedPanel, "level_max",
                                   "Compress Much More|Compress the Image much more. Use Mouse "
                                   "to select areas. Double click for whole image. (Extra "
                                   "Color only)");
  RectangleSBtn = SpeedButton(SpeedPanel, "tool_rectangle",
                              "Rectangle selection|Select areas with the rectangle tool.");
  LineSBtn =
      SpeedButton(SpeedPanel, "tool_line", "Line selection|Select areas with the line tool.");
  FreehandSBtn = SpeedButton(SpeedPanel, "tool_freehand",
                             "Freehand selection|Select areas with the freehand tool.");
  UndoSButton = SpeedButton(SpeedPanel, "undo", "Undo|Undo last area selection.");

  LevelButtons = new QButtonGroup(this);
  for (QToolButton* b :
       {AdvNoCompressionSBtn, AdvCompressMoreSBtn, AdvCompressEvenMoreSBtn, AdvCompressMaxSBtn}) {
    b->setCheckable(true);
    LevelButtons->addButton(b);
  }
  ToolButtons = new QButtonGroup(this);
  for (QToolButton* b : {RectangleSBtn, LineSBtn, FreehandSBtn}) {
    b->setCheckable(true);
    ToolButtons->addButton(b);
  }
  // No tool button is down at start-up: an exclusive group would force one.
  ToolButtons->setExclusive(false);
  LevelButtons->setExclusive(false);
}

void TMainForm::createStatusBar() {
  QFont font = statusBar()->font();
  font.setPointSize(9);
  statusBar()->setFont(font);
  statusBar()->setSizeGripEnabled(true);
  statusBar()->showMessage(QString());
}

}  // namespace zentrik
