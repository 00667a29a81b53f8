// Strokes in the picture windows, from the press to the release: the cells they
// land on at both zoom factors, the feedback marks, deferred strokes and the
// undo keys of the views.
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <functional>

#include "app_fixture.h"
#include "regions/level_grids.h"

using namespace zentrik;
using namespace zentrik::test;

namespace {

struct Stroke {
  QPoint press;
  std::vector<QPoint> moves;  // picture positions, scaled to the zoom by the test
  QPoint release;
  Qt::MouseButton button = Qt::LeftButton;
};

// A press on a window in the back only brings it to the front.
void BringToFront(PictureWindow* view) {
  view->frame()->mdiArea()->setActiveSubWindow(view->frame());
}

// Runs a stroke with Qt Test's mouse events on the view's canvas, brought to
// the front first; positions are picture positions, multiplied by the zoom factor.
void Draw(PictureWindow* view, int factor, const Stroke& s,
          Qt::KeyboardModifiers release_mods = {}) {
  BringToFront(view);
  QWidget* box = view->canvas();
  QTest::mousePress(box, s.button, {}, s.press * factor);
  for (const QPoint& p : s.moves) QTest::mouseMove(box, p * factor);
  QTest::mouseRelease(box, s.button, release_mods, s.release * factor);
}


// Expert mode tints the marked cells; the marks are compared with the bare picture.
void UseExpertTool(AppFixture& app, const char* tool) {
  Child<QAction>(*app.form, "ExpertMode")->trigger();
  Child<QAction>(*app.form, "ShowRegions1")->setChecked(false);
  Child<QToolButton>(*app.form, tool)->click();
}

}  // namespace

class StrokeTest : public QObject {
  Q_OBJECT

 private slots:
  void StrokesLandOnTheSameCellsAtBothZooms() {
    struct Case {
      const char* name;
      const char* tool;
      Stroke stroke;
      std::vector<QPoint> cells;
    };
    const std::vector<Case> cases = {
        {"rectangle on one spot", "RectangleSBtn", {{3, 3}, {}, {3, 3}}, {{0, 0}}},
        {"rectangle across a cell border",
         "RectangleSBtn",
         {{7, 0}, {{8, 0}}, {8, 0}},
         {{0, 0}, {1, 0}}},
        {"rectangle over two rows",
         "RectangleSBtn",
         {{10, 10}, {{20, 12}, {30, 20}}, {30, 20}},
         {{1, 1}, {2, 1}, {3, 1}, {1, 2}, {2, 2}, {3, 2}}},
        {"rectangle beyond the picture",
         "RectangleSBtn",
         {{60, 40}, {{90, 70}}, {90, 70}},
         {{7, 5}, {8, 5}, {7, 6}, {8, 6}}},
        // The end point is the last position moved to, not the release.
        {"rectangle ends at the last move",
         "RectangleSBtn",
         {{1, 1}, {{9, 1}}, {40, 30}},
         {{0, 0}, {1, 0}}},
        // (Qt Test reads a press at (0, 0) as "the middle of the widget".)
        {"line", "LineSBtn", {{1, 0}, {{23, 0}}, {23, 0}}, {{0, 0}, {1, 0}, {2, 0}}},
        {"freehand on one spot", "FreehandSBtn", {{5, 5}, {}, {5, 5}}, {}},
        {"freehand through one new cell", "FreehandSBtn", {{5, 5}, {{13, 5}}, {13, 5}}, {{1, 0}}},
        {"right button paints", "RectangleSBtn", {{17, 9}, {}, {17, 9}, Qt::RightButton}, {{2, 1}}},
    };
    for (int factor : {1, 2}) {
      for (const Case& c : cases) {
        AppFixture app;
        if (factor == 2) Child<QAction>(*app.form, "Zoomx2")->trigger();
        app.OpenPicture(64, 48);
        UseExpertTool(app, c.tool);
        Draw(app.source(), factor, c.stroke);
        const QByteArray what = QByteArray(c.name) + " at zoom " + QByteArray::number(factor);
        QVERIFY2(app.PaintedCells() == c.cells, what);
        QVERIFY2(app.passes == 1, what);
        QCOMPARE(app.source()->dragState(), 0);
        for (const QPoint& cell : c.cells) {
          QCOMPARE(app.Cell(cell.x(), cell.y()), int(ExtraLevel::CompressMore));
        }
      }
    }
  }

  void ZoomedPositionsAreHalvedTowardZero() {
    AppFixture app;
    Child<QAction>(*app.form, "Zoomx2")->trigger();
    app.OpenPicture(64, 48);
    QWidget* box = app.compressed()->canvas();
    QTest::mousePress(box, Qt::LeftButton, {}, QPoint(5, 3));
    QCOMPARE(app.compressed()->strokeStart(), QPoint(2, 1));
    QTest::mouseRelease(box, Qt::LeftButton, {}, QPoint(5, 3));
    QTest::mousePress(box, Qt::LeftButton, {}, QPoint(-3, 4));
    QCOMPARE(app.compressed()->strokeStart(), QPoint(-1, 2));
    QTest::mouseRelease(box, Qt::LeftButton, {}, QPoint(-3, 4));
  }

  void StandardModeRectangleTakesCompressionAway() {
    AppFixture app;
    app.OpenPicture(64, 48);
    FillLevelGrid(app.picture().Levels, ExtraLevel::CompressMore);
    Draw(app.source(), 1, {{10, 10}, {{20, 10}}, {20, 10}});
    QCOMPARE(app.Cell(1, 1), 0);
    QCOMPARE(app.Cell(2, 1), 0);
    QCOMPARE(app.Cell(3, 1), int(ExtraLevel::CompressMore));
    QCOMPARE(app.passes, 1);
  }

  void RectangleBandFollowsThePointer() {
    for (int factor : {1, 2}) {
      AppFixture app;
      if (factor == 2) Child<QAction>(*app.form, "Zoomx2")->trigger();
      app.OpenPicture(64, 48);
      UseExpertTool(app, "RectangleSBtn");
      PictureWindow* view = app.source();
      QWidget* box = view->canvas();
      const QImage plain = view->rendered();
      QTest::mousePress(box, Qt::LeftButton, {}, QPoint(3, 3) * factor);
      QVERIFY(view->marks().Empty());
      QTest::mouseMove(box, QPoint(20, 10) * factor);
      QCOMPARE(view->dragState(), 2);
      // The band is the outer border of cells (0,0)..(2,1): pixels 0..23 x 0..15.
      const FeedbackMask& marks = view->marks();
      QVERIFY(marks.IsSet(0, 0));
      QVERIFY(marks.IsSet(24 * factor - 1, 16 * factor - 1));
      QVERIFY(!marks.IsSet(24 * factor, 0));
      QVERIFY(!marks.IsSet(1, 1));
      const QImage marked = view->rendered();
      const QRgb under = plain.pixel(0, 0);
      QCOMPARE(marked.pixel(0, 0) & 0xFFFFFF, ~under & 0xFFFFFF);
      QCOMPARE(marked.pixel(5 * factor, 5 * factor), plain.pixel(5 * factor, 5 * factor));

      // Moving within the same cell changes nothing; back into the start cell
      // shrinks the band to that one cell's border.
      QTest::mouseMove(box, QPoint(21, 11) * factor);
      QCOMPARE(view->strokeLast(), QPoint(20, 10));
      QTest::mouseMove(box, QPoint(4, 4) * factor);
      QVERIFY(marks.IsSet(8 * factor - 1, 8 * factor - 1));
      QVERIFY(!marks.IsSet(24 * factor - 1, 0));
      QTest::mouseRelease(box, Qt::LeftButton, {}, QPoint(4, 4) * factor);
      QCOMPARE(app.Cell(0, 0), int(ExtraLevel::CompressMore));
      QCOMPARE(app.Cell(1, 0), 0);
    }
  }

  void DrawingAnOutlineTwiceRestoresThePicture() {
    AppFixture app;
    app.OpenPicture(64, 48);
    PictureWindow* view = app.source();
    const QImage plain = view->rendered();
    FeedbackMask mask;
    mask.Reset(QSize(64, 48));
    // Every shape a stroke draws, including one-pixel-wide and clipped ones.
    const QRect outlines[] = {
        {0, 0, 24, 16}, {8, 8, 7, 7}, {60, 40, 20, 20}, {5, 5, 1, 9}, {3, 3, 9, 1}};
    for (const QRect& r : outlines) {
      mask.ToggleOutline(r.left(), r.top(), r.left() + r.width(), r.top() + r.height());
      QVERIFY(!mask.Empty());
      mask.ToggleOutline(r.left(), r.top(), r.left() + r.width(), r.top() + r.height());
      QVERIFY(mask.Empty());
    }
    // Overlapping outlines: a pixel under both is inverted twice, so shown as it is.
    mask.ToggleOutline(0, 0, 24, 16);
    mask.ToggleOutline(20, 4, 30, 10);
    QImage shown = plain.copy();
    {
      QPainter painter(&shown);
      mask.Paint(painter);
    }
    const auto inverted = [&](int x, int y) {
      return (~plain.pixel(x, y) & 0xFFFFFF) | 0xFF000000;
    };
    QCOMPARE(shown.pixel(23, 4), plain.pixel(23, 4));
    QCOMPARE(shown.pixel(22, 4), inverted(22, 4));
    QCOMPARE(shown.pixel(23, 6), inverted(23, 6));
    QCOMPARE(shown.pixel(5, 5), plain.pixel(5, 5));
    QVERIFY(!mask.IsSet(23, 4));
    QVERIFY(mask.IsSet(22, 4));
    mask.ToggleOutline(20, 4, 30, 10);
    mask.ToggleOutline(0, 0, 24, 16);
    shown = plain.copy();
    {
      QPainter painter(&shown);
      mask.Paint(painter);
    }
    QCOMPARE(shown, plain);

    // Through the window: a line stroke's marks are drawn and erased at every move.
    UseExpertTool(app, "LineSBtn");
    QWidget* box = view->canvas();
    BringToFront(view);
    QTest::mousePress(box, Qt::LeftButton, {}, QPoint(2, 2));
    QTest::mouseMove(box, QPoint(40, 20));
    QVERIFY(view->marks().IsSet(0, 0));
    QVERIFY(!view->marks().IsSet(7, 7));  // the 7 x 7 mark leaves a gap
    QTest::mouseMove(box, QPoint(3, 3));
    QTest::mouseMove(box, QPoint(1, 1));
    QTest::mouseMove(box, QPoint(30, 30));
    QTest::mouseMove(box, QPoint(2, 2));
    // Back in the start cell: one 7 x 7 square is left.
    QVERIFY(view->marks().IsSet(0, 0));
    QVERIFY(view->marks().IsSet(6, 6));
    QVERIFY(!view->marks().IsSet(8, 0));
    QTest::mouseRelease(box, Qt::LeftButton, {}, QPoint(2, 2));
    // The source view keeps its marks until it is next repainted.
    QVERIFY(!view->marks().Empty());
    view->Repaint();
    QCOMPARE(view->rendered(), plain);
  }

  // A window drawn again shows its picture without the marks of finished
  // strokes, however it comes to be drawn; the marks of a stroke still held stay.
  void MarksOfFinishedStrokesGoWhenTheViewIsRedrawn() {
    using Redraw = std::function<void(AppFixture&)>;
    struct Case {
      const char* name;
      QSize picture;
      Redraw redraw;
    };
    const std::vector<Case> cases = {
        {"repainted", {64, 48}, [](AppFixture& app) { app.source()->canvas()->repaint(); }},
        {"uncovered",
         {64, 48},
         [](AppFixture& app) {
           QMdiArea* area = app.form->mdiArea();
           QMdiSubWindow* cover = area->addSubWindow(new QWidget);
           cover->setGeometry(app.source()->frame()->geometry());
           cover->show();
           QCoreApplication::processEvents();
           delete cover;
         }},
        {"scrolled",
         {1200, 900},
         [](AppFixture& app) {
           QScrollBar* bar = app.source()->scroller()->verticalScrollBar();
           QVERIFY(bar->maximum() > 0);
           bar->setValue(bar->value() + 8);
         }},
    };
    for (const Case& c : cases) {
      AppFixture app;
      app.OpenPicture(c.picture.width(), c.picture.height());
      // A picture larger than its window is shown at 100 % and scrolled.
      Child<QAction>(*app.form, "ViewZoom100")->trigger();
      UseExpertTool(app, "RectangleSBtn");
      PictureWindow* view = app.source();
      QCoreApplication::processEvents();
      const QImage plain = view->rendered();

      // The marks' own paints keep them, after the release as well.
      Draw(view, 1, {{2, 2}, {{12, 2}}, {12, 2}});
      QCoreApplication::processEvents();
      QVERIFY2(view->marks().IsSet(0, 0), c.name);
      c.redraw(app);
      QCoreApplication::processEvents();
      QVERIFY2(view->marks().Empty(), c.name);
      QVERIFY2(view->rendered() == plain, c.name);

      // A deferred stroke is finished too; the band of the stroke being drawn stays.
      QWidget* box = view->canvas();
      Draw(view, 1, {{2, 2}, {{12, 2}}, {12, 2}}, Qt::ShiftModifier);
      QTest::mousePress(box, Qt::LeftButton, {}, QPoint(20, 20));
      QTest::mouseMove(box, QPoint(30, 30));
      QCoreApplication::processEvents();
      QVERIFY2(view->marks().IsSet(0, 0) && view->marks().IsSet(16, 16), c.name);
      c.redraw(app);
      QCoreApplication::processEvents();
      QVERIFY2(!view->marks().IsSet(0, 0), c.name);
      QVERIFY2(view->marks().IsSet(16, 16), c.name);
      QTest::mouseRelease(box, Qt::LeftButton, {}, QPoint(30, 30));
    }
  }

  void DeferredStrokesFormOneStepAndOnePass() {
    AppFixture app;
    app.OpenPicture(64, 48);
    UseExpertTool(app, "RectangleSBtn");
    PictureWindow* view = app.compressed();
    const std::string caption = view->Caption();
    const std::vector<std::uint8_t> before = app.picture().Levels.BlockLevelGrid;

    Draw(view, 1, {{2, 2}, {{12, 2}}, {12, 2}}, Qt::ShiftModifier);
    QVERIFY(app.form->regions().StrokesPending);
    Draw(view, 1, {{2, 20}, {{12, 30}}, {12, 30}}, Qt::ControlModifier);
    QVERIFY(app.form->regions().StrokesPending);
    QCOMPARE(app.passes, 0);
    // The grid changed at once, the marks stay, the output waits.
    QCOMPARE(app.Cell(1, 0), int(ExtraLevel::CompressMore));
    QVERIFY(!view->marks().Empty());
    QCOMPARE(view->Caption(), caption);
    QCOMPARE(app.picture().Levels.History.UndoCount, 1);

    Draw(view, 1, {{40, 30}, {}, {40, 30}});
    QVERIFY(!app.form->regions().StrokesPending);
    QCOMPARE(app.passes, 1);
    QVERIFY(view->marks().Empty());
    QCOMPARE(app.picture().Levels.History.UndoCount, 1);

    // One undo takes back all three strokes.
    Child<QAction>(*app.form, "Undo")->trigger();
    QVERIFY(app.picture().Levels.BlockLevelGrid == before);
    QCOMPARE(app.passes, 2);
  }

  // A pass started by a command ends the series too: the stroke after it is
  // an undo step of its own, and one Undo leaves the command's fill in place.
  void EveryPassEndsADeferredSeries() {
    using Action = std::function<void(MainWindow&)>;
    struct Case {
      const char* name;
      bool expert;
      Action prepare;
      Action pass;
    };
    const Action more = [](MainWindow& f) {
      QTest::mouseClick(Child<QToolButton>(f, "CompressMoreBtn"), Qt::LeftButton);
    };
    const std::vector<Case> cases = {
        {"More", false, [](MainWindow&) {}, more},
        {"&More", false, more,
         [](MainWindow& f) {
           QTest::mouseClick(Child<QToolButton>(f, "CompressEvenMoreBtn"), Qt::LeftButton);
         }},
        {"level double click", true, [](MainWindow&) {},
         [](MainWindow& f) {
           QTest::mouseDClick(Child<QToolButton>(f, "AdvCompressMoreSBtn"), Qt::LeftButton);
         }},
    };
    for (const Case& c : cases) {
      AppFixture app;
      app.OpenPicture(64, 48);
      if (c.expert) UseExpertTool(app, "RectangleSBtn");
      c.prepare(*app.form);
      PictureWindow* view = app.compressed();
      Draw(view, 1, {{2, 2}, {{12, 2}}, {12, 2}}, Qt::ShiftModifier);
      QVERIFY2(app.form->regions().StrokesPending, c.name);
      const int passes = app.passes;
      c.pass(*app.form);
      QVERIFY2(app.passes == passes + 1, c.name);
      QVERIFY2(!app.form->regions().StrokesPending, c.name);
      const std::vector<std::uint8_t> filled = app.picture().Levels.BlockLevelGrid;

      Draw(view, 1, {{40, 30}, {}, {40, 30}});
      QVERIFY2(app.picture().Levels.BlockLevelGrid != filled, c.name);
      Child<QAction>(*app.form, "Undo")->trigger();
      QVERIFY2(app.picture().Levels.BlockLevelGrid == filled, c.name);
    }
  }

  void AReleaseWithoutStrokeStillRecompresses() {
    AppFixture app;
    app.OpenPicture(32, 32);
    QTest::mouseRelease(app.compressed()->canvas(), Qt::LeftButton, {}, QPoint(4, 4));
    QCOMPARE(app.passes, 1);
    QTest::mouseRelease(app.compressed()->canvas(), Qt::LeftButton, Qt::ShiftModifier,
                        QPoint(4, 4));
    QCOMPARE(app.passes, 1);
    QVERIFY(app.form->regions().StrokesPending);
  }

  void MouseIsIgnoredWithoutAPicture() {
    AppFixture app;
    app.OpenPicture(32, 32);
    PictureWindow& view = *app.compressed();
    app.picture().PictureLoaded = false;
    Draw(&view, 1, {{2, 2}, {{20, 20}}, {20, 20}});
    QCOMPARE(app.passes, 0);
    QCOMPARE(view.dragState(), 0);
    QVERIFY(view.marks().Empty());
    QCOMPARE(app.picture().Levels.History.UndoCount, 0);
  }

  void UndoAndRedoKeysInAView() {
    AppFixture app;
    app.OpenPicture(64, 48);
    UseExpertTool(app, "RectangleSBtn");
    PictureWindow* view = app.source();
    view->setFocus();
    // Nothing to undo: the key does nothing.
    QTest::keyClick(view, Qt::Key_Z);
    QCOMPARE(app.passes, 0);

    Draw(view, 1, {{2, 2}, {}, {2, 2}});
    QCOMPARE(app.Cell(0, 0), 1);
    QTest::keyClick(view, Qt::Key_Z);
    QCOMPARE(app.Cell(0, 0), 0);
    QCOMPARE(app.passes, 2);
    QTest::keyClick(view, Qt::Key_X, Qt::ShiftModifier);
    QCOMPARE(app.Cell(0, 0), 1);
    QCOMPARE(app.passes, 3);
    QVERIFY(!Child<QAction>(*app.form, "Redo")->isEnabled());
  }
};

ZENTRIK_APP_TEST_MAIN(StrokeTest)
#include "stroke_test.moc"
