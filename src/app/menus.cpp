// The main menu MainMenu1: items, shortcuts, check and radio items and hints.
#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>

#include "app/hints.h"
#include "app/main_window.h"

namespace zentrik {
namespace {

// Builds the window's command actions once, then hangs those same objects in the menu bar.
// createActions fills the action fields through MakeItem and MakeRadio, registers the items with
// shortcuts that must work outside the menus, and connects commands to the window's methods.
// createMenus only arranges actions that already exist, so it has to run after createActions. The
// fields are the shared state between the two, and a change to an action, such as its enabled or
// checked state, shows wherever that action appears.
QAction* MakeItem(QObject* parent, const QString& caption, const QKeySequence& shortcut,
                  const QString& hint, bool enabled = true) {
  auto* action = new QAction(caption, parent);
  action->setShortcut(shortcut);
  // Undo, Redo, Zoom, Help Contents and About pass an empty hint and so never reach SetHint.
  if (!hint.isEmpty()) SetHint(action, hint);
  action->setEnabled(enabled);
  return action;
}

// The group is passed as the parent, so it owns its items, and as a QActionGroup is exclusive by
// default, checking one item unchecks the others in it. No item is checked here.
QAction* MakeRadio(QActionGroup* group, const QString& caption, Qt::Key key, const QString& hint) {
  QAction* action = MakeItem(group, caption, QKeySequence(key), hint);
  action->setCheckable(true);
  group->addAction(action);
  return action;
}

}  // namespace

// Menus do not own the actions added to them: the window or a radio group does, so an action
// outlives any menu that shows it.
void MainWindow::createActions() {
  open_action_ =
      MakeItem(this, tr("&Open"), QKeySequence(Qt::CTRL | Qt::Key_O), tr("Open an existing file"));
  paste_action_ = MakeItem(this, tr("&Paste"), QKeySequence(Qt::CTRL | Qt::Key_V),
                           tr("Paste from clipboard"), false);
  save_as_action_ = MakeItem(this, tr("Save &As..."), QKeySequence(Qt::CTRL | Qt::Key_S),
                             tr("Save current file as..."), false);
  // The desktop's usual keys come second, beside the window's own.
  save_as_action_->setShortcuts(
      {save_as_action_->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)});
  batch_action_ = MakeItem(this, tr("&Batch"), QKeySequence(), tr("Compress multiple files"));
  close_action_ =
      MakeItem(this, tr("&Close"), QKeySequence(Qt::CTRL | Qt::Key_W), tr("Close image windows"));
  exit_action_ =
      MakeItem(this, tr("E&xit"), QKeySequence(Qt::CTRL | Qt::Key_Q), tr("Exit the application"));

  // The empty hint has to be spelled out because the enabled argument comes after it. Both items
  // start disabled.
  undo_action_ = MakeItem(this, tr("&Undo"), QKeySequence(Qt::CTRL | Qt::Key_Z), QString(), false);
  redo_action_ = MakeItem(this, tr("&Redo"), QKeySequence(Qt::CTRL | Qt::Key_Y), QString(), false);
  // setShortcuts replaces the whole list, so the present Ctrl+Y is passed again. It stays first
  // because the first entry is the primary shortcut, the one a menu displays.
  redo_action_->setShortcuts(
      {redo_action_->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});

  zoom_action_ = MakeItem(this, tr("&Zoom x 2"), QKeySequence(Qt::Key_F4), QString());
  zoom_action_->setCheckable(true);
  expert_mode_action_ =
      MakeItem(this, tr("E&xpert Mode"), QKeySequence(),
               tr("Expert or Standard mode|Flip Between Expert and Standard mode. Expert "
                  "mode support more powerful extra compression modes."));
  expert_mode_action_->setCheckable(true);
  optimize_size_action_ =
      MakeItem(this, tr("Optimise for &Size"), QKeySequence(),
               tr("Optimise for Size|The smallest file at about the same look: perceptual tables, "
                  "each block's values chosen by a search, and an sRGB colour profile left out."));
  optimize_size_action_->setCheckable(true);
  // Creates metadata_separator_, keep_profile_action_ and keep_metadata_action_, which createMenus
  // places in the Options menu, and copies their initial check states into picture_.
  createOutputMetadataItems();
  level_separator_ = new QAction(this);
  level_separator_->setSeparator(true);

  // The radio items of groups 6 (levels) and 7 (tools), in menu order.
  struct RadioItem {
    // A pointer to member lets each row name the field that receives its action, though the action
    // does not exist yet.
    QAction* MainWindow::*item;
    QActionGroup* group;
    const char* caption;
    Qt::Key key;
    const char* hint;
  };
  // Two separate groups let one level and one tool be checked at the same time.
  level_actions_ = new QActionGroup(this);
  tool_actions_ = new QActionGroup(this);
  // QT_TR_NOOP only marks the texts for the translation tools, and the rows hold the untranslated
  // strings. The translation is looked up by tr in the loop below.
  const RadioItem radio_items[] = {
      {&MainWindow::no_compression_level_action_, level_actions_,
       QT_TR_NOOP("&Remove Extra Compression"), Qt::Key_F5,
       QT_TR_NOOP(
           "Remove Extra Compression|Remove Extra Compression from the Image. Use Mouse to select "
           "areas.")},
      {&MainWindow::more_level_action_, level_actions_, QT_TR_NOOP("&Compress More"), Qt::Key_F6,
       QT_TR_NOOP("Compress More|Compress the Image some more. Use Mouse to select areas.")},
      {&MainWindow::even_more_level_action_, level_actions_, QT_TR_NOOP("Compress &Even More"),
       Qt::Key_F7,
       QT_TR_NOOP("Compress Even More|Compress the Image even more. Use Mouse to select areas.")},
      {&MainWindow::max_level_action_, level_actions_, QT_TR_NOOP("Compress &Much More"),
       Qt::Key_F8,
       QT_TR_NOOP(
           "Compress Much More|Compress the Image much more. Use Mouse to select areas. (Extra "
           "Color only)")},
      {&MainWindow::freehand_tool_action_, tool_actions_, QT_TR_NOOP("&Freehand selection"),
       Qt::Key_F9, QT_TR_NOOP("Select areas with the freehand tool.")},
      {&MainWindow::rectangle_tool_action_, tool_actions_, QT_TR_NOOP("Rec&tangle selection"),
       Qt::Key_F10, QT_TR_NOOP("Select areas with the rectangle tool.")},
      {&MainWindow::line_tool_action_, tool_actions_, QT_TR_NOOP("&Line selection"), Qt::Key_F11,
       QT_TR_NOOP("Select areas with the line tool.")},
  };
  // For the first row this makes an F5 item in level_actions_ and stores it in
  // no_compression_level_action_. The loop must finish before the addActions call below, which
  // reads all seven radio fields.
  for (const RadioItem& r : radio_items)
    this->*r.item = MakeRadio(r.group, tr(r.caption), r.key, tr(r.hint));
  tool_separator_ = new QAction(this);
  tool_separator_->setSeparator(true);

  help_contents_action_ = MakeItem(this, tr("Help &Contents"), QKeySequence(Qt::Key_F1), QString());
  about_action_ = MakeItem(this, tr("&About"), QKeySequence(), QString());

  // Hidden items must still answer their shortcuts, so every item also lives
  // on the window itself.
  addActions({open_action_, paste_action_, save_as_action_, close_action_, undo_action_,
              redo_action_, zoom_action_, no_compression_level_action_, more_level_action_,
              even_more_level_action_, max_level_action_, freehand_tool_action_,
              rectangle_tool_action_, line_tool_action_, help_contents_action_});

  // The lambdas take no argument, so the checked flag that triggered carries is dropped. With this
  // as context, the connections end with the window.
  connect(open_action_, &QAction::triggered, this, [this] { openFile(); });
  connect(batch_action_, &QAction::triggered, this, [this] { showHelp("IDH_batch_mode"); });
  connect(close_action_, &QAction::triggered, this, [this] { closePicture(); });
  connect(exit_action_, &QAction::triggered, this, [this] { exitProgram(); });
  connect(undo_action_, &QAction::triggered, this, [this] { undo(); });
  connect(redo_action_, &QAction::triggered, this, [this] { redo(); });
  // Qt flips the check mark of a checkable action before it emits triggered, so toggleZoom runs
  // with the mark already changed. Calling setChecked from code emits toggled but not triggered,
  // and so does not run this command.
  connect(zoom_action_, &QAction::triggered, this, [this] { toggleZoom(); });
  connect(help_contents_action_, &QAction::triggered, this, [this] { showHelpContents(); });
  connect(about_action_, &QAction::triggered, this, [this] { showAbout(); });
  createViewActions();
}

void MainWindow::createMenus() {
  file_menu_ = menuBar()->addMenu(tr("&File"));
  // A menu's title in the bar is itself an action, and the hint is attached to that one.
  SetHint(file_menu_->menuAction(), tr("File related commands"));
  file_menu_->addActions(
      {open_action_, paste_action_, save_as_action_, batch_action_, close_action_});
  file_menu_->addSeparator();
  file_menu_->addAction(exit_action_);

  edit_menu_ = menuBar()->addMenu(tr("&Edit"));
  SetHint(edit_menu_->menuAction(), tr("Undo and Redo"));
  edit_menu_->addActions({undo_action_, redo_action_});

  options_menu_ = menuBar()->addMenu(tr("&Options"));
  // This list, not the table in createActions, fixes the order on screen, so a new radio item
  // needs a place here as well as a row there. The three separators split the menu into four
  // blocks. The letters marked with & differ across all twelve items: Rec&tangle uses T because
  // &Remove already has R.
  options_menu_->addActions({zoom_action_, expert_mode_action_, optimize_size_action_,
                             metadata_separator_, keep_profile_action_, keep_metadata_action_,
                             level_separator_, no_compression_level_action_, more_level_action_,
                             even_more_level_action_, max_level_action_, tool_separator_,
                             freehand_tool_action_, rectangle_tool_action_, line_tool_action_});

  // The menu bar appends in call order, so a menu this call adds at the end of the bar stands
  // between Options and Help.
  createViewMenus();

  help_menu_ = menuBar()->addMenu(tr("&Help"));
  SetHint(help_menu_->menuAction(), tr("Help topics"));
  help_menu_->addActions({help_contents_action_, about_action_});
}

}  // namespace zentrik
