// What the window shows beyond the two plain views: the split window, the
// difference view, the region tint, the output size in the status bar, the
// workspace hint and Open Recent; and the press that only activates a window.
#include "app/view_modes.h"

#include <QClipboard>
#include <QFileInfo>
#include <QLabel>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPainter>
#include <QStatusBar>
#include <QWheelEvent>
#include <functional>

#include "app/difference_view.h"
#include "app/region_tint.h"
#include "app/split_compare.h"
#include "app_fixture.h"
#include "regions/level_grids.h"
#include "regions/region_history.h"

using namespace zentrik;
using namespace zentrik::test;

namespace {

// The channels are ints so that colour functions can calculate freely. LoadPixels narrows each one
// to a byte, so a value outside 0 to 255 would wrap around instead of being clamped.
struct Rgb {
  int r, g, b;
};

// Fills a view's bitmap through its picture port, one colour per pixel.
void LoadPixels(PictureWindow* view, int width, int height,
                const std::function<Rgb(int, int)>& colour) {
  // The size given here replaces whatever the view held, and all rows must be written before
  // EndBitmapUpdate closes the update.
  Bitmap& bitmap = view->BeginBitmapUpdate(width, height, 24);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = bitmap.TopDownRow(y);
    for (int x = 0; x < width; ++x) {
      const Rgb c = colour(x, y);
      // Pixels are stored blue first, three bytes each: Rgb{116, 100, 100} goes into the row as
      // 100, 100, 116.
      row[3 * x] = static_cast<std::uint8_t>(c.b);
      row[3 * x + 1] = static_cast<std::uint8_t>(c.g);
      row[3 * x + 2] = static_cast<std::uint8_t>(c.r);
    }
  }
  view->EndBitmapUpdate();
  view->Repaint();
}

// Copies the stored pixels, not what is drawn, so a test can compare the bytes before and after an
// overlay is switched on. Only Width() * 3 bytes of each row are taken, which leaves out any
// padding at the row's end and fits 24-bit bitmaps only.
std::vector<std::uint8_t> BitmapBytes(const PictureWindow* view) {
  const Bitmap& bitmap = view->ViewBitmap();
  std::vector<std::uint8_t> bytes;
  for (int y = 0; y < bitmap.Height(); ++y) {
    const std::uint8_t* row = bitmap.TopDownRow(y);
    bytes.insert(bytes.end(), row, row + bitmap.Width() * 3);
  }
  return bytes;
}

// A click on a window in the back only activates it, as
// APressThatOnlyActivatesAWindowPaintsNothing shows, so a test that means to paint calls this
// first.
void BringToFront(PictureWindow* view) {
  view->frame()->mdiArea()->setActiveSubWindow(view->frame());
}

// Types a quality into the quality box and enters it: one pass.
void EnterQuality(AppFixture& app, const char* quality) {
  // With everything selected, the typed digits replace the old quality. Without it they would be
  // inserted into the old text and give another number.
  auto* edit = Child<QLineEdit>(*app.form, "Qual");
  edit->setFocus();
  edit->selectAll();
  QTest::keyClicks(edit, quality);
  QTest::keyClick(edit, Qt::Key_Return);
}


// A colour drawn over another as the window draws it.
QRgb Over(QRgb below, const QColor& tint) {
  // The expected colour comes from QPainter's own blending on one RGB32 pixel, so it is rounded as
  // a painted tint is. A blend worked out by hand could be off by one level and fail an exact
  // comparison.
  QImage pixel(1, 1, QImage::Format_RGB32);
  pixel.setPixel(0, 0, below);
  QPainter painter(&pixel);
  painter.fillRect(0, 0, 1, 1, tint);
  painter.end();
  return pixel.pixel(0, 0);
}

// Climbs from the widget itself through its parents to the first MDI frame. The result is null
// when the widget is null or sits in no frame.
QMdiSubWindow* FrameOf(QWidget* widget) {
  while (widget && !qobject_cast<QMdiSubWindow*>(widget)) widget = widget->parentWidget();
  return qobject_cast<QMdiSubWindow*>(widget);
}

// The titles the Window menu lists for the picture windows.
QStringList WindowMenuTitles(MainWindow& form) {
  QMenu* menu = form.windowMenu();
  // The menu is never opened here, so the signal that comes before showing it is emitted by hand.
  // The entries are then read in the state a user would see.
  emit menu->aboutToShow();
  QStringList titles;
  bool after_separator = false;
  for (QAction* item : menu->actions()) {
    // The commands before the first separator are passed over. Further separators are skipped too,
    // so they never count as titles.
    if (item->isSeparator()) {
      after_separator = true;
      continue;
    }
    if (after_separator) titles << item->text();
  }
  return titles;
}

}  // namespace

// Qt Test runs the private slots in the order they are declared. Tests that need a window build
// their own AppFixture, and those that run at two zoom factors build one for each, so grids, pass
// counts and menu choices do not carry over within the process.
class ViewModesTest : public QObject {
  Q_OBJECT

 private slots:
  // The scale has four stretches with corners at 64, 128 and 192. Halfway along the first, 32
  // gives blue 128; halfway along the second, 96 gives red 128 and blue 127, the two always
  // sharing 255. Values below 0 or above 255 take the colour of the nearer end, as -5 and 400
  // check.
  void HeatScaleRunsFromBlackOverBlueRedYellowToWhite() {
    const struct {
      int value;
      QRgb colour;
    } cases[] = {
        {0, qRgb(0, 0, 0)},         {32, qRgb(0, 0, 128)},  {64, qRgb(0, 0, 255)},
        {96, qRgb(128, 0, 127)},    {128, qRgb(255, 0, 0)}, {192, qRgb(255, 255, 0)},
        {255, qRgb(255, 255, 255)}, {-5, qRgb(0, 0, 0)},    {400, qRgb(255, 255, 255)},
    };
    for (const auto& c : cases) {
      QVERIFY2(HeatColour(c.value) == c.colour, QByteArray::number(c.value));
    }
  }

  // A known pair loaded into the two views: every pixel of the compressed view
  // shows the largest channel difference times four on the heat scale, and
  // neither bitmap changes.
  void DifferenceViewShowsTheAmplifiedDifferenceOfAKnownPair() {
    AppFixture app;
    app.OpenPicture(16, 8);
    // The source is 100 in every channel, so each row states its distance from that. The direction
    // does not count: 68 lies 32 below and gives 32 x 4 = 128, red, and in the last row 104 and 96
    // are both 4 away.
    const struct {
      Rgb compressed;
      QRgb shown;
    } cases[] = {
        {{100, 100, 100}, qRgb(0, 0, 0)},       // equal
        {{116, 100, 100}, qRgb(0, 0, 255)},     // 16 x 4 = 64: blue
        {{100, 68, 100}, qRgb(255, 0, 0)},      // 32 in green: red
        {{148, 90, 110}, qRgb(255, 255, 0)},    // the largest of 48, 10, 10: yellow
        {{100, 100, 30}, qRgb(255, 255, 255)},  // 70 x 4, clamped: white
        {{104, 96, 100}, qRgb(0, 0, 64)},       // 4 x 4 = 16
    };
    const int count = static_cast<int>(std::size(cases));
    LoadPixels(app.source(), 16, 8, [](int, int) { return Rgb{100, 100, 100}; });
    // Each case fills one whole column, so any row can be sampled below. The columns after the
    // cases equal the source.
    LoadPixels(app.compressed(), 16, 8, [&](int x, int) {
      return x < count ? cases[x].compressed : Rgb{100, 100, 100};
    });
    const std::vector<std::uint8_t> source_bytes = BitmapBytes(app.source());
    const std::vector<std::uint8_t> compressed_bytes = BitmapBytes(app.compressed());
    const QImage plain = app.compressed()->rendered();

    app.Item("ShowDifference1")->trigger();
    const QImage shown = app.compressed()->rendered();
    for (int x = 0; x < count; ++x) {
      QVERIFY2(shown.pixel(x, 3) == cases[x].shown, QByteArray::number(x));
    }
    QCOMPARE(BitmapBytes(app.source()), source_bytes);
    QCOMPARE(BitmapBytes(app.compressed()), compressed_bytes);
    QCOMPARE(app.passes, 0);

    // A new picture in either view is compared at once.
    LoadPixels(app.source(), 16, 8, [](int, int) { return Rgb{116, 100, 100}; });
    // The source is now 116 in red. Column 0 of the compressed view is still 100, so 16 x 4 = 64
    // shows blue; column 1 holds 116 itself and turns black. A difference image kept from the
    // earlier source would show these two the other way round.
    QCOMPARE(app.compressed()->rendered().pixel(0, 0), qRgb(0, 0, 255));
    QCOMPARE(app.compressed()->rendered().pixel(1, 0), qRgb(0, 0, 0));

    // The second trigger switches the difference off. The compressed view must then show its own
    // picture again, whatever is loaded into the source.
    app.Item("ShowDifference1")->trigger();
    LoadPixels(app.source(), 16, 8, [](int, int) { return Rgb{100, 100, 100}; });
    QCOMPARE(app.compressed()->rendered(), plain);
  }

  void DifferenceViewFollowsEveryPass() {
    AppFixture app;
    app.OpenPicture(48, 32);
    app.Item("ShowDifference1")->trigger();
    for (const char* quality : {"20", "90"}) {
      EnterQuality(app, quality);
      // The expectation is built from the plain pictures that shownImage() gives, which stay free
      // of the difference; rendered() is what the view draws with it. It is recomputed after each
      // quality, so a view still showing the previous pass's difference fails.
      const QImage expected =
          DifferenceHeatMap(app.source()->shownImage(), app.compressed()->shownImage());
      QVERIFY(!expected.isNull());
      QCOMPARE(app.compressed()->rendered(), expected);
    }
    QVERIFY(app.passes >= 2);
    // Guards against an empty success: the view must draw something other than the plain
    // compressed picture.
    QVERIFY(app.compressed()->rendered() != app.compressed()->shownImage());
  }

  // While the compressed view shows the difference, the status bar says what
  // it shows and gives the scale: at every tick the colour of that many levels
  // of difference. The legend goes with the difference, with the split window
  // in its place and with the picture.
  void DifferenceViewHasACaptionAndAScaleInLevels() {
    AppFixture app;
    app.OpenPicture(16, 8);
    auto* legend = app.form->findChild<DifferenceLegend*>("DifferenceLegend");
    // A failed QVERIFY returns from the test, so the pointer is not used when the legend is
    // missing. The legend exists from the start and is only shown and hidden.
    QVERIFY(legend);
    QVERIFY(!legend->isVisible());
    app.Item("ShowDifference1")->trigger();
    QVERIFY(legend->isVisible());
    QCOMPARE(legend->caption()->text(), QString::fromUtf8("Difference \u00d74:"));
    QCOMPARE(legend->caption()->statusTip(),
             QString::fromUtf8("The compressed window shows |compressed \u2212 source|, the largest "
                               "of the three channel differences, \u00d74 on the heat scale; the "
                               "numbers are levels of 0 to 255"));

    const QImage scale = legend->scale()->grab().toImage();
    // The last tick's column must lie inside the grabbed image, otherwise the pixel reads below
    // would fall outside it.
    QVERIFY(scale.width() > DifferenceScale::TickColumn(kDifferenceTicks.back()));
    const struct {
      int levels;
      QRgb colour;
    } ticks[] = {
        {0, qRgb(0, 0, 0)},         {8, qRgb(0, 0, 128)},     {16, qRgb(0, 0, 255)},
        {32, qRgb(255, 0, 0)},      {48, qRgb(255, 255, 0)},  {64, qRgb(255, 255, 255)},
    };
    // The loop indexes both lists with one counter, so their lengths are compared first.
    QCOMPARE(std::size(ticks), kDifferenceTicks.size());
    for (std::size_t i = 0; i < std::size(ticks); ++i) {
      QCOMPARE(kDifferenceTicks[i], ticks[i].levels);
      const QRgb shown = scale.pixel(DifferenceScale::TickColumn(ticks[i].levels), scale.height() / 2);
      QVERIFY2(shown == ticks[i].colour, QByteArray::number(ticks[i].levels));
      // The same colour as a pixel of that difference in the view.
      QCOMPARE(shown, HeatColour(ticks[i].levels * kDifferenceGain));
    }

    // The difference stays switched on while the split window covers for the views. That is why
    // the legend comes back when the split closes, with no second trigger of ShowDifference1.
    app.Item("SplitCompare1")->trigger();
    QCoreApplication::processEvents();
    QVERIFY(!legend->isVisible());
    app.Item("SplitCompare1")->trigger();
    QCoreApplication::processEvents();
    QVERIFY(legend->isVisible());
    app.Item("ShowDifference1")->trigger();
    QVERIFY(!legend->isVisible());
    // Switched on again so that closing the picture has a visible legend to hide. Without this the
    // last check would hold before Close1 did anything.
    app.Item("ShowDifference1")->trigger();
    app.Item("Close1")->trigger();
    QCoreApplication::processEvents();
    QVERIFY(!legend->isVisible());
  }

  void SplitCompareShowsSourceLeftAndCompressedRightOfTheDivider() {
    for (int factor : {1, 2}) {
      AppFixture app;
      if (factor == 2) app.Item("Zoomx2")->trigger();
      app.OpenPicture(64, 48);
      app.Item("SplitCompare1")->trigger();
      QCoreApplication::processEvents();
      auto* split = app.form->findChild<SplitCompareView*>("SplitCompare");
      QVERIFY(split);
      QVERIFY(split->isVisible());
      QVERIFY(!app.source()->frame()->isVisible());
      QVERIFY(!app.compressed()->frame()->isVisible());
      QCOMPARE(split->size(), QSize(64, 48) * factor);
      // The divider counts picture columns, not widget pixels, so it starts at 64 / 2 = 32 at both
      // zoom factors although the widget is 128 wide at the second.
      QCOMPARE(split->divider(), 32);
      // The title says which side is which, its tooltip gives both sizes.
      QMdiSubWindow* frame = FrameOf(split);
      QCOMPARE(frame->windowTitle(), QString("Split: source | compressed, %1 %").arg(100 * factor));
      const QString caption = frame->toolTip();
      QVERIFY2(caption.contains(QString::fromStdString(app.source()->Caption())) &&
                   caption.contains(QString::fromStdString(app.compressed()->Caption())),
               caption.toUtf8());

      // Mouse positions are in widget pixels. At factor 2 the press lands at x = 20, which is
      // divided back to picture column 10, and the divider jumps there without a drag.
      QTest::mousePress(split, Qt::LeftButton, {}, QPoint(10, 5) * factor);
      QCOMPARE(split->divider(), 10);
      QTest::mouseMove(split, QPoint(40, 5) * factor);
      QTest::mouseRelease(split, Qt::LeftButton, {}, QPoint(40, 5) * factor);
      QCOMPARE(split->divider(), 40);
      // A plain arrow key moves the divider by 8 columns, 40 to 32, and with Shift by one, 32 to
      // 33. End takes it to the picture's width, 64.
      QTest::keyClick(split, Qt::Key_Left);
      QCOMPARE(split->divider(), 32);
      QTest::keyClick(split, Qt::Key_Right, Qt::ShiftModifier);
      QCOMPARE(split->divider(), 33);
      QTest::keyClick(split, Qt::Key_End);
      QCOMPARE(split->divider(), 64);
      // The position is beyond the right edge at either zoom, and the divider stops at the
      // picture's width.
      QTest::mousePress(split, Qt::LeftButton, {}, QPoint(500, 5));
      QCOMPARE(split->divider(), 64);
      QTest::mouseRelease(split, Qt::LeftButton, {}, QPoint(500, 5));

      split->setDivider(40);
      const QImage shown = split->rendered();
      const QImage& before = app.source()->shownImage();
      const QImage& after = app.compressed()->shownImage();
      bool differ = false;
      // With the divider at 40, the samples stay at 38 or less on the left and 41 or more on the
      // right, clear of the line drawn between the halves. The split image is read at zoomed
      // positions and the two pictures at unzoomed ones.
      for (int y : {0, 5, 40}) {
        for (int x : {0, 20, 38}) {
          QCOMPARE(shown.pixel(x * factor, y * factor), before.pixel(x, y));
        }
        for (int x : {41, 50, 63}) {
          QCOMPARE(shown.pixel(x * factor, y * factor), after.pixel(x, y));
          differ = differ || before.pixel(x, y) != after.pixel(x, y);
        }
      }
      QVERIFY(differ);  // the two halves really come from different pictures

      app.Item("SplitCompare1")->trigger();
      QCoreApplication::processEvents();
      // findChild also finds hidden widgets, so a null result means the split view is gone and not
      // merely out of sight.
      QVERIFY(!app.form->findChild<SplitCompareView*>("SplitCompare"));
      QVERIFY(app.source()->frame()->isVisible());
      QVERIFY(app.compressed()->frame()->isVisible());
    }
  }

  // A picture larger than the workspace: the split window takes the place of
  // the two views at their zoom, Fit showing the whole picture with the
  // divider on the screen, and every zoom command works on it.
  void SplitCompareFollowsTheZoomOfAPictureLargerThanTheWorkspace() {
    AppFixture app;
    app.OpenPicture(1600, 1200);
    QCoreApplication::processEvents();
    // The union of two QRects is the smallest rectangle around both. It is taken before the split
    // window hides the two frames, and the split frame must fill exactly this space.
    const QRect views =
        app.source()->frame()->geometry() | app.compressed()->frame()->geometry();
    QCOMPARE(WindowMenuTitles(*app.form).size(), 2);
    app.Item("SplitCompare1")->trigger();
    QCoreApplication::processEvents();
    auto* split = app.form->findChild<SplitCompareView*>("SplitCompare");
    QVERIFY(split);
    QMdiSubWindow* frame = FrameOf(split);
    QCOMPARE(frame->geometry(), views);
    const QRect area(QPoint(0, 0), app.form->mdiArea()->viewport()->size());
    QVERIFY(area.contains(frame->geometry()));

    // Fit: the whole picture is on the screen, the divider in its middle.
    QVERIFY(app.Item("ViewFit")->isChecked());
    QVERIFY(split->zoom() < 1);
    QCOMPARE(split->size(), ViewSize(QSize(1600, 1200), split->zoom()));
    // The visible region is clipped by every parent, so it equals the widget's rectangle only when
    // no part of the picture is scrolled away or cut off.
    QCOMPARE(split->visibleRegion().boundingRect(), split->rect());
    QCOMPARE(split->divider(), 800);
    // The divider is at picture column 800, so its place in the shrunken view is worked out from
    // the zoom before the grabbed image is sampled.
    const int column = ViewCoordinate(800, split->zoom());
    const QImage shown = split->grab().toImage();
    const QRgb line = shown.pixel(column, split->height() / 4);
    QVERIFY(qRed(line) >= 219 && qGreen(line) >= 219 && qBlue(line) >= 219);
    const QString percent = QString::number(qRound(100 * split->zoom())) + " %";
    QCOMPARE(frame->windowTitle(), "Split: source | compressed, " + percent);
    QCOMPARE(Child<QLabel>(*app.form, "ZoomL")->text(), percent);
    // The two views behind it are not listed.
    const QStringList titles = WindowMenuTitles(*app.form);
    QCOMPARE(titles.size(), 1);
    QVERIFY2(titles.front().contains("Split"), qPrintable(titles.front()));

    struct Step {
      const char* item;
      double zoom;  // 0: below the one before
    };
    // The order matters, because Zoom In and Zoom Out start from the step before: 1.0 goes in to
    // 2.0, while zooming out at 0.25 stays at 0.25, the lower end.
    const Step steps[] = {{"ViewZoom100", 1.0}, {"ViewZoomIn", 2.0}, {"ViewZoom25", 0.25},
                          {"ViewZoomOut", 0.25}, {"ViewZoom50", 0.5}};
    for (const Step& step : steps) {
      app.Item(step.item)->trigger();
      QCoreApplication::processEvents();
      // Exact comparison of doubles works here because 0.25, 0.5, 1 and 2 have exact binary
      // values.
      QVERIFY2(split->zoom() == step.zoom, step.item);
      QCOMPARE(split->size(), ViewSize(QSize(1600, 1200), step.zoom));
      QVERIFY(frame->windowTitle().endsWith(QString(", %1 %").arg(100 * step.zoom)));
    }
    QVERIFY(app.Item("ViewZoom50")->isChecked());
    // Ctrl+wheel over the picture steps too.
    QWheelEvent wheel(QPointF(10, 10), split->mapToGlobal(QPointF(10, 10)), QPoint(),
                      QPoint(0, 120), Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase,
                      false);
    // An angle delta of 120 is one notch of a usual wheel. From the 50 % set by the last step, one
    // notch up leads to 100 %.
    QCoreApplication::sendEvent(split, &wheel);
    QCOMPARE(split->zoom(), 1.0);
    app.Item("ViewFit")->trigger();
    QCoreApplication::processEvents();
    QCOMPARE(split->visibleRegion().boundingRect(), split->rect());
    // The views come back at the zoom chosen last.
    app.Item("SplitCompare1")->trigger();
    QCoreApplication::processEvents();
    QVERIFY(app.source()->frame()->isVisible());
    // Fit was chosen last, on the split window, and a default ZoomChoice is that choice. The
    // source view must have taken it over although it was hidden at the time.
    QCOMPARE(app.source()->zoomChoice(), ZoomChoice{});
    QCOMPARE(WindowMenuTitles(*app.form).size(), 2);
  }

  // The split choice outlives the picture: SplitCompare1 is triggered once, closing removes the
  // split window, and the next open brings it back. The new view must have the second picture's
  // size, 40 x 16, and not the first one's.
  void SplitCompareEndsWithThePictureAndReturnsWithTheNext() {
    AppFixture app;
    app.OpenPicture(32, 24);
    app.Item("SplitCompare1")->trigger();
    QCoreApplication::processEvents();
    app.Item("Close1")->trigger();
    QCoreApplication::processEvents();
    QVERIFY(!app.form->findChild<SplitCompareView*>("SplitCompare"));
    app.OpenPicture(40, 16, "next.jpg");
    QCoreApplication::processEvents();
    auto* split = app.form->findChild<SplitCompareView*>("SplitCompare");
    QVERIFY(split);
    QCOMPARE(split->size(), QSize(40, 16));
    QVERIFY(!app.source()->frame()->isVisible());
  }

  // Show Regions tints the source view; the compressed view only when asked,
  // and Expert Mode turns neither on.
  void RegionsAreTintedPerLevelOverTheViewsOnly() {
    for (int factor : {1, 2}) {
      AppFixture app;
      if (factor == 2) app.Item("Zoomx2")->trigger();
      QVERIFY(!app.Item("ShowRegions1")->isChecked());
      app.Item("ExpertMode")->trigger();
      QVERIFY(!app.Item("ShowRegions1")->isChecked());
      QVERIFY(!app.Item("RegionsOnCompressed1")->isChecked());
      app.Item("ShowRegions1")->trigger();
      app.OpenPicture(48, 16);
      LoadPixels(app.source(), 48, 16, [](int, int) { return Rgb{120, 120, 120}; });
      const QRgb grey = qRgb(120, 120, 120);
      const std::vector<std::uint8_t> bytes = BitmapBytes(app.source());
      const int columns = app.Columns();
      auto& grid = app.picture().Levels.BlockLevelGrid;
      // The grid is stored row by row, so indexes 1 to 3 are cells in the top row and columns + 5
      // is cell (5, 1). That cell covers pixels 40 to 47 by 8 to 15, which is why (44, 12) is
      // sampled below.
      for (int level = 1; level <= 3; ++level) grid[level] = static_cast<std::uint8_t>(level);
      grid[columns + 5] = 1;
      // The grid was written directly and not through a stroke, so the view has to be told to take
      // up the new levels.
      app.source()->refreshOverlay();

      const QImage shown = app.source()->rendered();
      const int f = factor;
      QCOMPARE(shown.pixel(3 * f, 3 * f), grey);  // level 0: no tint
      QSet<QRgb> tints;
      for (int level = 1; level <= 3; ++level) {
        const QRgb expected = Over(grey, RegionTint(static_cast<ExtraLevel>(level)));
        QCOMPARE(shown.pixel((8 * level) * f, 0), expected);
        // This is the last pixel of the zoomed cell, as the line before reads its first row. For
        // level 1 at factor 2 that is x = 15 * 2 + 1 = 31 and y = 7 * 2 + 1 = 15, so a tint that
        // is one pixel short fails.
        QCOMPARE(shown.pixel((8 * level + 7) * f + f - 1, 7 * f + f - 1), expected);
        tints.insert(expected);
      }
      // A set drops duplicates, so three entries mean that the three levels can be told apart on
      // this grey.
      QCOMPARE(tints.size(), 3);
      QCOMPARE(shown.pixel(44 * f, 12 * f), Over(grey, RegionTint(ExtraLevel::CompressMore)));
      QCOMPARE(BitmapBytes(app.source()), bytes);

      // The compressed view is tinted only when asked; the output and its
      // bitmap never are.
      const std::vector<std::uint8_t> output = BitmapBytes(app.compressed());
      const std::string caption = app.compressed()->Caption();
      app.compressed()->Repaint();
      const QImage& compressed_plain = app.compressed()->shownImage();
      QCOMPARE(app.compressed()->rendered().pixel(8 * f, 0), compressed_plain.pixel(8, 0));
      app.Item("RegionsOnCompressed1")->trigger();
      const QImage compressed_shown = app.compressed()->rendered();
      QVERIFY(compressed_shown.pixel(8 * f, 0) != compressed_plain.pixel(8, 0));
      // Cell (0, 0) has level 0 and stays untinted in the compressed view as well.
      QCOMPARE(compressed_shown.pixel(3 * f, 3 * f), compressed_plain.pixel(3, 3));
      QCOMPARE(app.source()->rendered().pixel(8 * f, 0),
               Over(grey, RegionTint(ExtraLevel::CompressMore)));
      app.Item("ShowRegions1")->trigger();
      QCOMPARE(app.source()->rendered().pixel(8 * f, 0), grey);
      QCOMPARE(BitmapBytes(app.compressed()), output);
      QCOMPARE(app.compressed()->Caption(), caption);
      QCOMPARE(app.passes, 0);
    }
  }

  // A stroke's cells are tinted at its release, the marks of the source view
  // staying as they are; a deferred stroke too, before any pass.
  void AStrokeTintsItsCellsAtOnce() {
    AppFixture app;
    app.OpenPicture(64, 48);
    app.Item("ExpertMode")->trigger();
    app.Item("ShowRegions1")->trigger();
    Child<QToolButton>(*app.form, "RectangleSBtn")->click();
    PictureWindow* view = app.source();
    BringToFront(view);
    // Pixel (20, 12) lies in cell (2, 1), which the stroke will cover. The stroke spans cells (2,
    // 1) to (3, 2), pixels 16 to 31 by 8 to 23, and its marks invert only the outer border, so
    // this pixel changes by the tint alone.
    const QRgb before = view->rendered().pixel(20, 12);
    QWidget* box = view->canvas();
    QTest::mousePress(box, Qt::LeftButton, {}, QPoint(17, 9));
    QTest::mouseMove(box, QPoint(25, 20));
    // Shift at the release defers the pass, so the tint seen afterwards cannot come from a
    // recompression.
    QTest::mouseRelease(box, Qt::LeftButton, Qt::ShiftModifier, QPoint(25, 20));
    QCoreApplication::processEvents();
    QCOMPARE(app.passes, 0);
    QVERIFY(!view->marks().Empty());
    QCOMPARE(view->rendered().pixel(20, 12), Over(before, RegionTint(ExtraLevel::CompressMore)));
  }

  void APressThatOnlyActivatesAWindowPaintsNothing() {
    AppFixture app;
    app.OpenPicture(64, 48);
    app.Item("ExpertMode")->trigger();
    Child<QToolButton>(*app.form, "RectangleSBtn")->click();
    QMdiArea* area = app.form->mdiArea();
    PictureWindow* source = app.source();
    BringToFront(app.compressed());
    QVERIFY(area->activeSubWindow() != source->frame());

    QTest::mouseClick(source->canvas(), Qt::LeftButton, {}, QPoint(3, 3));
    QCOMPARE(area->activeSubWindow(), source->frame());
    QCOMPARE(app.Cell(0, 0), 0);
    QCOMPARE(app.passes, 0);
    // The click must leave no undo step either, or the first Undo would appear to do nothing.
    QVERIFY(!CanUndo(app.picture().Levels));
    QCOMPARE(source->dragState(), 0);

    // Once in front, a click paints its cell and recompresses.
    QTest::mouseClick(source->canvas(), Qt::LeftButton, {}, QPoint(3, 3));
    QCOMPARE(app.Cell(0, 0), 1);
    QCOMPARE(app.passes, 1);

    // A drag from an activating press is a stroke from that press.
    QTest::mouseClick(app.compressed()->canvas(), Qt::LeftButton, {}, QPoint(40, 40));
    QCOMPARE(app.Cell(5, 5), 0);
    QCOMPARE(app.passes, 1);
    // The click just before activated the compressed window, so the source is brought forward to
    // make the next press an activating one again.
    BringToFront(source);
    QWidget* box = app.compressed()->canvas();
    QTest::mousePress(box, Qt::LeftButton, {}, QPoint(17, 9));
    QTest::mouseMove(box, QPoint(25, 9));
    QTest::mouseRelease(box, Qt::LeftButton, {}, QPoint(25, 9));
    // The press at (17, 9) falls in cell (2, 1) and the move to (25, 9) in cell (3, 1). Both are
    // painted, so the activating press counts once a move follows it, and the whole drag costs one
    // pass.
    QCOMPARE(app.Cell(2, 1), 1);
    QCOMPARE(app.Cell(3, 1), 1);
    QCOMPARE(app.passes, 2);
  }

  void OutputSizeTextGivesBytesAndTheChangeAgainstTheFile() {
    // The change is measured against the file: 412303 / 1423000 is about 0.29, hence -71 %.
    // Without a file size, or with a size of 0 that cannot be divided by, the comparison is left
    // out.
    const struct {
      std::int64_t output;
      std::optional<std::int64_t> file;
      const char* text;
    } cases[] = {
        {412303, 1423000, "412,303 bytes (-71 % vs file)"},
        {1500, 1000, "1,500 bytes (+50 % vs file)"},
        {1000, 1000, "1,000 bytes (0 % vs file)"},
        {999, std::nullopt, "999 bytes"},
        {1234567, 0, "1,234,567 bytes"},
    };
    for (const auto& c : cases) QCOMPARE(OutputSizeText(c.output, c.file), QString(c.text));
    // The count is the number in front of the closing word "Bytes", so a percentage or a file name
    // with a space before it does not disturb it. A caption without a count gives no value.
    QCOMPARE(CaptionBytes("12% 3456 Bytes"), std::optional<std::int64_t>(3456));
    QCOMPARE(CaptionBytes("a b.bmp 822 Bytes"), std::optional<std::int64_t>(822));
    QCOMPARE(CaptionBytes("Compressed"), std::nullopt);
  }

  void StatusBarShowsTheOutputSizeAfterEveryPass() {
    AppFixture app;
    auto* label = Child<QLabel>(*app.form, "CompressedSizeL");
    QVERIFY(label->text().isEmpty());
    const QString path = app.OpenPicture(64, 48);
    // The expected text is built from the compressed view's caption, so label and caption must
    // agree. The optional is dereferenced unchecked, so call this only while the caption carries a
    // byte count.
    const auto expected = [&](std::optional<std::int64_t> file) {
      return OutputSizeText(*CaptionBytes(QString::fromStdString(app.compressed()->Caption())),
                            file);
    };
    QCOMPARE(label->text(), expected(QFileInfo(path).size()));
    QVERIFY(label->text().endsWith("% vs file)"));
    const QString first = label->text();
    EnterQuality(app, "10");
    QCOMPARE(label->text(), expected(QFileInfo(path).size()));
    QVERIFY(label->text() != first);
    // The caption panel stays beside it.
    QVERIFY(Child<QLabel>(*app.form, "ViewCaptionL")->isVisible());

    // A pasted picture has no file to compare with.
    QGuiApplication::clipboard()->setImage(TestPicture(32, 16));
    // Brings the Paste command up to date with the clipboard just filled; a disabled action
    // ignores trigger().
    app.form->updatePasteControls();
    app.Item("Paste1")->trigger();
    QVERIFY(app.picture().PictureLoaded);
    QCOMPARE(label->text(), expected(std::nullopt));
    QVERIFY(!label->text().contains("vs file"));

    app.Item("Close1")->trigger();
    QCoreApplication::processEvents();
    QVERIFY(label->text().isEmpty());
  }

  void EmptyWorkspaceShowsTheHint() {
    AppFixture app;
    QCoreApplication::processEvents();
    auto* hint = Child<QLabel>(*app.form, "WorkspaceHintL");
    QCOMPARE(hint->text(),
             QString("Open a picture (Ctrl+O), drop one here, or paste one (Ctrl+V)"));
    QVERIFY(hint->isVisible());
    const QRect area = app.form->mdiArea()->viewport()->rect();
    // Centres are whole pixels, so an odd and an even size can differ by one even when the hint is
    // centred.
    QVERIFY(qAbs(hint->geometry().center().x() - area.center().x()) <= 1);
    QVERIFY(qAbs(hint->geometry().center().y() - area.center().y()) <= 1);
    app.OpenPicture(32, 24);
    QCoreApplication::processEvents();
    QVERIFY(!hint->isVisible());
    app.Item("Close1")->trigger();
    QCoreApplication::processEvents();
    QVERIFY(hint->isVisible());
  }

  void OpenRecentListsTheLastEightFilesAndKeepsThem() {
    AppFixture app;
    auto* menu = Child<QMenu>(*app.form, "OpenRecent1");
    // An empty list still shows one entry, a disabled placeholder.
    QCOMPARE(menu->actions().size(), 1);
    QVERIFY(!menu->actions().front()->isEnabled());
    QStringList paths;
    for (int i = 0; i < 9; ++i) paths << app.OpenPicture(16, 16, QString("p%1.jpg").arg(i));
    app.OpenPicture(16, 16, "p3.jpg");
    ViewContent* content = app.form->viewContent();
    // After nine files the oldest, p0, has dropped out and p8 leads. Opening p3 again moves it to
    // the front without a second entry, which leaves p3, p8, p7, p6, p5, p4, p2, p1.
    const QStringList expected = {paths[3], paths[8], paths[7], paths[6],
                                  paths[5], paths[4], paths[2], paths[1]};
    QCOMPARE(content->recentFiles(), expected);
    QCOMPARE(menu->actions().size(), 8);
    QCOMPARE(menu->actions()[1]->text(), "&2 " + QDir::toNativeSeparators(paths[8]));

    // Chosen: opened by its content, the open dialog's filter kept.
    const int filter = app.form->fileDialogs().FilterIndex;
    // The third entry is p7. Opening it moves it to the front, so the menu's order changes and the
    // missing file's entry is looked up by its path further down.
    menu->actions()[2]->trigger();
    QCOMPARE(QString::fromStdString(app.source()->Caption()).section(' ', 0, 0), QString("p7.jpg"));
    QCOMPARE(app.form->fileDialogs().FilterIndex, filter);
    QCOMPARE(content->recentFiles().front(), paths[7]);

    // A file no longer there is taken off the list with a message.
    QFile::remove(paths[6]);
    const std::string shown = app.source()->Caption();
    menu->actions()[content->recentFiles().indexOf(paths[6])]->trigger();
    QCOMPARE(app.dialogs.boxes.size(), std::size_t(1));
    QVERIFY(app.dialogs.boxes.back().text.contains(QDir::toNativeSeparators(paths[6])));
    QVERIFY(!content->recentFiles().contains(paths[6]));
    QCOMPARE(app.source()->Caption(), shown);
    const QStringList kept = content->recentFiles();

    // Kept with the settings.
    app.form->close();
    // The new window is constructed before the assignment destroys the old one, so the list must
    // already be saved when close() returns.
    app.form = std::make_unique<MainWindow>(app.dialogs);
    app.form->show();
    QCoreApplication::processEvents();
    QCOMPARE(app.form->viewContent()->recentFiles(), kept);
  }

  void ShowRegionsChoiceIsKept() {
    AppFixture app;
    app.Item("ShowRegions1")->trigger();
    QVERIFY(app.Item("ShowRegions1")->isChecked());
    app.form->close();
    app.form = std::make_unique<MainWindow>(app.dialogs);
    app.form->show();
    QCoreApplication::processEvents();
    // Expert Mode is off in the new window, so the region choice is restored by itself and does
    // not depend on that mode.
    QVERIFY(!app.Item("ExpertMode")->isChecked());
    QVERIFY(app.Item("ShowRegions1")->isChecked());
  }

  // The shown image is the view's bitmap pixel for pixel, whether it is built on
  // the calling thread alone (small pictures) or in bands on the passes' threads.
  void ShownImageIsTheBitmapAtAnySize() {
    AppFixture app;
    app.OpenPicture(48, 32);
    PictureWindow* view = app.compressed();
    // At three bytes per pixel these widths give rows of 21, 2103 and 3093 bytes, none a multiple
    // of four, so an image built with the wrong row length comes out skewed and is caught.
    for (auto [w, h] : {std::pair{7, 5}, std::pair{701, 503}, std::pair{1031, 257}}) {
      // Each channel depends on the position in its own way, so shifted rows, swapped channels or
      // a misplaced band change the colours.
      LoadPixels(view, w, h, [](int x, int y) { return Rgb{x & 255, y & 255, (x * 7 + y) & 255}; });
      const QImage& shown = view->shownImage();
      QCOMPARE(shown.size(), QSize(w, h));
      int differing = 0;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          if (shown.pixel(x, y) != qRgb(x & 255, y & 255, (x * 7 + y) & 255)) ++differing;
      // Differences are counted and checked once per size, since a Qt Test comparison for each of
      // some 350,000 pixels would be slow.
      QVERIFY2(differing == 0, qPrintable(QString("%1x%2").arg(w).arg(h)));
    }
  }
};

ZENTRIK_APP_TEST_MAIN(ViewModesTest)
#include "view_modes_test.moc"
