// The quality slider, edit box and spinner: what each user action does to the
// quality, the slider, the text and the number of compression passes; the Enter
// rule with its error box; the letter keys typed into the edit box.
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QToolButton>
#include <algorithm>
#include <functional>
#include <utility>

#include "app/handler_guard.h"
#include "app/spinner.h"
#include "app_fixture.h"
#include "app/difference_view.h"
#include "engine/metrics.h"
#include "engine/pass_faults.h"
#include "engine/preview_decoder.h"
#include "engine/quality_search.h"
#include "engine/worker_pool.h"

using namespace zentrik;
using namespace zentrik::test;

namespace {

// Hands every event of the objects it filters to a function, stopping none.
class EventRecorder : public QObject {
 public:
  explicit EventRecorder(std::function<void(QObject*, QEvent*)> record)
      : record_(std::move(record)) {}
  // Runs before the watched object handles the event, so the function sees the state just ahead of
  // it. Returning false lets Qt deliver the event as usual; true would swallow it, and a watched
  // label would never paint.
  bool eventFilter(QObject* object, QEvent* event) override {
    record_(object, event);
    return false;
  }

 private:
  std::function<void(QObject*, QEvent*)> record_;
};

// The slider's own geometry, to press on its thumb or its track.
QRect HandleRect(QSlider* slider) {
  // Filled by hand because QSlider's own initStyleOption is protected. The rectangle is only as
  // good as these fields: range, position and direction all shift where the style puts the thumb.
  QStyleOptionSlider option;
  option.initFrom(slider);
  option.subControls = QStyle::SC_None;
  option.activeSubControls = QStyle::SC_None;
  option.orientation = slider->orientation();
  option.maximum = slider->maximum();
  option.minimum = slider->minimum();
  option.tickPosition = slider->tickPosition();
  option.tickInterval = slider->tickInterval();
  option.upsideDown = slider->invertedAppearance();
  option.direction = slider->layoutDirection();
  // The thumb is drawn at sliderPosition, which can run ahead of value during a drag, so both are
  // passed on.
  option.sliderPosition = slider->sliderPosition();
  option.sliderValue = slider->value();
  option.singleStep = slider->singleStep();
  option.pageStep = slider->pageStep();
  // Set whatever the orientation is, so this helper fits horizontal sliders only.
  option.state |= QStyle::State_Horizontal;
  return slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle,
                                         slider);
}

// Replaces the quality box's text by typing and confirms it with the key.
std::function<void(AppFixture&)> TypeAndConfirm(const char* text, Qt::Key key = Qt::Key_Return) {
  // The action comes back as a closure because the tables build a new AppFixture per case and run
  // it later. Only the pointer to the text is captured, so the text must outlive the closure, as
  // string literals do.
  return [text, key](AppFixture& app) {
    Child<QLineEdit>(*app.form, "Qual")->setFocus();
    // With everything selected, the first typed digit replaces the old text; otherwise the digits
    // would be added to the 70 already there.
    Child<QLineEdit>(*app.form, "Qual")->selectAll();
    QTest::keyClicks(Child<QLineEdit>(*app.form, "Qual"), text);
    QTest::keyClick(Child<QLineEdit>(*app.form, "Qual"), key);
  };
}

}  // namespace

// Qt Test runs the private slots as separate tests. They build their own AppFixture, so widgets
// and pictures are not carried over, but some things belong to the whole process: the fatal-exit
// handler, the installed pass faults, the pass pool, ZENTRIK_SCREEN_BITS and the clipboard. A test
// that changes one of the first four puts it back before it ends.
class QualityControlsTest : public QObject {
  Q_OBJECT

 private slots:
  // The cases start from a freshly opened picture at quality 70, with the pass counter at 0. The
  // expected numbers follow from that: a page step is 5, and an arrow key or spinner click is 1.
  void TableOfUserActions() {
    struct Case {
      const char* name;
      std::function<void(AppFixture&)> action;
      // Expected state after the action. Quality, slider and text are listed apart because they
      // may differ: typing without Enter changes the text alone.
      int quality;
      int slider;
      QString text;
      int passes;
    };
    const std::vector<Case> cases = {
        {"track click right of the thumb",
         [](AppFixture& app) {
           QSlider* bar = Child<QSlider>(*app.form, "QualBar");
           // Two pixels from the right end lies on the track, well past a thumb at 70, so the
           // press pages up by 5 to 75. Press and release together make one pass.
           const QPoint p(bar->width() - 2, bar->height() / 2);
           QTest::mousePress(bar, Qt::LeftButton, {}, p);
           QTest::mouseRelease(bar, Qt::LeftButton, {}, p);
         },
         75, 75, "75", 1},
        {"track click left of the thumb",
         [](AppFixture& app) {
           QSlider* bar = Child<QSlider>(*app.form, "QualBar");
           const QPoint p(2, bar->height() / 2);
           QTest::mousePress(bar, Qt::LeftButton, {}, p);
           QTest::mouseRelease(bar, Qt::LeftButton, {}, p);
         },
         65, 65, "65", 1},
        {"arrow keys on the slider",
         [](AppFixture& app) {
           // Keys move quality, slider and text together, 70 to 68 here, but run no pass; mouse
           // clicks on the track do.
           Child<QSlider>(*app.form, "QualBar")->setFocus();
           QTest::keyClick(Child<QSlider>(*app.form, "QualBar"), Qt::Key_Left);
           QTest::keyClick(Child<QSlider>(*app.form, "QualBar"), Qt::Key_Left);
         },
         68, 68, "68", 0},
        {"page and end keys on the slider",
         [](AppFixture& app) {
           Child<QSlider>(*app.form, "QualBar")->setFocus();
           // PageUp gives 75 and End then jumps to the maximum, 100, still with no pass.
           QTest::keyClick(Child<QSlider>(*app.form, "QualBar"), Qt::Key_PageUp);
           QTest::keyClick(Child<QSlider>(*app.form, "QualBar"), Qt::Key_End);
         },
         100, 100, "100", 0},
        {"spinner up button",
         [](AppFixture& app) {
           QTest::mouseClick(Child<Spinner>(*app.form, "UpDown1")->upButton(), Qt::LeftButton);
         },
         71, 71, "71", 1},
        {"spinner down twice",
         [](AppFixture& app) {
           // Clicks are not merged: two steps give 68 and two passes.
           QTest::mouseClick(Child<Spinner>(*app.form, "UpDown1")->downButton(), Qt::LeftButton);
           QTest::mouseClick(Child<Spinner>(*app.form, "UpDown1")->downButton(), Qt::LeftButton);
         },
         68, 68, "68", 2},
        {"Up key in the edit box",
         [](AppFixture& app) {
           Child<QLineEdit>(*app.form, "Qual")->setFocus();
           QTest::keyClick(Child<QLineEdit>(*app.form, "Qual"), Qt::Key_Up);
         },
         71, 71, "71", 1},
        {"typed digits then the spinner steps from them",
         [](AppFixture& app) {
           // The typed 40 is never confirmed, yet the spinner starts from it and not from the
           // quality 70. One step gives 41, and a single pass covers both the typing and the step.
           Child<QLineEdit>(*app.form, "Qual")->setFocus();
           Child<QLineEdit>(*app.form, "Qual")->selectAll();
           QTest::keyClicks(Child<QLineEdit>(*app.form, "Qual"), "40");
           QTest::mouseClick(Child<Spinner>(*app.form, "UpDown1")->upButton(), Qt::LeftButton);
         },
         41, 41, "41", 1},
        {"spinner stops at 100",
         [](AppFixture& app) {
           // The first click takes the typed 99 to 100 and runs the pass. The second is already at
           // the limit, so it changes nothing and runs none.
           Child<QLineEdit>(*app.form, "Qual")->setFocus();
           Child<QLineEdit>(*app.form, "Qual")->selectAll();
           QTest::keyClicks(Child<QLineEdit>(*app.form, "Qual"), "99");
           QTest::mouseClick(Child<Spinner>(*app.form, "UpDown1")->upButton(), Qt::LeftButton);
           QTest::mouseClick(Child<Spinner>(*app.form, "UpDown1")->upButton(), Qt::LeftButton);
         },
         100, 100, "100", 1},
        {"typing digits and Backspace only edits",
         [](AppFixture& app) {
           Child<QLineEdit>(*app.form, "Qual")->setFocus();
           // Puts the cursor at the end with nothing selected, so the digits are appended: 70
           // becomes 705, Backspace makes it 70 again, and 3 makes 703. An unconfirmed 703 is
           // allowed to stand, since the range is checked on Enter.
           Child<QLineEdit>(*app.form, "Qual")->end(false);
           QTest::keyClicks(Child<QLineEdit>(*app.form, "Qual"), "5");
           QTest::keyClick(Child<QLineEdit>(*app.form, "Qual"), Qt::Key_Backspace);
           QTest::keyClicks(Child<QLineEdit>(*app.form, "Qual"), "3");
         },
         70, 70, "703", 0},
        {"other characters are discarded",
         [](AppFixture& app) {
           Child<QLineEdit>(*app.form, "Qual")->setFocus();
           Child<QLineEdit>(*app.form, "Qual")->end(false);
           QTest::keyClicks(Child<QLineEdit>(*app.form, "Qual"), "a-. q");
         },
         70, 70, "70", 0},
        {"Enter with 1..100 (leading zeros stay)", TypeAndConfirm("007"), 7, 7, "007", 1},
        {"Enter with 150", TypeAndConfirm("150"), 70, 70, "70", 0},
        {"Enter with 0", TypeAndConfirm("0", Qt::Key_Enter), 70, 70, "70", 0},
        {"Enter while another control has the focus",
         [](AppFixture& app) {
           // Return only confirms the box when the box has the focus. Pressed on the slider it
           // leaves the 30 standing unconfirmed beside quality 70.
           Child<QLineEdit>(*app.form, "Qual")->setText("30");
           Child<QSlider>(*app.form, "QualBar")->setFocus();
           QTest::keyClick(Child<QSlider>(*app.form, "QualBar"), Qt::Key_Return);
         },
         70, 70, "30", 0},
        {"text set from code runs no pass",
         [](AppFixture& app) { Child<QLineEdit>(*app.form, "Qual")->setText("12"); }, 70, 70, "12",
         0},
    };
    // For the Enter cases, 007 is read as 7 and its text is kept, while 150 and 0 lie outside
    // 1..100, so the box goes back to 70 with no pass.
    for (const Case& c : cases) {
      AppFixture app;
      app.OpenPicture(48, 32);
      c.action(app);
      // QVERIFY2 carries the case name into the failure message, which a plain comparison inside
      // the loop would not show.
      QVERIFY2(app.picture().Quality == c.quality, c.name);
      QVERIFY2(Child<QSlider>(*app.form, "QualBar")->value() == c.slider, c.name);
      QVERIFY2(Child<QLineEdit>(*app.form, "Qual")->text() == c.text,
               qPrintable(QString(c.name) + ": " + Child<QLineEdit>(*app.form, "Qual")->text()));
      QVERIFY2(app.passes == c.passes, c.name);
      // Holds for 150 and 0 too: a number out of range is put back silently, without an error box.
      QVERIFY2(app.dialogs.boxes.empty(), c.name);
      QVERIFY2(!app.form->spinnerStepPending(), c.name);
    }
  }

  // A drag shows its positions as it goes: the box follows the thumb, and the
  // output follows it at the rate passes can run. Moves that arrive while one pass
  // runs make one more pass, for the newest position, never one each; the release
  // ends with the pass for the position let go at.
  void DraggingRunsPassesForTheNewestPosition() {
    AppFixture app;
    app.OpenPicture(48, 32);
    std::vector<int> qualities;
    // Stands in for the pipeline's pass function, so it has to count into app.passes itself. It
    // logs the quality asked for and then calls the real Recompress, without which the stream and
    // caption below would not change.
    app.form->pipeline().Recompress = [&](PictureState& state, int quality) {
      ++app.passes;
      qualities.push_back(quality);
      return zentrik::Recompress(state, quality);
    };
    const std::string caption = app.compressed()->Caption();
    QSlider* bar = Child<QSlider>(*app.form, "QualBar");
    QLineEdit* edit = Child<QLineEdit>(*app.form, "Qual");
    QStringList texts;
    // Taken once, before the press. The thumb moves during the drag, so later points are offsets
    // from this fixed start: 10, 20, 30 and 40 pixels to the left.
    const QPoint start = HandleRect(bar).center();
    QTest::mousePress(bar, Qt::LeftButton, {}, start);
    for (int step = 1; step <= 4; ++step) {
      QTest::mouseMove(bar, start + QPoint(-10 * step, 0));
      texts.append(edit->text());
    }
    // No events have been processed since the press, so four moves have updated the box but run no
    // pass: the pass waits for the event loop.
    QCOMPARE(app.passes, 0);
    QVERIFY(texts.first().toInt() > texts.last().toInt());
    const int newest = bar->value();
    QVERIFY(newest < 70);
    QCoreApplication::processEvents();
    // One pass for four moves, and at the last position; the three positions in between are
    // dropped.
    QCOMPARE(qualities, std::vector<int>{newest});
    QCOMPARE(app.compressed()->Caption(),
             CompressedCaption(app.picture().WorkStream->Size(), app.picture().ReferenceSize));
    QVERIFY(app.compressed()->Caption() != caption);
    // A second round of events shows that nothing was left queued for the dropped positions.
    QCoreApplication::processEvents();
    QCOMPARE(app.passes, 1);

    QTest::mouseMove(bar, start + QPoint(-60, 0));
    QCoreApplication::processEvents();
    QCOMPARE(app.passes, 2);
    QCOMPARE(qualities.back(), bar->value());
    // Let go at the very point of the last move, whose pass has already run. The release still
    // makes a pass of its own, the third.
    QTest::mouseRelease(bar, Qt::LeftButton, {}, start + QPoint(-60, 0));
    QCoreApplication::processEvents();
    QCOMPARE(app.passes, 3);
    QCOMPARE(qualities.back(), bar->value());
    QCOMPARE(app.picture().Quality, bar->value());
    QCOMPARE(edit->text(), QString::number(bar->value()));
    QVERIFY(Child<Spinner>(*app.form, "UpDown1")->hasFocus());
  }

  void SliderKeysChangeNothingShownUntilTheNextPass() {
    AppFixture app;
    app.OpenPicture(48, 32);
    const std::string caption = app.compressed()->Caption();
    Child<QSlider>(*app.form, "QualBar")->setFocus();
    // Six page steps of 5 take 70 down to 40.
    for (int i = 0; i < 6; ++i)
      QTest::keyClick(Child<QSlider>(*app.form, "QualBar"), Qt::Key_PageDown);
    QCOMPARE(app.picture().Quality, 40);
    QCOMPARE(app.compressed()->Caption(), caption);
    // The next pass, whatever runs it, uses the value shown.
    QTest::mouseClick(app.compressed()->canvas(), Qt::LeftButton, {}, QPoint(3, 3));
    // The changed caption shows that the click's pass used 40; a pass at the old 70 would give the
    // same size as before.
    QCOMPARE(app.passes, 1);
    QVERIFY(app.compressed()->Caption() != caption);
  }

  void EnterInAnEmptyBoxShowsTheConversionError() {
    AppFixture app;
    app.OpenPicture(48, 32);
    Child<QLineEdit>(*app.form, "Qual")->setFocus();
    Child<QLineEdit>(*app.form, "Qual")->clear();
    QTest::keyClick(Child<QLineEdit>(*app.form, "Qual"), Qt::Key_Return);
    QCOMPARE(app.dialogs.boxes.size(), std::size_t(1));
    QCOMPARE(app.dialogs.boxes[0].caption, QString("Zentrik"));
    QCOMPARE(app.dialogs.boxes[0].text, QString("'' is not a valid integer value"));
    // A conversion error leaves quality and slider alone and the box as it was typed, whereas 150
    // or 0 puts 70 back.
    QCOMPARE(app.picture().Quality, 70);
    QCOMPARE(Child<QSlider>(*app.form, "QualBar")->value(), 70);
    QCOMPARE(Child<QLineEdit>(*app.form, "Qual")->text(), QString());
    QCOMPARE(app.passes, 0);
  }

  // The new size reaches the screen while the pass still writes the preview: the
  // status bar's caption is painted before the view's update ends.
  void TheSizeIsOnTheScreenBeforeThePreview() {
    AppFixture app;
    app.OpenPicture(64, 48);
    auto* label = Child<QLabel>(*app.form, "ViewCaptionL");
    PictureWindow* view = app.compressed();
    struct Paint {
      QString text;
      bool updating;
    };
    // The filter sees a Paint event before the label handles it, so the text stored is the one
    // about to be drawn, next to whether the view was in its update at that moment.
    std::vector<Paint> paints;
    EventRecorder recorder([&](QObject*, QEvent* event) {
      if (event->type() == QEvent::Paint) paints.push_back({label->text(), view->bitmapUpdating()});
    });
    // Installed after the picture is open, so only paints from the quality change are recorded.
    label->installEventFilter(&recorder);
    TypeAndConfirm("40")(app);
    label->removeEventFilter(&recorder);
    QCOMPARE(app.passes, 1);
    const QString caption = QString::fromStdString(view->Caption());
    // One paint must meet both conditions at once. Other paints, with the old text or after the
    // update, are allowed.
    QVERIFY(std::any_of(paints.begin(), paints.end(),
                        [&](const Paint& p) { return p.updating && p.text == caption; }));
    QVERIFY(!view->bitmapUpdating());
  }

  // A pass that fails shows its message and the program goes on: the picture
  // keeps its last output, and the next quality change makes a new one.
  void FailedPassIsShownAndTheNextQualityChangeWorks() {
    struct Case {
      const char* name;
      PassFaults faults;
      QString caption, text;
    };
    // Read against the case names, the first fault value takes away the thread, the second picks
    // the half that runs out of memory and the third the half with the library error: 0 is the
    // preview, 1 the output, -1 neither.
    const Case cases[] = {
        {"library error in the output half",
         {false, -1, 1},
         "Fatal Error, Aborting ...",
         "Insufficient memory (case 99)"},
        {"library error in the preview half",
         {false, -1, 0},
         "Fatal Error, Aborting ...",
         "Insufficient memory (case 99)"},
        {"no memory, no thread", {true, 1, -1}, "Zentrik", "Out of memory"},
    };
    int exit_status = -1;
    // Records the status where the program would end. A value still at -1 afterwards shows that
    // the handler was not called, even for the box captioned as a fatal error.
    SetFatalExit([&](int status) { exit_status = status; });
    for (const Case& c : cases) {
      AppFixture app;
      app.OpenPicture(48, 32);
      // A copy, not a reference, so the later comparison is with the bytes from before the failed
      // pass.
      const std::vector<std::uint8_t> last_good = app.picture().WorkStream->Bytes();
      const std::string caption = app.compressed()->Caption();
      InstallPassFaults(&c.faults);
      TypeAndConfirm("40")(app);
      // Taken out before the checks, so the pass at quality 30 further down runs without a fault.
      InstallPassFaults(nullptr);
      QVERIFY2(app.dialogs.boxes.size() == 1, c.name);
      QCOMPARE(app.dialogs.boxes[0].caption, c.caption);
      QCOMPARE(app.dialogs.boxes[0].text, c.text);
      QCOMPARE(exit_status, -1);
      QVERIFY2(!QApplication::overrideCursor(), "the hourglass ends with the failed pass");
      QCOMPARE(app.compressed()->Caption(), caption);
      QVERIFY(app.picture().WorkStream->Bytes() == last_good);
      QVERIFY2(!app.compressed()->bitmapUpdating(), "the view paints again after the failure");

      TypeAndConfirm("30")(app);
      QCOMPARE(app.dialogs.boxes.size(), std::size_t(1));
      // The failed pass counts as well: one for 40 and one for 30.
      QCOMPARE(app.passes, 2);
      const std::int64_t size = app.picture().WorkStream->Size();
      QCOMPARE(app.compressed()->Caption(), CompressedCaption(size, app.picture().ReferenceSize));
      QVERIFY(app.compressed()->Caption() != caption);
    }
    // Replaces the handler that refers to the local exit_status, which ends with this function.
    SetFatalExit([](int status) { std::_Exit(status); });
  }

  // The failed pass had begun to write the compressed view's bitmap (the preview
  // half fails after its first rows, the output half beside a finished preview):
  // afterwards the view, the difference map and PSNR/SSIM are those of the last
  // good pass, in passes in bands and in one sweep, on true-colour and
  // low-colour displays.
  void FailedPassLeavesTheLastGoodPreviewOnShow() {
    struct Fault {
      const char* name;
      PassFaults faults;
    };
    const Fault faults[] = {
        {"library error in the preview half", {false, -1, 0}},
        {"library error in the output half", {false, -1, 1}},
        {"no memory in the output half", {false, 1, -1}},
    };
    // A fixed pool size keeps the banded passes independent of the environment; the last line of
    // the test goes back to the environment's count.
    ResetPassPool(3);
    for (const Fault& fault : faults) {
      for (const bool in_bands : {true, false}) {
        for (const char* screen_bits : {"24", "8"}) {
          const QString name =
              QString("%1, %2, %3 bits")
                  .arg(fault.name, in_bands ? "in bands" : "one sweep", screen_bits);
          // Set before the fixture is built and put back to 24 only once the picture is open, so
          // the value holds through both steps.
          qputenv("ZENTRIK_SCREEN_BITS", screen_bits);
          AppFixture app;
          // Must come before OpenPicture, so that the opening already works in the chosen mode.
          app.picture().PassesInBands = in_bands;
          app.OpenPicture(320, 240);
          qputenv("ZENTRIK_SCREEN_BITS", "24");
          // Exactly one box is expected after the fault, so whatever opening may have shown must
          // not count.
          app.dialogs.boxes.clear();
          PictureWindow& view = *app.compressed();
          const bool low_colour = std::string(screen_bits) == "8";
          // Checks the setup itself: of the four combinations only bands with 24 bits really runs
          // in bands, as a low-colour display falls back to one sweep.
          QVERIFY2(PassInBands(*app.picture().Master.PreviewDecoder) == (in_bands && !low_colour),
                   qPrintable(name));
          // Everything a user could see or measure is saved before the fault: the view's image,
          // its rendering, the difference map, the metrics and the caption.
          const QImage last_good = view.shownImage();
          const QImage on_screen = view.rendered();
          const QImage heat = DifferenceHeatMap(*app.source(), view);
          const PictureMetrics metrics = MeasurePass(app.picture());
          const std::string caption = view.Caption();

          InstallPassFaults(&fault.faults);
          TypeAndConfirm("20")(app);
          InstallPassFaults(nullptr);
          QVERIFY2(app.dialogs.boxes.size() == 1, qPrintable(name));
          QVERIFY2(view.Caption() == caption, qPrintable(name));
          QVERIFY2(view.shownImage() == last_good, qPrintable(name));
          QVERIFY2(view.rendered() == on_screen, qPrintable(name));
          QVERIFY2(DifferenceHeatMap(*app.source(), view) == heat, qPrintable(name));
          const PictureMetrics after = MeasurePass(app.picture());
          // Exact equality of floating-point values is meant: measuring unchanged pixels again
          // gives the same numbers, so no tolerance is needed.
          QVERIFY2(after.whole.psnr_rgb == metrics.whole.psnr_rgb &&
                       after.whole.psnr_luma == metrics.whole.psnr_luma &&
                       after.whole.ssim == metrics.whole.ssim,
                   qPrintable(name));
        }
      }
    }
    ResetPassPool(PassThreadsFromEnvironment());
  }

  void SliderPositionFromCodeRunsNoHandler() {
    AppFixture app;
    app.OpenPicture(48, 32);
    app.form->setQualitySliderPosition(150);
    // The slider limits 150 to its maximum of 100, while quality and text stay at 70, so the three
    // differ until the user acts.
    QCOMPARE(Child<QSlider>(*app.form, "QualBar")->value(), 100);
    QCOMPARE(app.picture().Quality, 70);
    QCOMPARE(Child<QLineEdit>(*app.form, "Qual")->text(), QString("70"));
    QCOMPARE(app.passes, 0);
  }

  // The box takes digits only, but Tab and Shift+Tab still move the focus on.
  void TabLeavesTheQualityBox() {
    // Qt usually reports Shift+Tab as Key_Backtab, but Key_Tab with Shift held is covered too.
    const std::pair<Qt::Key, Qt::KeyboardModifiers> keys[] = {
        {Qt::Key_Tab, Qt::NoModifier},
        {Qt::Key_Backtab, Qt::ShiftModifier},
        {Qt::Key_Tab, Qt::ShiftModifier},
    };
    for (const auto& [key, modifiers] : keys) {
      AppFixture app;
      app.OpenPicture(48, 32);
      QLineEdit* box = Child<QLineEdit>(*app.form, "Qual");
      box->setFocus();
      // Without this the check after the key would also pass if the box had never had the focus.
      QVERIFY(box->hasFocus());
      QTest::keyClick(box, key, modifiers);
      QVERIFY2(!box->hasFocus(), QKeySequence(key | modifiers).toString().toUtf8());
      QCOMPARE(box->text(), QString("70"));
      QCOMPARE(app.passes, 0);
    }
  }

  void ZAndXInTheQualityBoxUndoAndRedo() {
    AppFixture app;
    app.OpenPicture(48, 32);
    Child<QAction>(*app.form, "ExpertMode")->trigger();
    Child<QToolButton>(*app.form, "RectangleSBtn")->click();
    QWidget* box = app.source()->canvas();
    // Brought to the front first: a click on a window in the back only activates it.
    app.form->mdiArea()->setActiveSubWindow(app.source()->frame());
    // A press and release at one point marks a single cell; (3, 3) lies in cell (0, 0). This is
    // the step that the undo and redo keys below work on.
    QTest::mousePress(box, Qt::LeftButton, {}, QPoint(3, 3));
    QTest::mouseRelease(box, Qt::LeftButton, {}, QPoint(3, 3));
    QCOMPARE(app.Cell(0, 0), 1);
    QCOMPARE(app.passes, 1);

    Child<QLineEdit>(*app.form, "Qual")->setFocus();
    Child<QLineEdit>(*app.form, "Qual")->end(false);
    QTest::keyClick(Child<QLineEdit>(*app.form, "Qual"), Qt::Key_Z);
    QCOMPARE(app.Cell(0, 0), 0);
    QCOMPARE(app.passes, 2);
    // Shift makes no difference to the letter keys: a capital X redoes as well.
    QTest::keyClick(Child<QLineEdit>(*app.form, "Qual"), Qt::Key_X, Qt::ShiftModifier);
    QCOMPARE(app.Cell(0, 0), 1);
    QCOMPARE(app.passes, 3);
    // Nothing left to redo: the letter is still taken away from the box.
    QTest::keyClick(Child<QLineEdit>(*app.form, "Qual"), Qt::Key_X);
    // The pass count stays at 3, so a redo with nothing to redo costs no pass.
    QCOMPARE(app.passes, 3);
    QCOMPARE(Child<QLineEdit>(*app.form, "Qual")->text(), QString("70"));
    // The menu's Ctrl+Z, not the box's own undo, while the box has the focus.
    QTest::keyClick(Child<QLineEdit>(*app.form, "Qual"), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(app.Cell(0, 0), 0);
    QCOMPARE(app.passes, 4);
    QTest::keyClick(Child<QLineEdit>(*app.form, "Qual"), Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(app.Cell(0, 0), 1);
    QCOMPARE(app.passes, 5);
    QCOMPARE(Child<QLineEdit>(*app.form, "Qual")->text(), QString("70"));
    // The desktop's Ctrl+Shift+Z redoes as Ctrl+Y does: the box's own redo
    // keeps none of the two.
    QTest::keyClick(Child<QLineEdit>(*app.form, "Qual"), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(app.Cell(0, 0), 0);
    QTest::keyClick(Child<QLineEdit>(*app.form, "Qual"), Qt::Key_Z,
                    Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(app.Cell(0, 0), 1);
    // The two shortcuts above ran one pass each, 6 and 7.
    QCOMPARE(app.passes, 7);
    QCOMPARE(Child<QLineEdit>(*app.form, "Qual")->text(), QString("70"));
    // Other menu shortcuts reach the menu from the box too: Ctrl+V pastes a picture.
    QGuiApplication::clipboard()->setImage(TestPicture(24, 16));
    // Called directly so that the paste controls match the new clipboard content before the
    // shortcut is sent.
    app.form->updatePasteControls();
    QTest::keyClick(Child<QLineEdit>(*app.form, "Qual"), Qt::Key_V, Qt::ControlModifier);
    // Searching backwards from position 0 can only match at the start, so this is a prefix test.
    QVERIFY2(app.source()->Caption().rfind("ClipBoard ", 0) == 0, app.source()->Caption().c_str());
    // The opened picture was 48 wide, so 24 shows that the pasted one has taken its place.
    QCOMPARE(app.picture().PictureWidth, 24);
  }
};

ZENTRIK_APP_TEST_MAIN(QualityControlsTest)
#include "quality_controls_test.moc"
