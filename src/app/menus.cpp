// The main menu MainMenu1: items, shortcuts, check and radio items and hints.
#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>

#include "app/hints.h"
#include "app/main_form.h"

namespace zentrik {
namespace {

QAction* MakeItem(QObject* parent, const char* caption, const QKeySequence& shortcut,
                  const char* hint, bool enabled = true) {
  auto* action = new QAction(QString::fromUtf8(caption), parent);
  action->setShortcut(shortcut);
  if (hint) SetHint(action, QString::fromUtf8(hint));
  action->setEnabled(enabled);
  return action;
}

QAction* MakeRadio(QActionGroup* group, const char* caption, Qt::Key key, const char* hint) {
  QAction* action = MakeItem(group, caption, QKeySequence(key), hint);
  action->setCheckable(true);
  group->addAction(action);
  return action;
}

}  // namespace

void TMainForm::createActions() {
  FileOpenItem =
      MakeItem(this, "&Open", QKeySequence(Qt::CTRL | Qt::Key_O), "Open an existing file");
  Paste1 =
      MakeItem(this, "&Paste", QKeySequence(Qt::CTRL | Qt::Key_V), "Paste from clipboard", false);
  FileSaveAsItem = MakeItem(this, "Save &As...", QKeySequence(Qt::CTRL | Qt::Key_S),
                            "Save current file as...", false);
  Batch1 = MakeItem(this, "Batch", QKeySequence(), "Compress multiple files");
  Close1 = MakeItem(this, "&Close", QKeySequence(), "Close image windows");
  FileExitItem = MakeItem(this, "E&xit", QKeySequence(), "Exit the application");

  Undo = MakeItem(this, "&Undo", QKeySequence(Qt::CTRL | Qt::Key_Z), nullptr, false);
  Redo = MakeItem(this, "&Redo", QKeySequence(Qt::CTRL | Qt::Key_Y), nullptr, false);

  Zoomx2 = MakeItem(this, "&Zoom x 2", QKeySequence(Qt::Key_F4), nullptr);
  Zoomx2->setCheckable(true);
  ExpertMode = MakeItem(this, "E&xpert Mode", QKeySequence(),
                        "Expert or Standard mode|Flip Between Expert and Standard mode. Expert "
                        "mode support more powerful extra compression modes.");
  ExpertMode->setCheckable(true);
  CompressionGroupBar = new QAction(this);
  CompressionGroupBar->setSeparator(true);

  // The radio items of groups 6 (levels) and 7 (tools), in menu order.
  struct RadioItem {
    QAction* TMainForm::*item;
    QActionGroup* group;
    const char* caption;
    Qt::Key key;
    const char* hint;
  };
  LevelItems = new QActionGroup(this);
  ToolItems = new QActionGroup(this);
  const RadioItem radio_items[] = {
      {&TMainForm::RemoveExtraCompression1, LevelItems, "&Remove Extra Compression", Qt::Key_F5,
       "Remove Extra Compression|Remove Extra Compression from the Image. Use Mouse to select "
       "areas."},
      {&TMainForm::CompressMore1, LevelItems, "&Compress More", Qt::Key_F6,
       "Compress More|Compress the Image some more. Use Mouse to select areas."},
      {&TMainForm::CompressEvenMore1, LevelItems, "Compress &Even More", Qt::Key_F7,
       "Compress Even More|Compress the Image even more. Use Mouse to select areas."},
      {&TMainForm::CompressMuchMore1, LevelItems, "Compress &Much More", Qt::Key_F8,
       "Compress Much More|Compress the Image much more. Use Mouse to select areas. (Extra "
       "Color only)"},
      {&TMainForm::Freehandselection1, ToolItems, "&Freehand selection", Qt::Key_F9,
       "Select areas with the freehand tool."},
      {&TMainForm::Rectangleselection1, ToolItems, "Rec&tangle selection", Qt::Key_F10,
       "Select areas with the rectangle tool."},
      {&TMainForm::Lineselection1, ToolItems, "&Line selection", Qt::Key_F11,
       "Select areas with the line tool."},
  };
  for (const RadioItem& r : radio_items)
    this->*r.item = MakeRadio(r.group, r.caption, r.key, r.hint);
  ToolGroupBar = new QAction(this);
  ToolGroupBar->setSeparator(true);

  HelpContentsItem = MakeItem(this, "Help &Contents", QKeySequence(Qt::Key_F1), nullptr);
  HelpAboutItem = MakeItem(this, "&About", QKeySequence(), nullptr);

  // Hidden items must still answer their shortcuts, so every item also lives
  // on the window itself.
  addActions({FileOpenItem, Paste1, FileSaveAsItem, Close1, Undo, Redo, Zoomx2,
              RemoveExtraCompression1, CompressMore1, CompressEvenMore1, CompressMuchMore1,
              Freehandselection1, Rectangleselection1, Lineselection1, HelpContentsItem});

  connect(FileOpenItem, &QAction::triggered, this, [this] { FileOpenItemClick(); });
  connect(Batch1, &QAction::triggered, this, [this] { ShowHelp("IDH_batch_mode"); });
  connect(Close1, &QAction::triggered, this, [this] { Close1Click(); });
  connect(FileExitItem, &QAction::triggered, this, [this] { FileExitItemClick(); });
  connect(Undo, &QAction::triggered, this, [this] { UndoButtonClick(); });
  connect(Redo, &QAction::triggered, this, [this] { RedoClick(); });
  connect(Zoomx2, &QAction::triggered, this, [this] { Zoomx2Click(); });
  connect(HelpContentsItem, &QAction::triggered, this, [this] { HelpContentsItemClick(); });
  connect(HelpAboutItem, &QAction::triggered, this, [this] { HelpAboutItemClick(); });
}

void TMainForm::createMenus() {
  File1 = menuBar()->addMenu("&File");
  SetHint(File1->menuAction(), "File related commands");
  File1->addActions({FileOpenItem, Paste1, FileSaveAsItem, Batch1, Close1});
  File1->addSeparator();
  File1->addAction(FileExitItem);

  Edit1 = menuBar()->addMenu("&Edit");
  SetHint(Edit1->menuAction(), "Undo and Redo");
  Edit1->addActions({Undo, Redo});

  Options1 = menuBar()->addMenu("&Options");
  Options1->addActions({Zoomx2, ExpertMode, CompressionGroupBar, RemoveExtraCompression1,
                        CompressMore1, CompressEvenMore1, CompressMuchMore1, ToolGroupBar,
                        Freehandselection1, Rectangleselection1, Lineselection1});

  Help1 = menuBar()->addMenu("&Help");
  SetHint(Help1->menuAction(), "Help topics");
  Help1->addActions({HelpContentsItem, HelpAboutItem});
}

}  // namespace zentrik
