// The quality targets of the tool panel and the metrics readout of the status bar.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSlider>
#include <QStatusBar>
#include <QTimer>
#include <atomic>
#include <memory>

#include "app/comparison_run.h"
#include "app/hints.h"
#include "app/main_window.h"
#include "app/status_line.h"
#include "engine/metrics.h"
#include "engine/perceptual_metrics.h"
#include "engine/quality_search.h"
#include "engine/worker_pool.h"

namespace zentrik {
namespace {

QLineEdit* TargetEdit(QWidget* parent, const QRect& geometry, const QString& placeholder,
                      const QString& accessible_name, const QString& hint) {
  auto* edit = new QLineEdit(parent);
  edit->setGeometry(geometry);
  edit->setPlaceholderText(placeholder);
  edit->setClearButtonEnabled(false);
  SetHint(edit, hint);
  edit->setAccessibleName(accessible_name);
  return edit;
}

// The named looks of the Target look box, as SSIMULACRA2 scores.
struct LookPreset {
  const char* name;
  int score;
};
constexpr LookPreset kLookPresets[] = {
    {QT_TRANSLATE_NOOP("zentrik::MainWindow", "Visually lossless"), 90},
    {QT_TRANSLATE_NOOP("zentrik::MainWindow", "High"), 80},
    {QT_TRANSLATE_NOOP("zentrik::MainWindow", "Medium"), 70}};

QString PresetName(const LookPreset& preset) {
  return QCoreApplication::translate("zentrik::MainWindow", preset.name);
}

QString PresetText(const LookPreset& preset) {
  return QString("%1 (%2)").arg(PresetName(preset)).arg(preset.score);
}

// A preset as listed, its name alone (in English or the window's language), or
// a score above 0 and at most 100.
std::optional<double> ParseLook(const QString& typed) {
  const QString text = typed.trimmed();
  if (text.isEmpty()) return std::nullopt;
  for (const LookPreset& preset : kLookPresets) {
    if (text.compare(preset.name, Qt::CaseInsensitive) == 0 ||
        text.compare(PresetName(preset), Qt::CaseInsensitive) == 0 ||
        text.compare(PresetText(preset), Qt::CaseInsensitive) == 0 ||
        text.compare(QString("%1 (%2)").arg(preset.name).arg(preset.score), Qt::CaseInsensitive) ==
            0)
      return preset.score;
  }
  bool ok = false;
  const double value = text.toDouble(&ok);
  if (!ok || !(value > 0 && value <= 100)) return std::nullopt;
  return value;
}

QString MetricsText(const QualityMetrics& m) {
  return QCoreApplication::translate("zentrik::MainWindow", "PSNR %1 dB, SSIM %2")
      .arg(LocaleFigure(m.psnr_rgb, 2), LocaleFigure(m.ssim, 4));
}

QString PerceptualText(const PerceptualScores& m) {
  QString text;
  if (m.ssimulacra2) text = QString("SSIMULACRA2 %1, ").arg(LocaleFigure(*m.ssimulacra2, 2));
  return text + QCoreApplication::translate("zentrik::MainWindow", "Butteraugli %1 (3-norm %2)")
                    .arg(LocaleFigure(m.butteraugli, 2), LocaleFigure(m.butteraugli_3norm, 2));
}

// The status bar's text and the tooltip's per-level lines; perceptual may be
// empty (not measured yet).
struct MetricsLines {
  QString text, detail;
};
MetricsLines DescribeMetrics(const PictureMetrics& m, const PerceptualMetrics* perceptual) {
  MetricsLines lines;
  lines.text = MetricsText(m.whole);
  if (perceptual) lines.text += ", " + PerceptualText(perceptual->whole);
  static const char* const kNames[] = {QT_TRANSLATE_NOOP("zentrik::MainWindow", "unmarked"),
                                       QT_TRANSLATE_NOOP("zentrik::MainWindow", "level 1"),
                                       QT_TRANSLATE_NOOP("zentrik::MainWindow", "level 2"),
                                       QT_TRANSLATE_NOOP("zentrik::MainWindow", "level 3")};
  for (int level = 0; m.has_regions && level < 4; ++level) {
    if (!m.levels[level]) continue;
    lines.detail +=
        QString("%1: %2").arg(QCoreApplication::translate("zentrik::MainWindow", kNames[level]),
                              MetricsText(*m.levels[level]));
    if (perceptual && perceptual->levels[level])
      lines.detail += ", " + PerceptualText(*perceptual->levels[level]);
    lines.detail += "\n";
  }
  if (m.has_regions && m.levels[0]) {
    QString unmarked = QCoreApplication::translate("zentrik::MainWindow", "unmarked SSIM %1")
                           .arg(LocaleFigure(m.levels[0]->ssim, 4));
    if (perceptual && perceptual->levels[0]) {
      const PerceptualScores& p = *perceptual->levels[0];
      if (p.ssimulacra2)
        unmarked += QString(", SSIMULACRA2 %1").arg(LocaleFigure(*p.ssimulacra2, 2));
      unmarked += QString(", Butteraugli %1").arg(LocaleFigure(p.butteraugli, 2));
    }
    lines.text += " (" + unmarked + ")";
  }
  lines.detail = lines.detail.trimmed();
  return lines;
}

}  // namespace

void MainWindow::createTargetControls() {
  // Beside the option boxes: a size in KB (1024 bytes) or a look; empty is off.
  target_size_edit_ =
      TargetEdit(tool_panel_, QRect(640, 3, 86, 18), tr("Target KB"), tr("Target size in KB"),
                 tr("Target Size|The highest quality whose saved file is at most "
                    "this many KB (1024 bytes). Empty = off"));
  target_look_box_ = new QComboBox(tool_panel_);
  target_look_box_->setGeometry(640, 22, 118, 18);
  target_look_box_->setEditable(true);
  target_look_box_->setInsertPolicy(QComboBox::NoInsert);
  for (const LookPreset& preset : kLookPresets)
    target_look_box_->addItem(PresetText(preset), preset.score);
  target_look_box_->setCurrentIndex(-1);
  target_look_box_->lineEdit()->setPlaceholderText(tr("Target look"));
  target_look_box_->lineEdit()->setClearButtonEnabled(false);
  SetHint(target_look_box_,
          tr("Target Look|The smallest file whose SSIMULACRA2 score (of the unmarked area when "
             "regions are marked) reaches this: a preset or a score up to 100. Empty = off"));
  target_look_box_->setAccessibleName(tr("Target look"));
  target_look_box_->lineEdit()->setAccessibleName(tr("Target look"));
  QLineEdit* look_edit = target_look_box_->lineEdit();
  target_timer_ = new QTimer(this);
  target_timer_->setSingleShot(true);
  target_timer_->setInterval(300);
  connect(target_timer_, &QTimer::timeout, this, [this] { guard([this] { targetChanged(); }); });
  for (QLineEdit* edit : {target_size_edit_, look_edit}) {
    connect(edit, &QLineEdit::textEdited, this, [this, edit, look_edit] {
      // One target at a time: typing in one clears the other.
      QLineEdit* other = edit == target_size_edit_ ? look_edit : target_size_edit_;
      if (!edit->text().isEmpty() && !other->text().isEmpty()) other->clear();
      target_timer_->start();
    });
    connect(edit, &QLineEdit::returnPressed, this, [this] {
      target_timer_->stop();
      guard([this] { targetChanged(); });
    });
  }
  // A preset picked from the list is a target at once.
  connect(target_look_box_, qOverload<int>(&QComboBox::activated), this, [this](int) {
    target_timer_->stop();
    if (!target_size_edit_->text().isEmpty()) target_size_edit_->clear();
    guard([this] { targetChanged(); });
  });
  metrics_label_ = new QLabel(statusBar());
  statusBar()->addPermanentWidget(metrics_label_);
}

std::optional<std::int64_t> MainWindow::targetSizeBytes() const {
  if (!target_size_edit_) return std::nullopt;
  bool ok = false;
  const double kb = target_size_edit_->text().trimmed().toDouble(&ok);
  if (!ok || kb <= 0 || kb > 1e9) return std::nullopt;
  return static_cast<std::int64_t>(kb * 1024);
}

std::optional<double> MainWindow::targetLookValue() const {
  if (!target_look_box_) return std::nullopt;
  return ParseLook(target_look_box_->currentText());
}

QString MainWindow::targetKey() const {
  if (const auto bytes = targetSizeBytes())
    return QString("size %1 %2").arg(*bytes).arg(progressiveChecked());
  if (const auto look = targetLookValue()) return QString("look %1").arg(*look);
  return QString();
}

void MainWindow::targetChanged() {
  if (!picture_.PictureLoaded) return;
  if (!targetSet()) target_note_.clear();
  // The same target again (Enter on a finished search): the answer stands.
  const QString key = targetKey();
  if (!key.isEmpty() && key == searched_target_) return;
  runRecompress();
}

// A search away from the GUI thread: the window raises stop when a newer pass
// supersedes it, and the search then posts nothing.
struct TargetSearchRun {
  std::atomic<bool> stop{false};
};

namespace {

struct SearchTarget {
  std::optional<std::int64_t> bytes;
  std::optional<double> look;
  bool progressive = false;
};

QualitySearchResult Search(PictureState& state, const SearchTarget& target,
                           const RecompressCall& recompress, const SearchControl& control = {}) {
  if (target.bytes)
    return SearchTargetSize(state, *target.bytes, target.progressive, recompress, control);
  return SearchTargetLook(state, {LookMetric::Ssimulacra2, *target.look}, target.progressive,
                          recompress, control);
}

QString UnmetNote(const SearchTarget& target) {
  return target.bytes
             ? QCoreApplication::translate("zentrik::MainWindow",
                                           "Even quality 1 is larger than the target size")
             : QCoreApplication::translate("zentrik::MainWindow",
                                           "Even quality 100 does not reach the target look");
}

}  // namespace

void MainWindow::runTargetSearch() {
  searched_target_ = targetKey();
  if (batch_.AutomaticRunInProgress) {
    // The run saves each file as soon as its pass is done: it waits for the answer.
    runTargetSearchHere();
    return;
  }
  SearchTarget target{targetSizeBytes(), targetLookValue(), progressiveChecked()};
  std::shared_ptr<SearchPicture> copy = CopyForSearch(picture_);
  // Only a look is judged on the preview.
  copy->state.SkipPreview = !target.look;
  const PassSettings settings{picture_.Quality, picture_.ColorMode};
  auto run = std::make_shared<TargetSearchRun>();
  search_run_ = run;
  const int generation = ++search_generation_;
  statusBar()->showMessage(tr("Searching…"));
  QPointer<MainWindow> window(this);
  auto post = [window](std::function<void(MainWindow&)> call) {
    QMetaObject::invokeMethod(
        qApp,
        [window, call] {
          if (window) call(*window);
        },
        Qt::QueuedConnection);
  };
  pipeline_.RunInBackground([copy, run, target, settings, generation, post] {
    if (run->stop) return;
    int quality = settings.quality;
    double fraction = 0;
    bool met = false;
    QString error;
    try {
      WorkerPool pool(PassThreadsFromEnvironment());
      const PassPoolScope scope(pool);
      BuildMaster(copy->state, settings);
      SearchControl control;
      control.stop = &run->stop;
      control.range = [&](int low, int high) {
        post([generation, low, high](MainWindow& w) {
          w.searchRangeNarrowed(generation, low, high);
        });
      };
      const QualitySearchResult result = Search(copy->state, target, &Recompress, control);
      quality = result.outcome.quality;
      fraction = result.outcome.fraction;
      met = result.outcome.met;
    } catch (const SearchStopped&) {
      return;
    } catch (const std::exception& e) {
      error = QString::fromStdString(e.what());
    }
    if (run->stop) return;
    post([generation, quality, fraction, met, error](MainWindow& w) {
      w.searchFinished(generation, quality, fraction, met, error);
    });
  });
}

// The search on the picture itself, each step a pass of the window.
void MainWindow::runTargetSearchHere() {
  const SearchTarget target{targetSizeBytes(), targetLookValue(), progressiveChecked()};
  const QualitySearchResult result = Search(picture_, target, pipeline_.Recompress);
  target_note_ = result.outcome.met ? QString() : UnmetNote(target);
  // The quality controls follow the chosen quality.
  setQualitySliderPosition(picture_.Quality);
  const QSignalBlocker blocker(quality_edit_);
  quality_edit_->setText(QString::number(picture_.Quality));
}

void MainWindow::cancelTargetSearch() {
  ++search_generation_;
  if (!search_run_) return;
  search_run_->stop = true;
  search_run_.reset();
  statusBar()->clearMessage();
}

void MainWindow::finishTargetSearch() {
  if (!search_run_ || !picture_.PictureLoaded) return;
  runPass([this] { runTargetSearchHere(); });
}

void MainWindow::searchRangeNarrowed(int generation, int low, int high) {
  if (generation != search_generation_ || !search_run_) return;
  statusBar()->showMessage(tr("Searching… quality %1–%2").arg(low).arg(high));
}

void MainWindow::searchFinished(int generation, int quality, double fraction, bool met,
                                const QString& error) {
  if (generation != search_generation_ || !search_run_) return;
  // Not inside a dialog's own loop: the handler that opened it goes on with the
  // picture as it left it.
  if (QApplication::activeModalWidget()) {
    QTimer::singleShot(100, this, [this, generation, quality, fraction, met, error] {
      searchFinished(generation, quality, fraction, met, error);
    });
    return;
  }
  search_run_.reset();
  statusBar()->clearMessage();
  if (!picture_.PictureLoaded) return;
  const SearchTarget target{targetSizeBytes(), targetLookValue(), progressiveChecked()};
  guard([&] {
    if (!error.isEmpty()) {
      // The window's own pass meets the failure the copy met, and says so.
      searched_target_.clear();
      runPass([this] { pipeline_.Recompress(picture_, picture_.Quality); });
      return;
    }
    target_note_ = met ? QString() : UnmetNote(target);
    runPass([this, quality, fraction] {
      picture_.QualityFraction = fraction;
      pipeline_.Recompress(picture_, quality);
    });
    setQualitySliderPosition(picture_.Quality);
    const QSignalBlocker blocker(quality_edit_);
    quality_edit_->setText(QString::number(picture_.Quality));
  });
}

// The newest pass's result wins: an older one arriving late is dropped.
void MainWindow::startMetrics() {
  if (!metrics_label_) return;
  ++metrics_generation_;
  if (!picture_.PictureLoaded) {
    if (metrics_timer_) metrics_timer_->stop();
    metrics_label_->clear();
    metrics_label_->setToolTip(QString());
    return;
  }
  if (!metrics_timer_) {
    metrics_timer_ = new QTimer(this);
    metrics_timer_->setSingleShot(true);
    // Long enough for the new picture to reach the screen and for a dragged
    // slider's next pass to start before the comparison copies the pictures.
    metrics_timer_->setInterval(120);
    connect(metrics_timer_, &QTimer::timeout, this, [this] { runMetrics(); });
  }
  metrics_timer_->start();
}

// The comparison reads the views' bitmaps in place on a thread of its own (only
// the grid is copied) and posts its text back; a pass or anything else that
// changes a view's bitmap stops it first, and a stopped run posts nothing.
void MainWindow::runMetrics() {
  stopMetrics();
  const int generation = metrics_generation_;
  PictureView* source = picture_.views ? picture_.views->FindView(ViewKind::Source) : nullptr;
  PictureView* preview = picture_.views ? picture_.views->FindView(ViewKind::Compressed) : nullptr;
  if (!picture_.PictureLoaded || !source || !preview || preview->ViewBitmap().Empty()) {
    metrics_label_->clear();
    return;
  }
  const Bitmap* a = &source->ViewBitmap();
  const Bitmap* b = &preview->ViewBitmap();
  auto grid = std::make_shared<std::vector<std::uint8_t>>(picture_.Levels.BlockLevelGrid);
  auto run = std::make_shared<ComparisonRun>();
  metrics_run_ = run;
  std::int64_t saved = picture_.WorkStream ? picture_.WorkStream->Size() : 0;
  std::int64_t source_size = 0;
  if (source_is_jpeg_) source_size = source_file_size_;
  QPointer<MainWindow> window(this);
  const QString note = target_note_;
  pipeline_.RunInBackground([window, generation, a, b, grid, run, saved, source_size, note] {
    if (!run->Begin()) return;
    auto post = [&](MetricsLines lines) {
      if (source_size > 0 && saved > source_size)
        lines.text += QCoreApplication::translate("zentrik::MainWindow",
                                                  " - output larger than the JPEG source");
      if (!note.isEmpty()) lines.text += " - " + note;
      QMetaObject::invokeMethod(
          qApp,
          [window, generation, lines] {
            if (window) window->showMetrics(generation, lines.text, lines.detail);
          },
          Qt::QueuedConnection);
    };
    std::optional<PictureMetrics> m;
    std::unique_ptr<Bitmap> source_copy, preview_copy;
    try {
      // The passes' pool belongs to the GUI thread: the comparison has its own.
      WorkerPool pool(std::max(1, PassThreadsFromEnvironment() / 2));
      const PassPoolScope scope(pool);
      m = ComparePictures(*a, *b, *grid, &run->StopFlag());
      // The perceptual metrics take longer than a pass may wait for the views'
      // bitmaps: they work on copies, and the next pass only drops their result.
      source_copy = std::make_unique<Bitmap>(*a);
      preview_copy = std::make_unique<Bitmap>(*b);
    } catch (const ComparisonStopped&) {
      run->Finish();
      return;
    } catch (const std::exception&) {
    }
    run->Finish();
    if (!m) {
      post({});
      return;
    }
    post(DescribeMetrics(*m, nullptr));
    if (!source_copy || !preview_copy) return;
    try {
      WorkerPool pool(PassThreadsFromEnvironment());
      const PassPoolScope scope(pool);
      const PerceptualMetrics perceptual =
          ComparePerceptual(*source_copy, *preview_copy, *grid, &run->StopFlag());
      post(DescribeMetrics(*m, &perceptual));
    } catch (const std::exception&) {
      // Stopped by a newer pass, or the library failed: PSNR and SSIM stay.
    }
  });
}

void MainWindow::stopMetrics() {
  if (!metrics_run_) return;
  metrics_run_->Stop();
  metrics_run_.reset();
}

void MainWindow::showMetrics(int generation, const QString& text, const QString& detail) {
  if (generation != metrics_generation_) return;
  metrics_label_->setText(text);
  metrics_label_->setToolTip(detail);
}

}  // namespace zentrik
