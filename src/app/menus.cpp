// The main menu MainMenu1: items, shortcuts, check and radio items and hints.
#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>

#include "app/hints.h"
#include "app/main_window.h"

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

void MainWindow::createActions() {
  open_action_ =
      MakeItem(this, "&Open", QKeySequence(Qt::CTRL | Qt::Key_O), "Open an existing file");
  paste_action_ =
      MakeItem(this, "&Paste", QKeySequence(Qt::CTRL | Qt::Key_V), "Paste from clipboard", false);
  save_as_action_ = MakeItem(this, "Save &As...", QKeySequence(Qt::CTRL | Qt::Key_S),
                             "Save current file as...", false);
  // The desktop's usual keys come second, beside the window's own.
  save_as_action_->setShortcuts(
      {save_as_action_->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)});
  batch_action_ = MakeItem(this, "&Batch", QKeySequence(), "Compress multiple files");
  close_action_ =
      MakeItem(this, "&Close", QKeySequence(Qt::CTRL | Qt::Key_W), "Close image windows");
  exit_action_ =
      MakeItem(this, "E&xit", QKeySequence(Qt::CTRL | Qt::Key_Q), "Exit the application");

  undo_action_ = MakeItem(this, "&Undo", QKeySequence(Qt::CTRL | Qt::Key_Z), nullptr, false);
  redo_action_ = MakeItem(this, "&Redo", QKeySequence(Qt::CTRL | Qt::Key_Y), nullptr, false);
  redo_action_->setShortcuts(
      {redo_action_->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});

  zoom_action_ = MakeItem(this, "&Zoom x 2", QKeySequence(Qt::Key_F4), nullptr);
  zoom_action_->setCheckable(true);
  expert_mode_action_ =
      MakeItem(this, "E&xpert Mode", QKeySequence(),
               "Expert or Standard mode|Flip Between Expert and Standard mode. Expert "
               "mode support more powerful extra compression modes.");
  expert_mode_action_->setCheckable(true);
  optimize_size_action_ =
      MakeItem(this, "Optimise for &Size", QKeySequence(),
               "Optimise for Size|The smallest file at about the same look: perceptual tables, "
               "each block's values chosen by a search, and an sRGB colour profile left out.");
  optimize_size_action_->setCheckable(true);
  createOutputMetadataItems();
  level_separator_ = new QAction(this);
  level_separator_->setSeparator(true);

  // The radio items of groups 6 (levels) and 7 (tools), in menu order.
  struct RadioItem {
    QAction* MainWindow::*item;
    QActionGroup* group;
    const char* caption;
    Qt::Key key;
    const char* hint;
  };
  level_actions_ = new QActionGroup(this);
  tool_actions_ = new QActionGroup(this);
  const RadioItem radio_items[] = {
      {&MainWindow::no_compression_level_action_, level_actions_, "&Remove Extra Compression",
       Qt::Key_F5,
       "Remove Extra Compression|Remove Extra Compression from the Image. Use Mouse to select "
       "areas."},
      {&MainWindow::more_level_action_, level_actions_, "&Compress More", Qt::Key_F6,
       "Compress More|Compress the Image some more. Use Mouse to select areas."},
      {&MainWindow::even_more_level_action_, level_actions_, "Compress &Even More", Qt::Key_F7,
       "Compress Even More|Compress the Image even more. Use Mouse to select areas."},
      {&MainWindow::max_level_action_, level_actions_, "Compress &Much More", Qt::Key_F8,
       "Compress Much More|Compress the Image much more. Use Mouse to select areas. (Extra "
       "Color only)"},
      {&MainWindow::freehand_tool_action_, tool_actions_, "&Freehand selection", Qt::Key_F9,
       "Select areas with the freehand tool."},
      {&MainWindow::rectangle_tool_action_, tool_actions_, "Rec&tangle selection", Qt::Key_F10,
       "Select areas with the rectangle tool."},
      {&MainWindow::line_tool_action_, tool_actions_, "&Line selection", Qt::Key_F11,
       "Select areas with the line tool."},
  };
  for (const RadioItem& r : radio_items)
    this->*r.item = MakeRadio(r.group, r.caption, r.key, r.hint);
  tool_separator_ = new QAction(this);
  tool_separator_->setSeparator(true);

  help_contents_action_ = MakeItem(this, "Help &Contents", QKeySequence(Qt::Key_F1), nullptr);
  about_action_ = MakeItem(this, "&About", QKeySequence(), nullptr);

  // Hidden items must still answer their shortcuts, so every item also lives
  // on the window itself.
  addActions({open_action_, paste_action_, save_as_action_, close_action_, undo_action_,
              redo_action_, zoom_action_, no_compression_level_action_, more_level_action_,
              even_more_level_action_, max_level_action_, freehand_tool_action_,
              rectangle_tool_action_, line_tool_action_, help_contents_action_});

  connect(open_action_, &QAction::triggered, this, [this] { openFile(); });
  connect(batch_action_, &QAction::triggered, this, [this] { showHelp("IDH_batch_mode"); });
  connect(close_action_, &QAction::triggered, this, [this] { closePicture(); });
  connect(exit_action_, &QAction::triggered, this, [this] { exitProgram(); });
  connect(undo_action_, &QAction::triggered, this, [this] { undo(); });
  connect(redo_action_, &QAction::triggered, this, [this] { redo(); });
  connect(zoom_action_, &QAction::triggered, this, [this] { toggleZoom(); });
  connect(help_contents_action_, &QAction::triggered, this, [this] { showHelpContents(); });
  connect(about_action_, &QAction::triggered, this, [this] { showAbout(); });
  createViewActions();
}

void MainWindow::createMenus() {
  file_menu_ = menuBar()->addMenu("&File");
  SetHint(file_menu_->menuAction(), "File related commands");
  file_menu_->addActions(
      {open_action_, paste_action_, save_as_action_, batch_action_, close_action_});
  file_menu_->addSeparator();
  file_menu_->addAction(exit_action_);

  edit_menu_ = menuBar()->addMenu("&Edit");
  SetHint(edit_menu_->menuAction(), "Undo and Redo");
  edit_menu_->addActions({undo_action_, redo_action_});

  options_menu_ = menuBar()->addMenu("&Options");
  options_menu_->addActions({zoom_action_, expert_mode_action_, optimize_size_action_,
                             metadata_separator_, keep_profile_action_, keep_metadata_action_,
                             level_separator_, no_compression_level_action_, more_level_action_,
                             even_more_level_action_, max_level_action_, tool_separator_,
                             freehand_tool_action_, rectangle_tool_action_, line_tool_action_});

  createViewMenus();

  help_menu_ = menuBar()->addMenu("&Help");
  SetHint(help_menu_->menuAction(), "Help topics");
  help_menu_->addActions({help_contents_action_, about_action_});
}

}  // namespace zentrik
