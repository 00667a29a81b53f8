// The window on a screen scaled by two: it starts inside the screen, and
// Actual Pixels draws one picture pixel per device pixel.
#include <QMdiSubWindow>
#include <QScreen>

#include "app/zoom.h"
#include "app_fixture.h"

using namespace zentrik;
using namespace zentrik::test;

class ViewHiDpiTest : public QObject {
  Q_OBJECT

 private slots:
  void StartsInsideTheScreen() {
    AppFixture app;
    QCOMPARE(app.form->devicePixelRatioF(), 2.0);
    const QRect screen = app.form->screen()->availableGeometry();
    QVERIFY(screen.contains(app.form->frameGeometry()));
  }

  void ActualPixelsShowsEveryPicturePixelOnce() {
    AppFixture app;
    app.OpenPicture(40, 24);
    Child<QAction>(*app.form, "ViewZoom100")->trigger();
    PictureWindow* view = app.source();
    // At 100 % each picture pixel covers 2 x 2 device pixels.
    QCOMPARE(view->canvas()->size(), QSize(40, 24));
    const QImage picture = view->rendered();

    Child<QAction>(*app.form, "ViewActualPixels")->trigger();
    QCOMPARE(view->zoom(), 0.5);
    QCOMPARE(view->canvas()->size(), QSize(20, 12));
    const QImage shown = view->canvas()->grab().toImage();
    QCOMPARE(shown.size(), QSize(40, 24));
    for (int y = 0; y < 24; ++y) {
      for (int x = 0; x < 40; ++x) QCOMPARE(shown.pixel(x, y), picture.pixel(x, y));
    }
    // Strokes still land on picture positions: canvas position / zoom.
    QCOMPARE(view->picturePosition(QPoint(9, 5)), QPoint(18, 10));
  }
};

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QT_SCALE_FACTOR", "2");
  qputenv("ZENTRIK_SCREEN_BITS", "24");
  Q_INIT_RESOURCE(zentrik);
  QApplication app(argc, argv);
  ViewHiDpiTest test;
  return QTest::qExec(&test, argc, argv);
}
#include "view_hidpi_test.moc"
