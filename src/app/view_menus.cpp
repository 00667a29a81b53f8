// The View menu's zoom items and Link Views, the Window menu, and what keeps
// the two picture windows together: tiling on open, linked zoom and scrolling.
#include <QAction>
#include <QActionGroup>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>

#include "app/main_window.h"
#include "app/split_compare.h"
#include "app/view_layout.h"
#include "app/view_modes.h"

namespace zentrik {
namespace {

// The object name is fixed and untranslated; createViewMenus looks for two of these names to place
// separators. With zoom_actions_ as the parent, the QAction also joins that exclusive group by
// itself.
QAction* MakeViewItem(QObject* parent, const char* name, const QString& caption,
                      const QList<QKeySequence>& shortcuts = {}) {
  auto* action = new QAction(caption, parent);
  action->setObjectName(QString::fromLatin1(name));
  action->setShortcuts(shortcuts);
  return action;
}

ZoomChoice FactorChoice(double factor) { return ZoomChoice{ZoomMode::Factor, factor}; }

}  // namespace

void MainWindow::createViewActions() {
  zoom_actions_ = new QActionGroup(this);
  const auto add_zoom = [this](const char* name, const QString& caption, ZoomChoice choice,
                               const QList<QKeySequence>& keys = {}) {
    QAction* action = MakeViewItem(zoom_actions_, name, caption, keys);
    action->setCheckable(true);
    // The item's index in zoom_items_, taken before the push: 0 for Fit, 6 for Actual Pixels.
    action->setData(QVariant::fromValue(zoom_items_.size()));
    zoom_items_.push_back({action, choice});
    // triggered comes from choosing the item, not from setChecked, so showZoomChoice can check an
    // item without zooming again. The choice is copied because the parameter ends with this call.
    connect(action, &QAction::triggered, this, [this, choice] { chooseZoom(choice); });
    return action;
  };
  add_zoom("ViewFit", tr("&Fit in Window"), ZoomChoice{}, {QKeySequence(Qt::CTRL | Qt::Key_0)});
  add_zoom("ViewZoom25", tr("&25 %"), FactorChoice(0.25));
  add_zoom("ViewZoom50", tr("&50 %"), FactorChoice(0.5));
  add_zoom("ViewZoom100", tr("&100 %"), FactorChoice(1), {QKeySequence(Qt::CTRL | Qt::Key_1)});
  add_zoom("ViewZoom200", tr("2&00 %"), FactorChoice(2));
  add_zoom("ViewZoom400", tr("&400 %"), FactorChoice(4));
  add_zoom("ViewActualPixels", tr("&Actual Pixels"), ZoomChoice{ZoomMode::ActualPixels, 1});
  zoom_items_.front().action->setChecked(true);

  // On many keyboards plus is Shift with the equals key, so the second shortcut zooms in without
  // Shift.
  zoom_in_action_ =
      MakeViewItem(this, "ViewZoomIn", tr("Zoom &In"),
                   {QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)});
  zoom_out_action_ =
      MakeViewItem(this, "ViewZoomOut", tr("Zoom &Out"), {QKeySequence(Qt::CTRL | Qt::Key_Minus)});
  connect(zoom_in_action_, &QAction::triggered, this, [this] { stepZoom(1); });
  connect(zoom_out_action_, &QAction::triggered, this, [this] { stepZoom(-1); });

  link_views_action_ = MakeViewItem(this, "LinkViews", tr("&Link Views"));
  link_views_action_->setCheckable(true);
  link_views_action_->setChecked(true);
  // Connected after setChecked(true), so start-up does not call followView. Turning the link on
  // lines up the other view with the active one at once; turning it off moves nothing.
  connect(link_views_action_, &QAction::toggled, this, [this](bool on) {
    if (on) {
      if (PictureWindow* view = activeView()) followView(*view);
    }
  });

  tile_action_ = MakeViewItem(this, "WindowTile", tr("&Tile"));
  cascade_action_ = MakeViewItem(this, "WindowCascade", tr("&Cascade"));
  next_window_action_ =
      MakeViewItem(this, "WindowNext", tr("&Next"),
                   {QKeySequence(Qt::CTRL | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::Key_F6)});
  connect(tile_action_, &QAction::triggered, this, [this] { guard([this] { tileViews(); }); });
  connect(cascade_action_, &QAction::triggered, this,
          [this] { guard([this] { mdi_area_->cascadeSubWindows(); }); });
  connect(next_window_action_, &QAction::triggered, this,
          [this] { mdi_area_->activateNextSubWindow(); });

  // As actions of the window itself, these keep their shortcuts whether or not a menu holds them.
  // Tile, Cascade and Link Views have no shortcut and are left out.
  for (const ZoomItem& item : zoom_items_) addAction(item.action);
  addActions({zoom_in_action_, zoom_out_action_, next_window_action_});
}

// Needs the actions from createViewActions. The order of zoom_items_ is the menu's order; the
// separators after Fit and 400 % leave Actual Pixels in a section of its own.
void MainWindow::createViewMenus() {
  view_menu_ = menuBar()->addMenu(tr("&View"));
  for (const ZoomItem& item : zoom_items_) {
    view_menu_->addAction(item.action);
    if (item.action->objectName() == "ViewFit") view_menu_->addSeparator();
    if (item.action->objectName() == "ViewZoom400") {
      view_menu_->addSeparator();
    }
  }
  view_menu_->addSeparator();
  view_menu_->addActions({zoom_in_action_, zoom_out_action_});
  view_menu_->addSeparator();
  view_menu_->addAction(link_views_action_);

  window_menu_ = menuBar()->addMenu(tr("&Window"));
  window_menu_->addActions({tile_action_, cascade_action_, next_window_action_});
  window_menu_->addSeparator();
  connect(window_menu_, &QMenu::aboutToShow, this, [this] { fillWindowList(); });
}

// The items after the last separator list the picture windows; the active
// one is checked.
void MainWindow::fillWindowList() {
  for (QAction* item : window_list_) {
    window_menu_->removeAction(item);
    delete item;
  }
  window_list_.clear();
  int number = 1;
  for (QMdiSubWindow* frame : mdi_area_->subWindowList()) {
    // The views hidden behind the split window are not on offer.
    if (frame->isHidden()) continue;
    // Only shown frames are counted, so the numbers have no gaps. The title is filled in last, so
    // a %1 in a file name stays as it is.
    auto* item = new QAction(QString("&%1 %2").arg(number++).arg(frame->windowTitle()), this);
    item->setCheckable(true);
    item->setChecked(frame == mdi_area_->activeSubWindow());
    // The frame may be gone by the time the item is chosen; the QPointer is null then and nothing
    // happens.
    connect(item, &QAction::triggered, this, [this, target = QPointer<QMdiSubWindow>(frame)] {
      if (target) mdi_area_->setActiveSubWindow(target);
    });
    window_menu_->addAction(item);
    window_list_.push_back(item);
  }
}

bool MainWindow::viewsLinked() const { return link_views_action_->isChecked(); }

// The split window's frame holds no PictureWindow, so while it is active the cast gives null and
// the search goes on to captioned_frame_, then the source view, then the compressed one. Callers
// have to expect null when there is no view at all.
PictureWindow* MainWindow::activeView() const {
  if (QMdiSubWindow* frame = mdi_area_->activeSubWindow()) {
    if (auto* view = qobject_cast<PictureWindow*>(frame->widget())) return view;
  }
  if (captioned_frame_) {
    if (auto* view = qobject_cast<PictureWindow*>(captioned_frame_->widget())) return view;
  }
  return source_view_ ? source_view_.data() : compressed_view_.data();
}

PictureWindow* MainWindow::otherView(const PictureWindow& view) const {
  return &view == source_view_.data() ? compressed_view_.data() : source_view_.data();
}

void MainWindow::showZoomChoice(const ZoomChoice& choice) {
  for (const ZoomItem& item : zoom_items_) {
    if (item.choice == choice) item.action->setChecked(true);
  }
  // A zoom between the steps (none reaches one now) leaves no item checked.
  if (std::none_of(zoom_items_.begin(), zoom_items_.end(),
                   [&](const ZoomItem& item) { return item.choice == choice; })) {
    zoom_actions_->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    if (QAction* checked = zoom_actions_->checkedAction()) checked->setChecked(false);
    // Back to Exclusive, so that the user cannot uncheck the current item by choosing it again.
    zoom_actions_->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
  }
  // Only the chosen 200 % factor counts as zoomed_; a fit that happens to come out at 2 does not.
  zoomed_ = choice.mode == ZoomMode::Factor && choice.factor == 2;
  zoom_action_->setChecked(zoomed_);
}

SplitCompareWindow* MainWindow::shownSplit() const {
  SplitCompareWindow* split = view_content_ ? view_content_->splitWindow() : nullptr;
  return split && split->isVisible() ? split : nullptr;
}

std::optional<double> MainWindow::splitZoom() const {
  if (SplitCompareWindow* split = shownSplit()) return split->zoom();
  return std::nullopt;
}

void MainWindow::zoomViews(const ZoomChoice& choice, PictureWindow* at,
                           std::optional<QPoint> anchor, bool both) {
  default_zoom_ = choice;
  showZoomChoice(choice);
  // The split window shows the zoom in place of the two views, which take it
  // too for when it closes.
  if (SplitCompareWindow* split = shownSplit()) {
    // An anchor that comes with a view is a position in that view, so the split window keeps its
    // own middle instead. The anchor is then cleared, so that no view takes a split window
    // position for its own.
    split->setZoom(choice, at ? std::nullopt : anchor);
    anchor = std::nullopt;
  }
  PictureWindow* first = at ? at : activeView();
  if (!first) {
    showZoom();
    return;
  }
  // While linking_ is set, viewMoved and followView leave the other view's scroll position alone,
  // so a half-finished zoom does not shift it. It has to be cleared before the followView call
  // below, which would otherwise return at once.
  linking_ = true;
  first->setZoom(choice, anchor);
  if (both || viewsLinked()) {
    if (PictureWindow* other = otherView(*first)) other->setZoom(choice);
  }
  linking_ = false;
  followView(*first);
  showZoom();
}

void MainWindow::chooseZoom(const ZoomChoice& choice) {
  guard([&] { zoomViews(choice, nullptr, std::nullopt, false); });
}

void MainWindow::stepZoom(int direction) {
  guard([&] {
    PictureWindow* view = activeView();
    const std::optional<double> split = splitZoom();
    // The step starts from the zoom on the screen: the split window's if shown, else the active
    // view's, else the default factor.
    const double now = split ? *split : view ? view->zoom() : default_zoom_.factor;
    const double next = NextZoomStep(now, direction);
    if (next != now) zoomViews(FactorChoice(next), view, std::nullopt, false);
  });
}

void MainWindow::viewWheelZoom(PictureWindow& view, int direction, QPoint viewport_position) {
  guard([&] {
    const double next = NextZoomStep(view.zoom(), direction);
    if (next != view.zoom()) zoomViews(FactorChoice(next), &view, viewport_position, false);
  });
}

void MainWindow::viewMoved(PictureWindow& view) {
  if (!linking_) followView(view);
  showZoom();
}

// The other view shows the same picture position at its top left corner.
void MainWindow::followView(PictureWindow& view) {
  if (!viewsLinked() || linking_) return;
  PictureWindow* other = otherView(view);
  if (!other) return;
  // Should scrollTo report back through viewMoved, the flag keeps the other view from scrolling
  // this one in turn.
  linking_ = true;
  other->scrollTo(view.scrolledTo());
  linking_ = false;
}

// A pending layout waits until the compressed view is prepared and the source view exists, then
// tiles once. The flag is cleared first, so a call that comes back here during tiling does not
// tile again.
void MainWindow::viewPrepared(PictureWindow& view) {
  showZoom();
  if (!layout_pending_ || view.kind() != ViewKind::Compressed || !source_view_) return;
  layout_pending_ = false;
  tileViews();
}

void MainWindow::tileViews() {
  std::vector<PictureWindow*> views;
  for (PictureWindow* view : {source_view_.data(), compressed_view_.data()}) {
    if (view) views.push_back(view);
  }
  if (views.empty()) return;
  placing_ = true;
  for (PictureWindow* view : views) {
    // Frames go back to normal before anything is measured, since extra below is the frame's size
    // less the view's and differs for a minimized frame.
    if (view->frame()->isMinimized() || view->frame()->isMaximized()) view->frame()->showNormal();
  }
  const QSize area = mdi_area_->viewport()->size();
  // A 408 x 330 frame around a 400 x 300 view gives 8 x 30, so a 600 x 500 tile leaves the view
  // 592 x 470. It is measured on the first view and used for both.
  const QSize extra = views.front()->frame()->size() - views.front()->size();
  const TiledViews tiles = TileViews(area, views.front()->pictureSize(), extra);
  // A single view, whichever it is, gets the whole area. With two, views holds the source first,
  // matching the order of TiledViews.
  const QRect places[] = {views.size() == 1 ? QRect(QPoint(0, 0), area) : tiles.first,
                          tiles.second};
  for (std::size_t i = 0; i < views.size(); ++i) {
    views[i]->frame()->move(places[i].topLeft());
    // The room has to be set before applyZoom, so that a fitted zoom is worked out for the new
    // tile and not the old one.
    views[i]->setRoom(places[i].size() - extra);
    views[i]->applyZoom();
  }
  placing_ = false;
  // Tile puts the views back in the program's hands.
  views_placed_by_user_ = false;
  if (view_content_) view_content_->placeSplit();
  if (PictureWindow* view = activeView()) followView(*view);
  showZoom();
}

}  // namespace zentrik
