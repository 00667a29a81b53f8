#include "app/view_modes.h"

#include <QAction>
#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "app/difference_view.h"
#include "app/hints.h"
#include "app/main_window.h"
#include "app/region_tint.h"
#include "app/split_compare.h"
#include "app/status_line.h"
#include "engine/save_output.h"

namespace zentrik {
namespace {

// The View menu of the menu bar, made between Options and Help when there is none.
QMenu* ViewMenu(MainWindow& window) {
  QMenuBar* bar = window.menuBar();
  for (QAction* item : bar->actions()) {
    if (item->menu() &&
        (item->text().remove('&') == "View" || item->text() == MainWindow::tr("&View")))
      return item->menu();
  }
  auto* menu = new QMenu(MainWindow::tr("&View"), bar);
  menu->setObjectName("View1");
  auto* help = window.findChild<QMenu*>("Help1");
  bar->insertMenu(help ? help->menuAction() : nullptr, menu);
  return menu;
}

constexpr int kProgressiveDelayMs = 200;

PictureWindow* ViewOf(QObject* object) {
  auto* frame = qobject_cast<QMdiSubWindow*>(object);
  return frame ? qobject_cast<PictureWindow*>(frame->widget()) : nullptr;
}

}  // namespace

QString OutputSizeText(std::int64_t output_bytes, std::optional<std::int64_t> file_bytes,
                       bool progressive) {
  QString text = ViewContent::tr("%1 bytes").arg(GroupedNumber(output_bytes));
  if (progressive) text += ViewContent::tr(" progressive");
  if (file_bytes && *file_bytes > 0) {
    const auto change = static_cast<long long>(
        std::llround(100.0 * static_cast<double>(output_bytes - *file_bytes) /
                     static_cast<double>(*file_bytes)));
    text += ViewContent::tr(" (%1 % vs file)")
                .arg((change > 0 ? "+" : "") + StatusLocale().toString(change));
  }
  return text;
}

std::optional<std::int64_t> CaptionBytes(const QString& caption) {
  // Anchored at the end, so digits in a file name are not taken: "img 12.bmp 822 Bytes" gives 822.
  static const QRegularExpression bytes(" (\\d+) Bytes$");
  const QRegularExpressionMatch match = bytes.match(caption);
  if (!match.hasMatch()) return std::nullopt;
  bool ok = false;
  const qlonglong value = match.captured(1).toLongLong(&ok);
  // Digits too many for 64 bits match the pattern but fail to convert, and count as no size.
  if (!ok) return std::nullopt;
  return value;
}

ViewContent::ViewContent(MainWindow& window) : QObject(&window), window_(window) {
  createActions();
  size_label_ = new QLabel(window.statusBar());
  size_label_->setObjectName("CompressedSizeL");
  SetHint(size_label_, tr("Size of the compressed file, and its change against the opened file"));
  window.statusBar()->addPermanentWidget(size_label_);
  difference_legend_ = new DifferenceLegend(window.statusBar());
  difference_legend_->hide();
  window.statusBar()->addPermanentWidget(difference_legend_);
  progressive_timer_ = new QTimer(this);
  progressive_timer_->setSingleShot(true);
  // The transcode takes about a third of a second at 24 megapixels: it waits
  // until the quality has stopped changing, and never delays the caption.
  progressive_timer_->setInterval(kProgressiveDelayMs);
  connect(progressive_timer_, &QTimer::timeout, this, [this] { measureProgressive(); });
  if (auto* progressive = window.findChild<QCheckBox*>("ProgressiveBox")) {
    connect(progressive, &QCheckBox::toggled, this, [this] { updateSizeLabel(); });
  }
  createRecentMenu();
  createHint();
  window.mdiArea()->viewport()->installEventFilter(this);
}

ViewContent::~ViewContent() = default;

void ViewContent::createActions() {
  split_action_ = new QAction(tr("&Split Compare"), this);
  split_action_->setObjectName("SplitCompare1");
  split_action_->setCheckable(true);
  SetHint(split_action_,
          tr("Split Compare|Show the source left and the compressed picture right of a divider"));
  difference_action_ = new QAction(tr("Show &Difference"), this);
  difference_action_->setObjectName("ShowDifference1");
  difference_action_->setCheckable(true);
  SetHint(difference_action_,
          tr("Show Difference|Show where the compressed picture differs from the source"));
  regions_action_ = new QAction(tr("Show &Regions"), this);
  regions_action_->setObjectName("ShowRegions1");
  regions_action_->setCheckable(true);
  SetHint(regions_action_,
          tr("Show Regions|Tint the areas marked for extra compression on the source view"));
  // The compressed view stays untinted unless asked, so that its compression
  // can be judged.
  compressed_tint_action_ = new QAction(tr("Regions on &Compressed View"), this);
  compressed_tint_action_->setObjectName("RegionsOnCompressed1");
  compressed_tint_action_->setCheckable(true);
  SetHint(compressed_tint_action_,
          tr("Regions on Compressed View|Show Regions tints the compressed view too"));

  QMenu* menu = ViewMenu(window_);
  if (!menu->isEmpty()) menu->addSeparator();
  menu->addActions({split_action_, difference_action_, regions_action_, compressed_tint_action_});

  connect(split_action_, &QAction::toggled, this, [this] { applyLayout(); });
  connect(difference_action_, &QAction::toggled, this, [this] { updateDifference(); });
  connect(regions_action_, &QAction::triggered, this, [this] { regions_chosen_ = true; });
  connect(regions_action_, &QAction::toggled, this, [this] { refreshTint(); });
  connect(compressed_tint_action_, &QAction::triggered, this, [this] { regions_chosen_ = true; });
  connect(compressed_tint_action_, &QAction::toggled, this, [this] { refreshTint(); });
}

SplitCompareWindow* ViewContent::splitWindow() const {
  return split_frame_ ? qobject_cast<SplitCompareWindow*>(split_frame_->widget()) : nullptr;
}

bool ViewContent::tinted(ViewKind kind) const {
  if (!regions_action_->isChecked()) return false;
  return kind == ViewKind::Source || compressed_tint_action_->isChecked();
}

SplitCompareView* ViewContent::splitView() const {
  SplitCompareWindow* area = splitWindow();
  return area ? area->view() : nullptr;
}

bool ViewContent::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window_.mdiArea()->viewport()) {
    switch (event->type()) {
      case QEvent::ChildAdded:
        // The split's own frame passes here too, but ViewOf gives null for it, so it is not
        // attached.
        if (PictureWindow* view = ViewOf(static_cast<QChildEvent*>(event)->child()))
          attachView(*view);
        updateHint();
        break;
      case QEvent::ChildRemoved:
        // The removed child may be partly destroyed, so it is not examined; the view's destroyed
        // signal brings the layout up to date.
        updateHint();
        break;
      case QEvent::Resize:
        updateHint();
        break;
      default:
        break;
    }
  }
  // The event is only observed and goes on to the viewport as usual.
  return QObject::eventFilter(watched, event);
}

void ViewContent::attachView(PictureWindow& view) {
  QPointer<ViewContent> self(this);
  view.setOverlay([self](QPainter& painter, const PictureWindow& shown) {
    if (!self || !self->tinted(shown.kind())) return;
    PaintRegionTint(painter, self->window_.picture().Levels, shown.zoomFactor());
  });
  connect(&view, &PictureWindow::pictureChanged, this, [this, &view] {
    updateDifference();
    // A pass may have changed the levels: the other view's tint follows.
    if (view.kind() == ViewKind::Compressed && tinted(ViewKind::Source)) {
      if (PictureWindow* source = window_.findView(ViewKind::Source)) source->refreshOverlay();
    }
    if (SplitCompareWindow* area = splitWindow()) area->updatePictures();
  });
  connect(&view, &PictureWindow::captionSet, this, [this, &view] {
    // A new output: its progressive size is measured again.
    if (view.kind() == ViewKind::Compressed) progressive_bytes_.reset();
    updateSizeLabel();
    updateSplitCaption();
  });
  connect(&view, &PictureWindow::strokeCommitted, this, [this] { refreshTint(); });
  connect(&view, &QObject::destroyed, this, [this] { viewGone(); });
  viewGone();  // the same follow-up: the layout once the view is in place
}

// Run once the event that added or removed a view is over, when the area holds
// what the picture commands left in it.
void ViewContent::viewGone() {
  // Several changes in one event share a single run: adding a source and a compressed view calls
  // this twice but lays out once.
  if (layout_queued_) return;
  layout_queued_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        // Cleared before the work, so a view that comes or goes during applyLayout can queue
        // another run.
        layout_queued_ = false;
        applyLayout();
        updateSizeLabel();
        updateHint();
      },
      Qt::QueuedConnection);
}

void ViewContent::applyLayout() {
  PictureWindow* source = window_.findView(ViewKind::Source);
  PictureWindow* compressed = window_.findView(ViewKind::Compressed);
  if (!split_action_->isChecked() || !source || !compressed || !source->frame() ||
      !compressed->frame()) {
    closeSplit();
    return;
  }
  SplitCompareView* split = splitView();
  if (split && split->property("source").value<QObject*>() != source) {
    closeSplit();
    split = nullptr;
  }
  if (!split) {
    const Qt::WindowFlags flags =
        Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinMaxButtonsHint;
    auto* frame = new QMdiSubWindow(nullptr, flags);
    frame->setOption(QMdiSubWindow::RubberBandResize, false);
    frame->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<ViewContent> self(this);
    auto* area = new SplitCompareWindow(
        *source, *compressed, window_.currentZoomChoice(),
        [self](QPainter& painter, double zoom) {
          if (!self || !self->tinted(ViewKind::Source)) return;
          // The compressed half right of the divider only when asked for.
          if (!self->tinted(ViewKind::Compressed)) {
            if (SplitCompareView* shown = self->splitView()) {
              const int split = static_cast<int>(zoom * std::max(0, shown->divider()));
              painter.setClipRect(QRect(0, 0, split, shown->height()));
            }
          }
          PaintRegionTint(painter, self->window_.picture().Levels, zoom);
        },
        frame);
    split = area->view();
    split->setProperty("source", QVariant::fromValue<QObject*>(source));
    frame->setWidget(area);
    connect(frame, &QWidget::windowTitleChanged, this, [this, frame](const QString& title) {
      frame->setToolTip(title);
      if (window_.mdiArea()->activeSubWindow() == frame) window_.showCaptionText(title);
    });
    connect(area, &SplitCompareWindow::zoomChanged, this, [this] {
      updateSplitCaption();
      window_.showZoom();
    });
    split_frame_ = frame;
    window_.mdiArea()->addSubWindow(frame, flags);
    frame->setWindowFlags(flags);
    placeSplit();
  }
  source->frame()->hide();
  compressed->frame()->hide();
  split_frame_->show();
  splitWindow()->updatePictures();
  updateSplitCaption();
  window_.mdiArea()->setActiveSubWindow(split_frame_);
  window_.showZoom();
  updateHint();
  updateDifferenceLegend();
}

// In the place of the two views, inside the visible part of the area.
void ViewContent::placeSplit() {
  PictureWindow* source = window_.findView(ViewKind::Source);
  PictureWindow* compressed = window_.findView(ViewKind::Compressed);
  if (!split_frame_ || !source || !compressed || !source->frame() || !compressed->frame()) return;
  const QRect area(QPoint(0, 0), window_.mdiArea()->viewport()->size());
  const QRect place = (source->frame()->geometry() | compressed->frame()->geometry()) & area;
  split_frame_->setGeometry(place.isEmpty() ? area : place);
}

void ViewContent::closeSplit() {
  if (split_frame_) {
    delete split_frame_.data();
    for (ViewKind kind : {ViewKind::Source, ViewKind::Compressed}) {
      PictureWindow* view = window_.findView(kind);
      if (view && view->frame()) view->frame()->show();
    }
  }
  updateHint();
  updateDifferenceLegend();
}

void ViewContent::updateSplitCaption() {
  if (!split_frame_) return;
  PictureWindow* source = window_.findView(ViewKind::Source);
  PictureWindow* compressed = window_.findView(ViewKind::Compressed);
  if (!source || !compressed) return;
  // The title says which side is which; the captions of the two views, with
  // their sizes, are its tooltip and the status bar's.
  const SplitCompareWindow* area = splitWindow();
  split_frame_->setWindowTitle(
      tr("Split: source | compressed, %1").arg(ZoomText(area ? area->zoom() : 1.0)));
  const QString both = QString::fromStdString(source->Caption()) + "  |  " +
                       QString::fromStdString(compressed->Caption());
  split_frame_->setToolTip(both);
  if (window_.mdiArea()->activeSubWindow() == split_frame_) window_.showCaptionText(both);
}

void ViewContent::updateDifference() {
  PictureWindow* compressed = window_.findView(ViewKind::Compressed);
  if (!compressed) return;
  PictureWindow* source = window_.findView(ViewKind::Source);
  if (!difference_action_->isChecked() || !source) {
    if (compressed->hasReplacement()) compressed->setReplacement(QImage());
  } else {
    compressed->setReplacement(DifferenceHeatMap(*source, *compressed));
  }
  updateDifferenceLegend();
}

// The legend is shown while the compressed window shows the difference, not
// while the split window stands in its place.
void ViewContent::updateDifferenceLegend() {
  PictureWindow* compressed = window_.findView(ViewKind::Compressed);
  difference_legend_->setVisible(compressed && compressed->hasReplacement() && !split_frame_);
}

void ViewContent::refreshTint() {
  for (ViewKind kind : {ViewKind::Source, ViewKind::Compressed}) {
    if (PictureWindow* view = window_.findView(kind)) view->refreshOverlay();
  }
  // The split paints the tint through its own overlay, so refreshing the two views does not reach
  // it.
  if (SplitCompareView* split = splitView()) split->update();
}

void ViewContent::updateSizeLabel() {
  PictureWindow* compressed = window_.findView(ViewKind::Compressed);
  const std::optional<std::int64_t> output =
      compressed ? CaptionBytes(QString::fromStdString(compressed->Caption())) : std::nullopt;
  if (!output) {
    size_label_->clear();
    return;
  }
  // A picture from a file keeps the caption its import gave it; a pasted one
  // replaced it.
  PictureWindow* source = window_.findView(ViewKind::Source);
  std::optional<std::int64_t> file;
  if (source && !file_caption_.isEmpty() &&
      QString::fromStdString(source->Caption()) == file_caption_)
    file = file_bytes_;
  const bool progressive = window_.progressiveChecked();
  if (progressive && !progressive_bytes_) progressive_timer_->start();
  if (progressive && progressive_bytes_) {
    size_label_->setText(OutputSizeText(*progressive_bytes_, file, true));
  } else {
    size_label_->setText(OutputSizeText(*output, file));
  }
}

void ViewContent::measureProgressive() {
  PictureWindow* compressed = window_.findView(ViewKind::Compressed);
  PictureState& picture = window_.picture();
  if (!window_.progressiveChecked() || !compressed || compressed->bitmapUpdating() ||
      !picture.PictureLoaded || !picture.WorkStream || picture.WorkStream->Size() == 0)
    return;
  try {
    progressive_bytes_ = ProgressiveOutputSize(picture);
  } catch (const std::exception&) {
    // Save reports what fails; the label keeps the baseline size.
    return;
  }
  updateSizeLabel();
}

}  // namespace zentrik
