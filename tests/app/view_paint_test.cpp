// What the views paint at whole zooms, made part by part from their bitmaps, is
// the whole picture converted at once (palette and display colours applied) and
// drawn at the zoom: at any scroll position, for small parts as a stroke repaints
// them, at the picture's right and bottom edges and for the whole canvas. Below
// 100 % it is the whole picture reduced at once by box averages. The split
// window and the difference view likewise.
#include <QColorSpace>
#include <QScrollArea>
#include <cstdint>
#include <vector>

#include "app/difference_view.h"
#include "app/display_colour.h"
#include "app/split_compare.h"
#include "app/view_scaling.h"
#include "app/zoom.h"
#include "app_fixture.h"
#include "noise_bitmap.h"

using namespace zentrik;
using namespace zentrik::test;

namespace {

// Opens a picture of the given size, with a Display P3 profile when asked for.
void OpenSized(AppFixture& app, int width, int height, bool profile) {
  if (!profile) {
    app.OpenPicture(width, height);
    return;
  }
  const QString path = app.dir.filePath("p3.jpg");
  QImage image = TestPicture(width, height);
  image.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
  image.save(path, "JPG", 95);
  app.dialogs.open_answers.push_back(OpenAnswer{{path}, 2});
  Child<QAction>(*app.form, "FileOpenItem")->trigger();
}

// Gives the view a bitmap of noise, so that every pixel differs from its
// neighbours; an 8-bit one through a palette of noise colours.
void LoadNoise(PictureWindow* view, int width, int height, int bits, std::uint32_t seed) {
  FillNoise(view->BeginBitmapUpdate(width, height, bits), seed);
  view->EndBitmapUpdate();
  view->Repaint();
}

// The whole picture as shown, converted at once.
QImage WholeShown(const Bitmap& bitmap, const std::vector<std::uint8_t>& profile) {
  QImage image(bitmap.Width(), bitmap.Height(), QImage::Format_RGB32);
  for (int y = 0; y < bitmap.Height(); ++y)
    for (int x = 0; x < bitmap.Width(); ++x) {
      const auto rgb = bitmap.PixelRgb(x, y);
      image.setPixel(x, y, qRgb(rgb[0], rgb[1], rgb[2]));
    }
  DisplayColour colour;
  colour.Apply(profile, image);
  return image;
}

// The whole picture reduced to the zoom at once: each view pixel the rounded
// average of the picture pixels of its box, then the display colours applied.
QImage WholeReduced(const Bitmap& bitmap, double zoom, const std::vector<std::uint8_t>& profile) {
  const QSize view = ViewSize(QSize(bitmap.Width(), bitmap.Height()), zoom);
  const std::vector<int> xs = BoxStarts(bitmap.Width(), view.width(), zoom);
  const std::vector<int> ys = BoxStarts(bitmap.Height(), view.height(), zoom);
  QImage image(view, QImage::Format_RGB32);
  for (int vy = 0; vy < view.height(); ++vy)
    for (int vx = 0; vx < view.width(); ++vx) {
      int sum[3] = {0, 0, 0};
      for (int y = ys[vy]; y < ys[vy + 1]; ++y)
        for (int x = xs[vx]; x < xs[vx + 1]; ++x) {
          const auto rgb = bitmap.PixelRgb(x, y);
          for (int i = 0; i < 3; ++i) sum[i] += rgb[i];
        }
      const int count = (ys[vy + 1] - ys[vy]) * (xs[vx + 1] - xs[vx]);
      const auto average = [count](int total) { return (2 * total + count) / (2 * count); };
      image.setPixel(vx, vy, qRgb(average(sum[0]), average(sum[1]), average(sum[2])));
    }
  DisplayColour colour;
  colour.Apply(profile, image);
  return image;
}

// The first pixel of painted (whose top left is the view pixel at) that is not
// the whole picture's pixel under it at the whole zoom factor; empty when none.
QString Mismatch(const QImage& painted, QPoint at, const QImage& whole, int factor) {
  for (int y = 0; y < painted.height(); ++y)
    for (int x = 0; x < painted.width(); ++x) {
      const QPoint view = at + QPoint(x, y);
      const QRgb want = whole.pixel(view.x() / factor, view.y() / factor);
      if (painted.pixel(x, y) != want)
        return QString("view pixel (%1, %2): %3 instead of %4")
            .arg(view.x())
            .arg(view.y())
            .arg(painted.pixel(x, y), 8, 16)
            .arg(want, 8, 16);
    }
  return {};
}

}  // namespace

class ViewPaintTest : public QObject {
  Q_OBJECT

 private slots:
  void WholeZoomsPaintTheWholePictureConvertedAtOnce() {
    struct Case {
      const char* name;
      int width, height, bits;
      bool profile;
      int zoom;
      // Picture positions at the viewport's top left, one after another.
      std::vector<QPointF> scrolls;
    };
    const std::vector<QPointF> diagonal = {{0, 0},   {37.4, 21}, {61, 9},
                                           {13, 48}, {1e6, 1e6}, {1e6, 0}};
    const Case cases[] = {
        {"smaller than the viewport, 24-bit", 61, 37, 24, false, 1, {{0, 0}}},
        {"8-bit palette", 61, 37, 8, false, 1, {{0, 0}}},
        {"scrolled at 200 %", 301, 203, 24, false, 2, diagonal},
        {"scrolled at 300 %", 301, 203, 24, false, 3, diagonal},
        {"scrolled at 400 %, 8-bit", 301, 203, 8, false, 4, diagonal},
        {"colour profile, scrolled at 300 %", 301, 203, 24, true, 3, diagonal},
        {"colour profile, 8-bit", 131, 97, 8, true, 1, {{0, 0}}},
        {"taller than one band", 257, 4500, 24, false, 1, {{0, 0}, {0, 4000}}},
    };
    for (const Case& c : cases) {
      AppFixture app;
      OpenSized(app, c.width, c.height, c.profile);
      QVERIFY2(app.picture().PictureLoaded, c.name);
      QCOMPARE(app.picture().SourceProfile.empty(), !c.profile);
      PictureWindow* view = app.compressed();
      view->setZoom(ZoomChoice{ZoomMode::Factor, static_cast<double>(c.zoom)});
      LoadNoise(view, c.width, c.height, c.bits, 11u * c.width + c.bits);
      QCoreApplication::processEvents();
      const QImage whole = WholeShown(view->ViewBitmap(), app.picture().SourceProfile);
      for (const QPointF& scroll : c.scrolls) {
        view->scrollTo(scroll);
        QCoreApplication::processEvents();
        const QRect visible = view->canvas()->visibleRegion().boundingRect();
        QVERIFY2(!visible.isEmpty(), c.name);
        // The viewport, then small parts of it as the marks of a stroke repaint them.
        const QRect parts[] = {visible, QRect(visible.topLeft() + QPoint(5, 3), QSize(7, 9)),
                               QRect(visible.bottomRight() - QPoint(10, 4), QSize(11, 5))};
        for (const QRect& part : parts) {
          const QRect painted = part & visible;
          const QString mismatch =
              Mismatch(view->canvas()->grab(painted).toImage(), painted.topLeft(), whole, c.zoom);
          QVERIFY2(mismatch.isEmpty(),
                   qPrintable(QString("%1, scrolled to (%2, %3), part %4x%5+%6+%7: %8")
                                  .arg(c.name)
                                  .arg(scroll.x())
                                  .arg(scroll.y())
                                  .arg(painted.width())
                                  .arg(painted.height())
                                  .arg(painted.x())
                                  .arg(painted.y())
                                  .arg(mismatch)));
        }
      }
      const QImage canvas = view->rendered();
      QCOMPARE(canvas.size(), QSize(c.width, c.height) * c.zoom);
      const QString mismatch = Mismatch(canvas, QPoint(0, 0), whole, c.zoom);
      QVERIFY2(mismatch.isEmpty(),
               qPrintable(QString("%1, whole canvas: %2").arg(c.name, mismatch)));
    }
  }

  // Below 100 % the views make only the reduced pixels they paint and keep those
  // on the screen; what they show is the whole reduced image, as it is scrolled,
  // when the zoom changes with the viewport's part the same size, and when the
  // bitmap changes under it.
  void ReducedZoomsPaintTheWholeReducedImage() {
    struct Case {
      const char* name;
      int width, height, bits;
      bool profile;
      // The zooms, one after another, each shown at every scroll position.
      std::vector<ZoomChoice> zooms;
      std::vector<QPointF> scrolls;
    };
    const ZoomChoice fit{ZoomMode::Fit};
    const auto factor = [](double f) { return ZoomChoice{ZoomMode::Factor, f}; };
    const std::vector<ZoomChoice> reduced_twice = {factor(0.5), factor(0.3), fit};
    const std::vector<ZoomChoice> through_reduced = {factor(1), factor(0.5), factor(2)};
    const std::vector<QPointF> diagonal = {{0, 0},     {75, 43}, {122, 18}, {27, 97},
                                           {1e6, 1e6}, {1e6, 0}, {0, 1e6}};
    const Case cases[] = {
        {"50 %", 1203, 811, 24, false, {factor(0.5)}, diagonal},
        {"25 %", 2403, 1621, 24, false, {factor(0.25)}, diagonal},
        {"30 %, boxes of three and four pixels", 1601, 1087, 24, false, {factor(0.3)}, diagonal},
        {"Fit", 1203, 811, 24, false, {fit}, {{0, 0}}},
        {"taller than one band at 50 %", 257, 16500, 24, false, {factor(0.5)}, {{0, 0}, {0, 1e6}}},
        {"8-bit palette at 50 %", 1203, 811, 8, false, {factor(0.5)}, diagonal},
        {"colour profile at 50 %", 1203, 811, 24, true, {factor(0.5)}, diagonal},
        {"colour profile, 8-bit, Fit", 1203, 811, 8, true, {fit}, {{0, 0}}},
        {"50 % then 30 % then Fit", 1601, 1087, 24, false, reduced_twice, {{0, 0}, {1e6, 1e6}}},
        {"100 % then 50 % then 200 %", 1203, 811, 24, false, through_reduced, {{0, 0}, {61, 9}}},
    };
    for (const Case& c : cases) {
      AppFixture app;
      OpenSized(app, c.width, c.height, c.profile);
      QVERIFY2(app.picture().PictureLoaded, c.name);
      PictureWindow* view = app.compressed();
      std::uint32_t seed = 13u * c.width + c.bits;
      LoadNoise(view, c.width, c.height, c.bits, seed);
      for (const ZoomChoice& zoom : c.zooms) {
        // The picture point at the viewport's top left stays there, so that the
        // part on the screen is the same rectangle before and after.
        view->setZoom(zoom, QPoint(0, 0));
        QCoreApplication::processEvents();
        const double at = view->zoom();
        const bool reduced = at < 1;
        const auto expected = [&] {
          return reduced ? WholeReduced(view->ViewBitmap(), at, app.picture().SourceProfile)
                         : WholeShown(view->ViewBitmap(), app.picture().SourceProfile);
        };
        QImage whole = expected();
        const int whole_factor = reduced ? 1 : static_cast<int>(at);
        const auto check = [&](const QString& where) {
          const QRect visible = view->canvas()->visibleRegion().boundingRect();
          QVERIFY2(!visible.isEmpty(), qPrintable(where));
          const QRect parts[] = {visible, QRect(visible.topLeft() + QPoint(5, 3), QSize(7, 9)),
                                 QRect(visible.bottomRight() - QPoint(10, 4), QSize(11, 5))};
          for (const QRect& part : parts) {
            const QRect painted = part & visible;
            const QString mismatch = Mismatch(view->canvas()->grab(painted).toImage(),
                                              painted.topLeft(), whole, whole_factor);
            QVERIFY2(mismatch.isEmpty(), qPrintable(QString("%1, part %2x%3+%4+%5: %6")
                                                        .arg(where)
                                                        .arg(painted.width())
                                                        .arg(painted.height())
                                                        .arg(painted.x())
                                                        .arg(painted.y())
                                                        .arg(mismatch)));
          }
        };
        const QString name = QString("%1, zoom %2").arg(c.name).arg(at);
        check(name + ", as zoomed");
        if (QTest::currentTestFailed()) return;
        for (const QPointF& scroll : c.scrolls) {
          view->scrollTo(scroll);
          QCoreApplication::processEvents();
          check(QString("%1, scrolled to (%2, %3)").arg(name).arg(scroll.x()).arg(scroll.y()));
          if (QTest::currentTestFailed()) return;
        }
        if (zoom.mode == ZoomMode::Fit) {
          QCOMPARE(view->canvas()->visibleRegion().boundingRect(), view->canvas()->rect());
        }
        // A new picture in the view: nothing of the old one stays on the screen.
        LoadNoise(view, c.width, c.height, c.bits, ++seed);
        QCoreApplication::processEvents();
        whole = expected();
        check(name + ", new bitmap");
        if (QTest::currentTestFailed()) return;
        const QImage canvas = view->rendered();
        QCOMPARE(canvas.size(), ViewSize(QSize(c.width, c.height), at));
        const QString mismatch = Mismatch(canvas, QPoint(0, 0), whole, whole_factor);
        QVERIFY2(mismatch.isEmpty(), qPrintable(name + ", whole canvas: " + mismatch));
      }
    }
  }

  // The heat map is made band by band from the bitmaps and kept at 8 bits; it
  // shows what the 32-bit map of the two shown pictures showed, scaled or not.
  void DifferenceViewShowsTheMapOfTheShownPictures() {
    for (const bool profile : {false, true}) {
      AppFixture app;
      OpenSized(app, 301, 203, profile);
      LoadNoise(app.source(), 301, 203, 24, 5);
      LoadNoise(app.compressed(), 301, 203, 8, 6);
      const QImage whole = DifferenceHeatMap(
          WholeShown(app.source()->ViewBitmap(), app.picture().SourceProfile),
          WholeShown(app.compressed()->ViewBitmap(), app.picture().SourceProfile));
      app.Item("ShowDifference1")->trigger();
      for (const double zoom : {0.5, 0.25, 1.0, 3.0}) {
        PictureWindow* view = app.compressed();
        view->setZoom(ZoomChoice{ZoomMode::Factor, zoom});
        const QImage shown = view->rendered();
        const QString name = QString("profile %1, zoom %2").arg(profile).arg(zoom);
        if (zoom < 1) {
          const QImage expected = whole.scaled(ViewSize(whole.size(), zoom), Qt::IgnoreAspectRatio,
                                               Qt::SmoothTransformation);
          QVERIFY2(shown == expected, qPrintable(name));
        } else {
          const QString mismatch = Mismatch(shown, QPoint(0, 0), whole, static_cast<int>(zoom));
          QVERIFY2(mismatch.isEmpty(), qPrintable(name + ": " + mismatch));
        }
      }
    }
  }

  // The split window paints each side from its view's bitmap, on the screen and
  // whole; the divider and its grip are left out of the comparison.
  void SplitComparePaintsBothSidesFromTheirBitmaps() {
    AppFixture app;
    app.Item("Zoomx2")->trigger();
    OpenSized(app, 301, 203, true);
    LoadNoise(app.source(), 301, 203, 24, 8);
    LoadNoise(app.compressed(), 301, 203, 8, 9);
    const QImage before = WholeShown(app.source()->ViewBitmap(), app.picture().SourceProfile);
    const QImage after = WholeShown(app.compressed()->ViewBitmap(), app.picture().SourceProfile);
    app.Item("SplitCompare1")->trigger();
    QCoreApplication::processEvents();
    auto* split = app.form->findChild<SplitCompareView*>("SplitCompare");
    QVERIFY(split);
    QCOMPARE(split->size(), QSize(602, 406));
    for (const int divider : {77, 40, 150}) {
      split->setDivider(divider);
      QCoreApplication::processEvents();
      const QRect visible = split->visibleRegion().boundingRect();
      QVERIFY(!visible.isEmpty());
      const int column = 2 * divider;
      const QRect grip(column - 4, split->height() / 2 - 12, 9, 24);
      for (const QRect& part : {visible, split->rect()}) {
        const QImage painted = part == visible ? split->grab(part).toImage() : split->rendered();
        for (int y = 0; y < painted.height(); ++y)
          for (int x = 0; x < painted.width(); ++x) {
            const QPoint at = part.topLeft() + QPoint(x, y);
            if (at.x() == column - 1 || at.x() == column || grip.contains(at)) continue;
            const QImage& side = at.x() < column ? before : after;
            if (painted.pixel(x, y) != side.pixel(at.x() / 2, at.y() / 2)) {
              QFAIL(qPrintable(QString("divider %1, pixel (%2, %3)%4")
                                   .arg(divider)
                                   .arg(at.x())
                                   .arg(at.y())
                                   .arg(part == visible ? " on the screen" : "")));
            }
          }
      }
    }
  }
};

ZENTRIK_APP_TEST_MAIN(ViewPaintTest)
#include "view_paint_test.moc"
