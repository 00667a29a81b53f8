// The picture windows' zoom steps and Fit, strokes and marks at any zoom,
// the side-by-side layout on open, linked views and the Window menu.
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <cmath>

#include "app/view_layout.h"
#include "app/zoom.h"
#include "app_fixture.h"

using namespace zentrik;
using namespace zentrik::test;

namespace {



// A rectangle stroke between two canvas positions.
void DrawBand(PictureWindow* view, QPoint from, QPoint to) {
  QWidget* box = view->canvas();
  QTest::mousePress(box, Qt::LeftButton, {}, from);
  QTest::mouseMove(box, to);
  QTest::mouseRelease(box, Qt::LeftButton, {}, to);
}

void UseRectangleTool(AppFixture& app) {
  app.Item("ExpertMode")->trigger();
  Child<QToolButton>(*app.form, "RectangleSBtn")->click();
}

// The viewport is the part of the scroll area left for the picture, without scroll bars, so a
// canvas no larger than this is wholly visible.
QSize Viewport(PictureWindow* view) { return view->scroller()->viewport()->size(); }

}  // namespace

// Qt Test runs each private slot as a test of its own. The slots build their own AppFixture, so
// zoom, links and window places do not carry over from one slot to the next.
class ViewZoomTest : public QObject {
  Q_OBJECT

 private slots:
  // The rows run in order on one fixture, and each starts from the zoom the row before left.
  // Inserting, removing or moving a row therefore changes what the later rows must expect.
  void StepsAndTheirShortcuts() {
    AppFixture app;
    app.OpenPicture(64, 48);
    struct Step {
      const char* name;
      Qt::Key key;  // with Ctrl; Qt::Key_unknown: the item is triggered
      const char* item;
      double zoom;
      const char* checked;
    };
    // The two Zoomx2 rows show that switching it off does not restore Fit: it goes from Fit to 200
    // %, then to 100 % with ViewZoom100 checked. The third Ctrl++ finds no step above 4 and must
    // leave the zoom there.
    const Step steps[] = {
        {"opened fitted, at 100 % as it is small", Qt::Key_unknown, nullptr, 1, "ViewFit"},
        {"Ctrl++", Qt::Key_Plus, nullptr, 2, "ViewZoom200"},
        {"Ctrl++ again", Qt::Key_Plus, nullptr, 4, "ViewZoom400"},
        {"Ctrl++ at the last step", Qt::Key_Plus, nullptr, 4, "ViewZoom400"},
        {"Ctrl+-", Qt::Key_Minus, nullptr, 2, "ViewZoom200"},
        {"Ctrl+1", Qt::Key_1, nullptr, 1, "ViewZoom100"},
        {"Ctrl+- below 100 %", Qt::Key_Minus, nullptr, 0.5, "ViewZoom50"},
        {"Ctrl+- again", Qt::Key_Minus, nullptr, 0.25, "ViewZoom25"},
        {"Ctrl+0", Qt::Key_0, nullptr, 1, "ViewFit"},
        {"Zoom x 2", Qt::Key_unknown, "Zoomx2", 2, "ViewZoom200"},
        {"Zoom x 2 off", Qt::Key_unknown, "Zoomx2", 1, "ViewZoom100"},
        {"400 % item", Qt::Key_unknown, "ViewZoom400", 4, "ViewZoom400"},
    };
    for (const Step& s : steps) {
      // The first row has neither key nor item, so it checks the state right after opening.
      if (s.key != Qt::Key_unknown) QTest::keyClick(app.form.get(), s.key, Qt::ControlModifier);
      if (s.item) app.Item(s.item)->trigger();
      // Both windows are checked though the key goes to the form, because the views are linked by
      // default.
      for (PictureWindow* view : {app.source(), app.compressed()}) {
        QVERIFY2(view->zoom() == s.zoom, s.name);
        QVERIFY2(view->canvas()->size() == ViewSize(QSize(64, 48), s.zoom), s.name);
      }
      QVERIFY2(app.Item(s.checked)->isChecked(), s.name);
      // The comparison goes through QString so that the texts are compared, not the addresses of
      // two string literals. Fit does not count as Zoomx2 even if it should come to exactly 2.
      QVERIFY2(app.Item("Zoomx2")->isChecked() == (s.zoom == 2 && s.checked != QString("ViewFit")),
               s.name);
      QVERIFY2(app.form->zoomed() == app.Item("Zoomx2")->isChecked(), s.name);
    }
  }

  // Fit shows the whole of a large picture at the largest zoom that fits,
  // and follows the window when it is resized.
  // A zoom chosen before any picture is open is the zoom of the next picture's
  // windows, and the menu items still say so once they are open.
  void ZoomChosenBeforeOpeningStays() {
    AppFixture app;
    app.Item("Zoomx2")->trigger();
    app.OpenPicture(64, 48);
    // Pending events run before the checks, so a change of zoom that opening had merely queued
    // would show here.
    QCoreApplication::processEvents();
    QCOMPARE(app.source()->zoomFactor(), 2.0);
    QCOMPARE(app.compressed()->zoomFactor(), 2.0);
    QVERIFY(app.Item("Zoomx2")->isChecked());
    QVERIFY(app.Item("ViewZoom200")->isChecked());
    QVERIFY(app.form->zoomed());
  }

  void FitShowsTheWholePicture() {
    AppFixture app;
    app.OpenPicture(1200, 900);
    for (PictureWindow* view : {app.source(), app.compressed()}) {
      // The picture is too large for either window at 100 %, so a fitted zoom has to be below 1.
      // Otherwise the checks below would say nothing about shrinking.
      QVERIFY(view->zoom() < 1);
      const QSize shown = view->canvas()->size();
      QVERIFY(Viewport(view).width() >= shown.width());
      QVERIFY(Viewport(view).height() >= shown.height());
      QCOMPARE(view->scroller()->verticalScrollBar()->maximum(), 0);
      // One side is as long as the room allows.
      const QSize room = view->room();
      // Canvas sides are whole pixels, so the limiting side may end one pixel short of the room.
      // The other side may be much shorter, as the picture keeps its proportions.
      QVERIFY(shown.width() >= room.width() - 1 || shown.height() >= room.height() - 1);
      QCOMPARE(view->zoom(), FitZoom(QSize(1200, 900), room));
    }
    PictureWindow* view = app.source();
    const double before = view->zoom();
    // Both sides shrink, so the zoom must drop whichever of them limits it. No events are
    // processed before the checks: the new fit has to be in place when resize returns.
    view->frame()->resize(view->frame()->size() - QSize(100, 100));
    QVERIFY(view->zoom() < before);
    QVERIFY(Viewport(view).width() >= view->canvas()->width());
    QVERIFY(Viewport(view).height() >= view->canvas()->height());
  }

  // Strokes land on the cells under the pointer at every zoom, and their marks
  // are drawn at the zoom.
  void StrokesAtEveryZoom() {
    struct Case {
      const char* item;
      double zoom;
    };
    const Case cases[] = {{"ViewZoom25", 0.25},
                          {"ViewZoom50", 0.5},
                          {"ViewZoom100", 1},
                          {"ViewZoom200", 2},
                          {"ViewZoom400", 4}};
    // Picture positions 20,12 to 43,28: cells 2,1 to 5,3.
    const QPoint from(20, 12);
    const QPoint to(43, 28);
    std::vector<QPoint> expected;
    // The cells are 8 picture pixels wide and high: 20 / 8 gives column 2 and 43 / 8 column 5. The
    // 12 cells are listed row by row, and as vectors are compared below, PaintedCells must give
    // the same order.
    for (int y = 1; y <= 3; ++y)
      for (int x = 2; x <= 5; ++x) expected.emplace_back(x, y);
    for (const Case& c : cases) {
      // A new fixture for each zoom keeps the cells painted in one case out of the next.
      AppFixture app;
      app.OpenPicture(64, 48);
      UseRectangleTool(app);
      app.Item(c.item)->trigger();
      PictureWindow* view = app.compressed();
      QCOMPARE(view->zoom(), c.zoom);
      // Gives the view position for a picture position. Rounding up keeps it from mapping back to
      // a point before the one meant: at 25 %, x 43 becomes 10.75 and then 11, and 11 / 0.25 is
      // 44, still in the cell from 40 to 47.
      const auto at = [&](QPoint p) {
        return QPoint(static_cast<int>(std::ceil(p.x() * c.zoom)),
                      static_cast<int>(std::ceil(p.y() * c.zoom)));
      };
      // The stroke is sent in separate steps because its start and its marks are read while the
      // button is still down.
      QTest::mousePress(view->canvas(), Qt::LeftButton, {}, at(from));
      QVERIFY2(view->strokeStart() == PicturePoint(at(from), c.zoom), c.item);
      QTest::mouseMove(view->canvas(), at(to));
      // The band's corner is at the view position of the cells' corner.
      const int left = ViewCoordinate(16, c.zoom);
      const int top = ViewCoordinate(8, c.zoom);
      QVERIFY2(view->marks().IsSet(left, top), c.item);
      // The pixel diagonally inside the corner must be clear: the band is an outline one view
      // pixel thick, which does not grow with the zoom.
      QVERIFY2(!view->marks().IsSet(left + 1, top + 1), c.item);
      QTest::mouseRelease(view->canvas(), Qt::LeftButton, {}, at(to));
      QVERIFY2(app.PaintedCells() == expected, c.item);
    }
  }

  // Below 100 % the picture is averaged; above it every picture pixel is a
  // square of one colour.
  void ScaledViewsAreSmoothBelowAndBlockyAbove() {
    AppFixture app;
    app.OpenPicture(64, 48);
    app.Item("ViewZoom100")->trigger();
    // The 100 % rendering is the reference for both scaled ones, so it is taken before the zoom
    // changes.
    const QImage actual = app.source()->rendered();
    app.Item("ViewZoom50")->trigger();
    const QImage half = app.source()->rendered();
    QCOMPARE(half.size(), QSize(32, 24));
    // The last point is the bottom right pixel of the half-size view, whose source block is 62,46
    // to 63,47, so the edge of the picture is covered too.
    for (const QPoint p : {QPoint(3, 3), QPoint(20, 11), QPoint(31, 23)}) {
      int sum[3] = {0, 0, 0};
      for (int dy = 0; dy < 2; ++dy) {
        for (int dx = 0; dx < 2; ++dx) {
          const QRgb c = actual.pixel(2 * p.x() + dx, 2 * p.y() + dy);
          sum[0] += qRed(c);
          sum[1] += qGreen(c);
          sum[2] += qBlue(c);
        }
      }
      const QRgb shown = half.pixel(p);
      // The division by 4 drops the remainder and the scaler may round in its own way, so two
      // levels of difference are allowed.
      QVERIFY(std::abs(qRed(shown) - sum[0] / 4) <= 2);
      QVERIFY(std::abs(qGreen(shown) - sum[1] / 4) <= 2);
      QVERIFY(std::abs(qBlue(shown) - sum[2] / 4) <= 2);
    }
    app.Item("ViewZoom400")->trigger();
    const QImage four = app.source()->rendered();
    for (const QPoint p : {QPoint(0, 0), QPoint(17, 9), QPoint(63, 47)}) {
      // d runs through the 4 by 4 block of one picture pixel, d % 4 across and d / 4 down. For
      // 17,9 that is 68,36 to 71,39. The match is exact, since enlarging must not blend
      // neighbours.
      for (int d = 0; d < 16; ++d)
        QCOMPARE(four.pixel(4 * p.x() + d % 4, 4 * p.y() + d / 4), actual.pixel(p));
    }
  }

  void TileGeometry() {
    struct Case {
      const char* name;
      QSize picture;
      bool side_by_side;
    };
    // The wide picture is the one expected one above the other: half the width of 1000 would show
    // its 1800 pixels at about 0.28, the full width at about 0.56, and its height of 300 still
    // fits half of 600.
    const Case cases[] = {
        {"tall", {300, 900}, true},
        {"square", {800, 800}, true},
        {"wide", {1800, 300}, false},
        {"small", {40, 30}, true},
    };
    const QSize area(1000, 600);
    const QSize extra(8, 30);
    for (const Case& c : cases) {
      const TiledViews t = TileViews(area, c.picture, extra);
      QVERIFY2(t.side_by_side == c.side_by_side, c.name);
      // The | of two QRects is their bounding rectangle. Together with the next check it says that
      // the views reach all edges of the area without overlapping.
      QVERIFY2((t.first | t.second) == QRect(QPoint(0, 0), area), c.name);
      QVERIFY2(!t.first.intersects(t.second), c.name);
    }

    // The same pictures now go through the real window, whose area has its own size, so the places
    // are compared with each other and not with fixed numbers.
    for (const Case& c : cases) {
      AppFixture app;
      app.OpenPicture(c.picture.width(), c.picture.height());
      const QRect source = app.source()->frame()->geometry();
      const QRect compressed = app.compressed()->frame()->geometry();
      const QRect area_rect(QPoint(0, 0), app.form->mdiArea()->viewport()->size());
      QVERIFY2(area_rect.contains(source) && area_rect.contains(compressed), c.name);
      QVERIFY2(!source.intersects(compressed), c.name);
      if (c.side_by_side) {
        // QRect's right and bottom are the last column and row inside it, so strictly less means
        // that none is shared.
        QVERIFY2(source.top() == compressed.top() && source.right() < compressed.left(), c.name);
      } else {
        QVERIFY2(source.left() == compressed.left() && source.bottom() < compressed.top(), c.name);
      }
      // Window > Tile puts moved windows back.
      app.compressed()->frame()->move(5, 5);
      app.Item("WindowTile")->trigger();
      QVERIFY2(app.compressed()->frame()->geometry() == compressed, c.name);
    }
  }

  void LinkedViewsScrollAndZoomTogether() {
    AppFixture app;
    app.OpenPicture(1200, 900);
    // Fit leaves nothing to scroll, so the views first go to 100 %, where the picture is larger
    // than its window.
    QTest::keyClick(app.form.get(), Qt::Key_1, Qt::ControlModifier);
    QScrollBar* source_bar = app.source()->scroller()->verticalScrollBar();
    QScrollBar* compressed_bar = app.compressed()->scroller()->verticalScrollBar();
    QScrollBar* compressed_across = app.compressed()->scroller()->horizontalScrollBar();
    // A scroll bar cuts values to its range. Without this much room the 150 set below could be
    // cut, and the comparison would not test the link as meant.
    QVERIFY(source_bar->maximum() > 200);
    QVERIFY(app.Item("LinkViews")->isChecked());
    source_bar->setValue(150);
    QCOMPARE(compressed_bar->value(), 150);
    app.source()->scroller()->horizontalScrollBar()->setValue(70);
    QCOMPARE(compressed_across->value(), 70);

    // Zooming one zooms the other, and both keep showing the same place.
    app.form->mdiArea()->setActiveSubWindow(app.compressed()->frame());
    QTest::keyClick(app.form.get(), Qt::Key_Plus, Qt::ControlModifier);
    QCOMPARE(app.source()->zoom(), 2.0);
    QCOMPARE(app.compressed()->zoom(), 2.0);
    QCOMPARE(app.source()->scrolledTo(), app.compressed()->scrolledTo());

    app.Item("LinkViews")->trigger();
    QVERIFY(!app.form->viewsLinked());
    const int before = compressed_bar->value();
    source_bar->setValue(source_bar->value() + 40);
    QCOMPARE(compressed_bar->value(), before);
    QTest::keyClick(app.form.get(), Qt::Key_Minus, Qt::ControlModifier);
    QCOMPARE(app.compressed()->zoom(), 1.0);
    QCOMPARE(app.source()->zoom(), 2.0);

    // Linking again brings the other view to the active one's place.
    app.Item("LinkViews")->trigger();
    QCOMPARE(app.source()->scrolledTo(), app.compressed()->scrolledTo());
  }

  // Ctrl+wheel zooms one step, keeping the picture under the pointer in place.
  void CtrlWheelZoomsAtThePointer() {
    AppFixture app;
    app.OpenPicture(1200, 900);
    app.Item("ViewZoom100")->trigger();
    PictureWindow* view = app.source();
    // The pointer is fixed in viewport coordinates, while the canvas grows and moves beneath it.
    // Its canvas position must therefore be worked out again after the zoom. For a canvas starting
    // at its top left corner, picture position 40,30 moves to 80,60, so the view has to scroll by
    // 40,30.
    const QPoint pointer(40, 30);
    const QPoint canvas_at = view->canvas()->mapFrom(view->scroller()->viewport(), pointer);
    const QPoint under = view->picturePosition(canvas_at);
    // An angle delta of 120 is one notch of a common wheel, as Qt counts in eighths of a degree.
    QWheelEvent wheel(QPointF(canvas_at), view->canvas()->mapToGlobal(QPointF(canvas_at)), QPoint(),
                      QPoint(0, 120), Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view->canvas(), &wheel);
    QCOMPARE(view->zoom(), 2.0);
    QCOMPARE(app.compressed()->zoom(), 2.0);
    const QPoint now = view->canvas()->mapFrom(view->scroller()->viewport(), pointer);
    QCOMPARE(view->picturePosition(now), under);
  }

  void WindowMenuCyclesAndListsTheViews() {
    AppFixture app;
    app.OpenPicture(64, 48);
    QMdiArea* area = app.form->mdiArea();
    area->setActiveSubWindow(app.source()->frame());
    // With two windows a second press must come back to the source view, which also restores the
    // starting state for the next key.
    for (const auto& key : {Qt::Key_Tab, Qt::Key_F6}) {
      QTest::keyClick(app.form.get(), key, Qt::ControlModifier);
      QCOMPARE(area->activeSubWindow(), app.compressed()->frame());
      QTest::keyClick(app.form.get(), key, Qt::ControlModifier);
      QCOMPARE(area->activeSubWindow(), app.source()->frame());
    }
    QMenu* menu = app.form->windowMenu();
    // The menu is never popped up here, so the signal is sent by hand to let the window list be
    // brought up to date before it is read.
    emit menu->aboutToShow();
    QStringList listed;
    for (QAction* item : menu->actions()) {
      if (item->text().startsWith('&') && item->isCheckable()) listed << item->text();
    }
    QCOMPARE(listed.size(), 2);
    // Either order of the two windows in the list is accepted.
    QVERIFY(listed[0].endsWith(app.source()->frame()->windowTitle()) ||
            listed[1].endsWith(app.source()->frame()->windowTitle()));
    // Items of the list activate their window.
    for (QAction* item : menu->actions()) {
      // The title is matched at the end because the item's text has a mnemonic in front of it. The
      // source view is active before this, so the activation is a real change.
      if (item->text().endsWith(app.compressed()->frame()->windowTitle())) item->trigger();
    }
    QCOMPARE(area->activeSubWindow(), app.compressed()->frame());

    // The View and Window menus come after Options, before Help.
    QStringList bar;
    for (QAction* top : app.form->menuBar()->actions()) bar << top->text();
    QCOMPARE(bar, QStringList({"&File", "&Edit", "&Options", "&View", "&Window", "&Help"}));
  }
};

ZENTRIK_APP_TEST_MAIN(ViewZoomTest)
#include "view_zoom_test.moc"
