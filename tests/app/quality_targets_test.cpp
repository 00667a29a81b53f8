// The Target KB and Target look fields and the metrics in the status bar: what a
// typed target does to the caption and the quality controls, how regions move the
// chosen quality, what clearing a field leaves, the search away from the GUI
// thread (only its answer is shown, input stops it, an unchanged target is not
// searched again), the metrics of the newest pass only, the note about a JPEG
// source, and the automatic batch under a target.
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QRegularExpression>
#include <QStatusBar>
#include <QToolButton>
#include <functional>

#include "app_fixture.h"
#include "engine/metrics.h"
#include "engine/perceptual_metrics.h"
#include "engine/quality_search.h"
#include "regions/level_grids.h"

using namespace zentrik;
using namespace zentrik::test;

namespace {

// The byte count of the compressed view's caption ("37% 5120 Bytes").
std::int64_t CaptionBytes(AppFixture& app) {
  const QString caption = QString::fromStdString(app.compressed()->Caption());
  const QRegularExpressionMatch m = QRegularExpression("(\\d+) Bytes$").match(caption);
  if (!m.hasMatch()) qFatal("No byte count in the caption %s", qPrintable(caption));
  return m.captured(1).toLongLong();
}

// Types text into a field (replacing what it holds) and confirms it with Return;
// an empty text clears the field.
void TypeInto(QLineEdit* edit, const QString& text) {
  edit->setFocus();
  edit->selectAll();
  if (text.isEmpty()) {
    QTest::keyClick(edit, Qt::Key_Backspace);
  } else {
    QTest::keyClicks(edit, text);
  }
  QTest::keyClick(edit, Qt::Key_Return);
}

void TypeQuality(AppFixture& app, int quality) {
  TypeInto(Child<QLineEdit>(*app.form, "Qual"), QString::number(quality));
}

QLineEdit* SizeEdit(AppFixture& app) { return Child<QLineEdit>(*app.form, "TargetSizeEdit"); }
QComboBox* LookBox(AppFixture& app) { return Child<QComboBox>(*app.form, "TargetLookBox"); }
QLineEdit* LookEdit(AppFixture& app) { return LookBox(app)->lineEdit(); }

// Waits for the target search to hand its answer to the window.
bool SearchDone(MainWindow& form) {
  return QTest::qWaitFor([&] { return !form.targetSearchRunning(); }, 30000);
}

// Types a target and waits for the window to show the search's answer.
void TypeTarget(AppFixture& app, QLineEdit* edit, const QString& text) {
  TypeInto(edit, text);
  if (!SearchDone(*app.form)) qFatal("The search did not finish");
}
QLabel* MetricsLabel(AppFixture& app) { return Child<QLabel>(*app.form, "MetricsL"); }

// The quality the window chose, checked against what its controls show.
int ShownQuality(AppFixture& app) {
  const int quality = app.picture().Quality;
  if (Child<QSlider>(*app.form, "QualBar")->value() != quality ||
      Child<QLineEdit>(*app.form, "Qual")->text() != QString::number(quality)) {
    qWarning("The controls show %d / %s, the pass ran at %d",
             Child<QSlider>(*app.form, "QualBar")->value(),
             qPrintable(Child<QLineEdit>(*app.form, "Qual")->text()), quality);
    return -1;
  }
  return quality;
}

// The size of the file a save would write at a quality, from a pass of its own.
std::int64_t SizeAt(AppFixture& app, int quality) {
  zentrik::Recompress(app.picture(), quality);
  return SavedOutputSize(app.picture(), false);
}

// What the status bar should say of the pass on show now.
QString ExpectedMetricsStart(AppFixture& app) {
  const PictureMetrics m = MeasurePass(app.picture());
  return QString("PSNR %1 dB, SSIM %2")
      .arg(m.whole.psnr_rgb, 0, 'f', 2)
      .arg(m.whole.ssim, 0, 'f', 4);
}

// A photo-like picture: the gradient with a fine pattern, so that the size
// falls steadily with the quality.
QImage Textured(int width, int height, int seed) {
  QImage image = TestPicture(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const QRgb c = image.pixel(x, y);
      const int n = ((x * 31 + y * 17 + seed * 11) * 2654435761u >> 26) & 31;
      image.setPixel(
          x, y, qRgb(qMin(255, qRed(c) + n), qMin(255, qGreen(c) + n), qMin(255, qBlue(c) + n)));
    }
  }
  return image;
}

QString OpenTextured(AppFixture& app, int width, int height, const QString& name = "photo.jpg",
                     int jpeg_quality = 95) {
  const QString path = app.dir.filePath(name);
  Textured(width, height, 0).save(path, "JPG", jpeg_quality);
  app.dialogs.open_answers.push_back(OpenAnswer{{path}, 2});
  Child<QAction>(*app.form, "FileOpenItem")->trigger();
  app.passes = 0;
  return path;
}

// The dialogs of an automatic batch: the first save goes to the name given, the
// question is answered Yes.
class BatchDialogs : public ScriptedOpenDialog {
 public:
  std::optional<QString> Save(QWidget*, const SaveRequest&) override { return first_save; }
  BatchAnswer AskBatch(QWidget*, const QString&, const QString&) override {
    return BatchAnswer::Yes;
  }
  void Message(QWidget*, const QString& caption, const QString& text, MessageIcon) override {
    messages << caption + "|" + text;
  }
  QString first_save;
  QStringList messages;
};

}  // namespace

class QualityTargetsTest : public QObject {
  Q_OBJECT

 private slots:
  // The caption stays within the typed KB, the quality is the highest that does,
  // the controls show it, and every step of the search is a pass of the window.
  void TargetSizeGivesTheHighestQualityWithin() {
    const struct {
      const char* name;
      bool progressive;
    } cases[] = {{"baseline", false}, {"progressive", true}};
    for (const auto& c : cases) {
      AppFixture app;
      OpenTextured(app, 320, 240);
      if (c.progressive) Child<QCheckBox>(*app.form, "ProgressiveBox")->click();
      const std::int64_t plain = SavedOutputSize(app.picture(), c.progressive);
      const int kb = static_cast<int>(plain / 2 / 1024);
      QVERIFY2(kb >= 2, c.name);
      app.passes = 0;
      TypeTarget(app, SizeEdit(app), QString::number(kb));
      const int quality = ShownQuality(app);
      QVERIFY2(quality > 1 && quality < 70, c.name);
      QVERIFY2(SavedOutputSize(app.picture(), c.progressive) <= kb * 1024, c.name);
      if (!c.progressive) QVERIFY2(CaptionBytes(app) <= kb * 1024, c.name);
      // The steps of the search ran on a copy: one pass of the window shows the answer.
      QVERIFY2(app.passes == 1, c.name);
      // The next quality up is over the limit.
      zentrik::Recompress(app.picture(), quality + 1);
      QVERIFY2(SavedOutputSize(app.picture(), c.progressive) > kb * 1024, c.name);
    }
  }

  // Regions at level 3 (Extra Color's Much More) take bytes from the marked
  // blocks, so the rest can have a higher quality in the same size.
  void LevelThreeRegionsRaiseTheChosenQuality() {
    const struct {
      const char* name;
      std::function<void(AppFixture&)> paint;
    } cases[] = {
        {"rectangle at level 3",
         [](AppFixture& app) {
           Child<QAction>(*app.form, "ExpertMode")->trigger();
           Child<QToolButton>(*app.form, "RectangleSBtn")->click();
           Child<QToolButton>(*app.form, "AdvCompressMaxSBtn")->click();
           app.source()->frame()->mdiArea()->setActiveSubWindow(app.source()->frame());
           QWidget* canvas = app.source()->canvas();
           QTest::mousePress(canvas, Qt::LeftButton, {}, QPoint(2, 2));
           QTest::mouseMove(canvas, QPoint(200, 230));
           QTest::mouseRelease(canvas, Qt::LeftButton, {}, QPoint(200, 230));
         }},
        {"fill at level 3",
         [](AppFixture& app) {
           Child<QAction>(*app.form, "ExpertMode")->trigger();
           QTest::mouseDClick(Child<QToolButton>(*app.form, "AdvCompressMaxSBtn"), Qt::LeftButton);
         }},
    };
    for (const auto& c : cases) {
      AppFixture app;
      OpenTextured(app, 320, 240);
      Child<QCheckBox>(*app.form, "ExtraColorBox")->click();
      const int kb = static_cast<int>(SavedOutputSize(app.picture(), false) / 3 / 1024);
      TypeTarget(app, SizeEdit(app), QString::number(kb));
      const int before = ShownQuality(app);
      QVERIFY2(before > 1, c.name);
      c.paint(app);
      QVERIFY2(std::count(app.picture().Levels.BlockLevelGrid.begin(),
                          app.picture().Levels.BlockLevelGrid.end(),
                          std::uint8_t(ExtraLevel::CompressMax)) > 0,
               c.name);
      QVERIFY2(SearchDone(*app.form), c.name);
      const int after = ShownQuality(app);
      QVERIFY2(after > before,
               qPrintable(QString("%1: %2 -> %3").arg(c.name).arg(before).arg(after)));
      QVERIFY2(CaptionBytes(app) <= kb * 1024, c.name);
    }
  }

  // An empty field is no target: one plain pass at the quality on show, and a
  // region change no longer moves the quality. A size the picture cannot reach
  // is said in the status bar until the field is cleared.
  void ClearingTheFieldEndsTheSearch() {
    AppFixture app;
    OpenTextured(app, 320, 240);
    const std::int64_t plain_kb = SavedOutputSize(app.picture(), false) / 1024;
    TypeTarget(app, SizeEdit(app), "0.3");
    QCOMPARE(ShownQuality(app), 1);
    QTRY_VERIFY(MetricsLabel(app)->text().contains("Even quality 1 is larger than the target"));
    TypeTarget(app, SizeEdit(app), QString::number(plain_kb / 2));
    const int chosen = ShownQuality(app);
    QVERIFY(chosen > 1);
    app.passes = 0;
    TypeInto(SizeEdit(app), "");
    QVERIFY(SizeEdit(app)->text().isEmpty());
    QCOMPARE(app.passes, 1);
    QCOMPARE(ShownQuality(app), chosen);
    const std::int64_t plain = CaptionBytes(app);
    QTRY_VERIFY(MetricsLabel(app)->text().startsWith(ExpectedMetricsStart(app)));
    QCOMPARE(SizeAt(app, chosen), plain);

    app.passes = 0;
    Child<QToolButton>(*app.form, "CompressMoreBtn")->click();
    QCOMPARE(app.passes, 1);
    QCOMPARE(ShownQuality(app), chosen);
  }

  // The smallest file whose SSIMULACRA2 reaches the look, typed as a score or
  // picked from the presets; typing it clears the size field (one target at a
  // time). The next lower quality misses the look.
  void TargetLookGivesTheSmallestFileReaching() {
    const struct {
      const char* name;
      std::function<void(AppFixture&)> choose;
      double score;
    } cases[] = {
        {"typed score", [](AppFixture& app) { TypeTarget(app, LookEdit(app), "75"); }, 75},
        {"typed preset name", [](AppFixture& app) { TypeTarget(app, LookEdit(app), "medium"); },
         70},
        {"preset from the list",
         [](AppFixture& app) {
           QComboBox* box = LookBox(app);
           const int high = box->findText("High (80)");
           QVERIFY(high >= 0);
           box->setCurrentIndex(high);
           emit box->activated(high);
           QVERIFY(SearchDone(*app.form));
         },
         80},
    };
    for (const auto& c : cases) {
      AppFixture app;
      OpenTextured(app, 160, 120);
      TypeTarget(app, SizeEdit(app), "4");
      c.choose(app);
      QVERIFY2(SizeEdit(app)->text().isEmpty(), c.name);
      const int quality = ShownQuality(app);
      QVERIFY2(quality > 1 && quality < 100, c.name);
      const LookTarget target{LookMetric::Ssimulacra2, c.score};
      QVERIFY2(MeetsLook(MeasurePassPerceptual(app.picture()), target), c.name);
      zentrik::Recompress(app.picture(), quality - 1);
      QVERIFY2(!MeetsLook(MeasurePassPerceptual(app.picture()), target), c.name);
    }
  }

  // While the search runs the status bar says so with the qualities still in
  // question; the caption and the preview change once, for the answer, and the
  // quality controls show it then. With Optimise for Size as well.
  void OnlyTheFinalTargetPassReachesTheCaption() {
    for (const bool optimize : {false, true}) {
      AppFixture app;
      OpenTextured(app, 320, 240);
      if (optimize) {
        app.Item("OptimizeSize")->trigger();
        QVERIFY(app.picture().OptimizeSize);
      }
      const int kb = static_cast<int>(SavedOutputSize(app.picture(), false) / 2 / 1024);
      QStringList messages;
      QObject::connect(app.form->statusBar(), &QStatusBar::messageChanged,
                       [&](const QString& m) { messages << m; });
      std::vector<std::string> captions;
      PipelineCalls& calls = app.form->pipeline();
      auto inner = calls.Recompress;
      calls.Recompress = [&, inner](PictureState& state, int quality) {
        PassResult r = inner(state, quality);
        captions.push_back(app.compressed()->Caption());
        return r;
      };
      const std::string before = app.compressed()->Caption();
      const QString quality_before = Child<QLineEdit>(*app.form, "Qual")->text();
      TypeInto(SizeEdit(app), QString::number(kb));
      QVERIFY(app.form->targetSearchRunning());
      // Nothing of the search on show yet.
      QCOMPARE(app.compressed()->Caption(), before);
      QCOMPARE(Child<QLineEdit>(*app.form, "Qual")->text(), quality_before);
      QVERIFY(SearchDone(*app.form));
      QCOMPARE(captions.size(), std::size_t{1});
      QCOMPARE(app.compressed()->Caption(), captions.back());
      QVERIFY(CaptionBytes(app) <= kb * 1024);
      QVERIFY(ShownQuality(app) > 0);
      QVERIFY2(messages.contains("Searching…"), qPrintable(messages.join(" / ")));
      const QRegularExpression range("^Searching… quality (\\d+)–(\\d+)$");
      int ranges = 0;
      for (const QString& m : messages) {
        const QRegularExpressionMatch match = range.match(m);
        if (!match.hasMatch()) continue;
        ++ranges;
        QVERIFY(match.captured(1).toInt() <= match.captured(2).toInt());
      }
      QVERIFY2(ranges > 0, qPrintable(messages.join(" / ")));
      QVERIFY(app.form->statusBar()->currentMessage().isEmpty());
    }
  }

  // Enter on a finished target, or the same preset again, searches nothing; a
  // changed target or a changed input searches again.
  void AnUnchangedTargetIsNotSearchedAgain() {
    AppFixture app;
    OpenTextured(app, 320, 240);
    const int kb = static_cast<int>(SavedOutputSize(app.picture(), false) / 2 / 1024);
    TypeTarget(app, SizeEdit(app), QString::number(kb));
    const int chosen = ShownQuality(app);
    app.passes = 0;
    SizeEdit(app)->setFocus();
    QTest::keyClick(SizeEdit(app), Qt::Key_Return);
    QVERIFY(!app.form->targetSearchRunning());
    QTest::qWait(400);  // past the typing timer
    QCOMPARE(app.passes, 0);
    QCOMPARE(ShownQuality(app), chosen);

    TypeTarget(app, SizeEdit(app), QString::number(kb - 1));
    QCOMPARE(app.passes, 1);

    TypeTarget(app, LookEdit(app), "High");
    app.passes = 0;
    QTest::keyClick(LookEdit(app), Qt::Key_Return);
    emit LookBox(app)->activated(LookBox(app)->findText("High (80)"));
    QVERIFY(!app.form->targetSearchRunning());
    QCOMPARE(app.passes, 0);
    // A region change is a new input: the search runs again.
    Child<QToolButton>(*app.form, "CompressMoreBtn")->click();
    QVERIFY(SearchDone(*app.form));
    QVERIFY(app.passes >= 1);
  }

  // Input that starts a pass while a search runs stops it: the stopped search
  // shows nothing, and the new input's own pass or search is what stays.
  void InputDuringASearchCancelsIt() {
    const struct {
      const char* name;
      std::function<void(AppFixture&)> input;
      bool searches_again;
    } cases[] = {
        {"a quality typed", [](AppFixture& app) { TypeQuality(app, 90); }, true},
        {"the target cleared", [](AppFixture& app) { TypeInto(SizeEdit(app), ""); }, false},
        {"another target", [](AppFixture& app) { TypeInto(LookEdit(app), "70"); }, true},
    };
    for (const auto& c : cases) {
      std::vector<std::function<void()>> jobs;
      AppFixture app;
      OpenTextured(app, 320, 240);
      const int kb = static_cast<int>(SavedOutputSize(app.picture(), false) / 2 / 1024);
      app.form->pipeline().RunInBackground = [&jobs](std::function<void()> job) {
        jobs.push_back(std::move(job));
      };
      std::size_t queued = jobs.size();
      TypeInto(SizeEdit(app), QString::number(kb));
      QVERIFY2(jobs.size() == queued + 1 && app.form->targetSearchRunning(), c.name);
      std::function<void()> first = jobs[queued];
      app.passes = 0;
      queued = jobs.size();
      c.input(app);
      const int passes_of_input = app.passes;
      const std::string caption = app.compressed()->Caption();
      QVERIFY2(app.form->targetSearchRunning() == c.searches_again, c.name);
      // The stopped search runs now and posts nothing.
      first();
      QCoreApplication::processEvents();
      QVERIFY2(app.passes == passes_of_input, c.name);
      QVERIFY2(app.compressed()->Caption() == caption, c.name);
      if (!c.searches_again) continue;
      // The search the input started is the one whose answer is shown.
      QVERIFY2(jobs.size() > queued, c.name);
      jobs[queued]();
      QVERIFY2(SearchDone(*app.form), c.name);
      QVERIFY2(app.passes == passes_of_input + 1, c.name);
    }
  }

  // After PSNR and SSIM the label shows SSIMULACRA2 and Butteraugli of the pass on
  // show, and with regions marked those of the unmarked area as well.
  void StatusBarShowsThePerceptualMetrics() {
    AppFixture app;
    OpenTextured(app, 160, 120);
    TypeQuality(app, 30);
    auto expected = [&](const PerceptualScores& p) {
      return QString("SSIMULACRA2 %1, Butteraugli %2 (3-norm %3)")
          .arg(*p.ssimulacra2, 0, 'f', 2)
          .arg(p.butteraugli, 0, 'f', 2)
          .arg(p.butteraugli_3norm, 0, 'f', 2);
    };
    const PerceptualMetrics whole = MeasurePassPerceptual(app.picture());
    QVERIFY(*whole.whole.ssimulacra2 < 100);
    QTRY_COMPARE(MetricsLabel(app)->text(),
                 ExpectedMetricsStart(app) + ", " + expected(whole.whole));

    // The left half of the blocks at the strongest level.
    std::vector<std::uint8_t>& grid = app.picture().Levels.BlockLevelGrid;
    const int columns = 160 / 8 + 1;
    for (std::size_t i = 0; i < grid.size(); ++i)
      if (int(i % columns) < 10) grid[i] = 3;
    TypeQuality(app, 31);
    const PictureMetrics m = MeasurePass(app.picture());
    const PerceptualMetrics p = MeasurePassPerceptual(app.picture());
    QVERIFY(p.has_regions && p.levels[0] && p.levels[3]);
    const QString unmarked = QString(" (unmarked SSIM %1, SSIMULACRA2 %2, Butteraugli %3)")
                                 .arg(m.levels[0]->ssim, 0, 'f', 4)
                                 .arg(*p.levels[0]->ssimulacra2, 0, 'f', 2)
                                 .arg(p.levels[0]->butteraugli, 0, 'f', 2);
    QTRY_COMPARE(MetricsLabel(app)->text(),
                 ExpectedMetricsStart(app) + ", " + expected(p.whole) + unmarked);
    QVERIFY(MetricsLabel(app)->toolTip().contains("level 3: PSNR"));
    QVERIFY(MetricsLabel(app)->toolTip().contains(expected(*p.levels[3])));
  }

  // Every pass's metrics reach the label, and a comparison that finishes after a
  // newer one does not replace the newer one's result.
  void MetricsShowTheNewestPass() {
    std::vector<std::function<void()>> jobs;  // outlives the window that fills it
    AppFixture app;
    OpenTextured(app, 160, 120);
    TypeQuality(app, 40);
    QTRY_VERIFY(MetricsLabel(app)->text().startsWith(ExpectedMetricsStart(app)));

    app.form->pipeline().RunInBackground = [&jobs](std::function<void()> job) {
      jobs.push_back(std::move(job));
    };
    // The comparison starts once the passes pause: each pass here gets its own.
    TypeQuality(app, 10);
    QTRY_COMPARE(jobs.size(), std::size_t{1});
    TypeQuality(app, 90);
    QTRY_COMPARE(jobs.size(), std::size_t{2});
    const QString newest = ExpectedMetricsStart(app);
    // The newer comparison finishes first, the older one after it.
    jobs[1]();
    jobs[0]();
    QTRY_VERIFY(MetricsLabel(app)->text().startsWith(newest));
    QCoreApplication::processEvents();
    QVERIFY2(MetricsLabel(app)->text().startsWith(newest), qPrintable(MetricsLabel(app)->text()));
  }

  // The comparison reads the views' bitmaps in place: one still waiting when the
  // window and its views are gone reads nothing when it runs at last (the
  // sanitizer build sees any read of the freed bitmaps).
  void MetricsLeftWaitingByAClosedWindowReadNothing() {
    std::vector<std::function<void()>> jobs;
    {
      AppFixture app;
      app.form->pipeline().RunInBackground = [&jobs](std::function<void()> job) {
        jobs.push_back(std::move(job));
      };
      OpenTextured(app, 160, 120);
      QTRY_COMPARE(jobs.size(), std::size_t{1});
    }
    jobs[0]();
    QCoreApplication::processEvents();
  }

  void NoteWhenTheOutputIsLargerThanTheJpegSource() {
    const struct {
      const char* name;
      int quality;
      bool note;
      // A file that fails to open after the source: the picture kept on show
      // keeps its source's size.
      bool failed_open_between;
    } cases[] = {{"quality 100 over a rough source", 100, true, false},
                 {"quality 5 under it", 5, false, false},
                 {"quality 100 after a file that failed to open", 100, true, true}};
    for (const auto& c : cases) {
      AppFixture app;
      const QString path = OpenTextured(app, 160, 120, "rough.jpg", 20);
      if (c.failed_open_between) {
        const QString broken = app.dir.filePath("broken.bmp");
        QFile file(broken);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("BM not a bitmap");
        file.close();
        app.dialogs.open_answers.push_back(OpenAnswer{{broken}, 2});
        Child<QAction>(*app.form, "FileOpenItem")->trigger();
        QVERIFY2(app.picture().PictureLoaded, c.name);
      }
      TypeQuality(app, c.quality);
      QVERIFY2((CaptionBytes(app) > QFileInfo(path).size()) == c.note, c.name);
      QTRY_VERIFY2(MetricsLabel(app)->text().startsWith(ExpectedMetricsStart(app)), c.name);
      QVERIFY2(MetricsLabel(app)->text().contains("output larger than the JPEG source") == c.note,
               qPrintable(MetricsLabel(app)->text()));
    }
  }

  // Under a target the automatic batch saves each file as the search leaves it:
  // the same bytes as that file opened and searched alone.
  void AutomaticBatchAppliesTheTarget() {
    QTemporaryDir config, dir;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    QStringList files;
    const QSize sizes[] = {{320, 240}, {300, 260}, {280, 200}};
    for (int i = 0; i < 3; ++i) {
      files << dir.filePath(QString("in%1.jpg").arg(i));
      Textured(sizes[i].width(), sizes[i].height(), i + 1).save(files.back(), "JPG", 95);
    }
    const int kb = 5;
    std::vector<std::int64_t> alone;
    for (const QString& file : files) {
      AppFixture app;
      app.dialogs.open_answers.push_back(OpenAnswer{{file}, 2});
      Child<QAction>(*app.form, "FileOpenItem")->trigger();
      QVERIFY2(SavedOutputSize(app.picture(), false) > kb * 1024, "the target must matter");
      TypeTarget(app, SizeEdit(app), QString::number(kb));
      alone.push_back(CaptionBytes(app));
    }
    BatchDialogs dialogs;
    dialogs.first_save = dir.filePath("out/in2.jpg");
    QVERIFY(QDir().mkpath(dir.filePath("out")));
    MainWindow form(dialogs);
    form.show();
    TypeInto(Child<QLineEdit>(form, "TargetSizeEdit"), QString::number(kb));
    QVERIFY(SearchDone(form));
    dialogs.open_answers.push_back(OpenAnswer{files, 2});
    Child<QAction>(form, "FileOpenItem")->trigger();
    QTest::mouseClick(Child<QToolButton>(form, "SaveBtn"), Qt::LeftButton);
    // Nothing stops the run; it ends with its summary.
    QCOMPARE(dialogs.messages, QStringList({"Batch Mode|3 saved in " + dir.filePath("out/")}));
    for (int i = 0; i < 3; ++i) {
      const qint64 saved = QFileInfo(dir.filePath(QString("out/in%1.jpg").arg(i))).size();
      QVERIFY2(saved > 0 && saved <= kb * 1024, qPrintable(QString::number(i)));
      QCOMPARE(saved, alone[static_cast<std::size_t>(i)]);
    }
  }
};

ZENTRIK_APP_TEST_MAIN(QualityTargetsTest)
#include "quality_targets_test.moc"
