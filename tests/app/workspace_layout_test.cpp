// The picture windows in the workspace: views the user has not moved or
// resized follow it (tiled again when it changes size and for the next
// picture), a view never grows past its edge, and the workspace never needs a
// scroll bar for views the program placed.
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScrollBar>

#include "app/command_line.h"
#include "app_fixture.h"

using namespace zentrik;
using namespace zentrik::test;

namespace {

QRect Workspace(MainWindow& form) {
  return QRect(QPoint(0, 0), form.mdiArea()->viewport()->size());
}

// Both views inside the workspace, side by side, with no scroll bar.
void CheckTiled(AppFixture& app, const char* when) {
  QCoreApplication::processEvents();
  const QRect area = Workspace(*app.form);
  const QRect left = app.source()->frame()->geometry();
  const QRect right = app.compressed()->frame()->geometry();
  const QString what = QString("%1: area %2x%3, views %4,%5 %6x%7 and %8,%9 %10x%11")
                           .arg(when)
                           .arg(area.width())
                           .arg(area.height())
                           .arg(left.x())
                           .arg(left.y())
                           .arg(left.width())
                           .arg(left.height())
                           .arg(right.x())
                           .arg(right.y())
                           .arg(right.width())
                           .arg(right.height());
  QVERIFY2(area.contains(left) && area.contains(right), qPrintable(what));
  QVERIFY2(!left.intersects(right) && left.right() < right.left(), qPrintable(what));
  QVERIFY2(!app.form->mdiArea()->horizontalScrollBar()->isVisible() &&
               !app.form->mdiArea()->verticalScrollBar()->isVisible(),
           qPrintable(what));
}

}  // namespace

class WorkspaceLayoutTest : public QObject {
  Q_OBJECT

 private slots:
  // The main window changes size after the views were tiled (the window
  // manager settling it on a later start, or the user maximising it): the
  // views follow, without a scroll bar.
  void ViewsTheUserLeftFollowTheWorkspace() {
    AppFixture app;
    app.OpenPicture(1200, 800);
    CheckTiled(app, "opened");
    const QSize start = app.form->size();
    for (const QSize size : {start - QSize(3, 2), start + QSize(400, 200), start}) {
      app.form->resize(size);
      CheckTiled(app, qPrintable(QString("resized to %1x%2").arg(size.width()).arg(size.height())));
      if (QTest::currentTestFailed()) return;
    }
    // Larger: the views take the room.
    app.form->resize(start + QSize(400, 200));
    QCoreApplication::processEvents();
    const QRect area = Workspace(*app.form);
    QVERIFY(app.compressed()->frame()->geometry().right() > area.width() * 3 / 4);

    // Close and Open: side by side again.
    app.Item("Close1")->trigger();
    app.OpenPicture(1200, 800, "next.jpg");
    CheckTiled(app, "reopened");
  }

  // A view the user moved stays where it is, through a resize and a reopen.
  void AViewTheUserMovedStaysPut() {
    AppFixture app;
    app.OpenPicture(400, 300);
    QCoreApplication::processEvents();
    app.source()->frame()->move(37, 23);
    app.form->resize(app.form->size() + QSize(100, 50));
    QCoreApplication::processEvents();
    QCOMPARE(app.source()->frame()->pos(), QPoint(37, 23));
    app.Item("Close1")->trigger();
    app.OpenPicture(400, 300, "next.jpg");
    QCoreApplication::processEvents();
    QCOMPARE(app.source()->frame()->pos(), QPoint(37, 23));
    // Tile gives them back to the program.
    app.Item("WindowTile")->trigger();
    CheckTiled(app, "tiled");
  }

  // Above Fit a view grows up to the workspace's edge, never past it: placed
  // by the program, or moved by the user into a workspace made smaller then.
  void ZoomingInStopsAtTheWorkspaceEdge() {
    for (const char* zoom : {"ViewZoom100", "ViewZoom200", "ViewZoom400", "moved"}) {
      AppFixture app;
      app.OpenPicture(500, 400);
      QCoreApplication::processEvents();
      if (QByteArray(zoom) == "moved") {
        app.source()->frame()->move(37, 23);
        app.form->resize(app.form->size() - QSize(120, 80));
        QCoreApplication::processEvents();
        zoom = "ViewZoom400";
      }
      app.Item(zoom)->trigger();
      QCoreApplication::processEvents();
      const QRect area = Workspace(*app.form);
      for (PictureWindow* view : {app.source(), app.compressed()}) {
        QVERIFY2(area.contains(view->frame()->geometry()), zoom);
      }
      QVERIFY2(!app.form->mdiArea()->horizontalScrollBar()->isVisible(), zoom);
      QVERIFY2(!app.form->mdiArea()->verticalScrollBar()->isVisible(), zoom);
    }
  }

  // Started twice with the settings of the first start: each time the views
  // fill the workspace without a scroll bar. Under a window manager (the
  // window manager test runs this on X) the second start's window is placed
  // from the stored bounds after the views were tiled.
  void EveryStartNeedsNoScrollBar() {
    QTemporaryDir config;
    QTemporaryDir dir;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    const QString path = dir.filePath("photo.jpg");
    TestPicture(1200, 800).save(path, "JPG", 95);
    for (int start = 1; start <= 2; ++start) {
      ScriptedDialogs dialogs;
      MainWindow form(dialogs);
      // As the program starts with a file named on its command line.
      StartWindow(form, {"zentrik", path});
      QTest::qWait(qEnvironmentVariable("QT_QPA_PLATFORM") == "offscreen" ? 10 : 1500);
      const QRect area = Workspace(form);
      for (ViewKind kind : {ViewKind::Source, ViewKind::Compressed}) {
        const QRect frame = form.findView(kind)->frame()->geometry();
        QVERIFY2(area.contains(frame), qPrintable(QString("start %1: area %2x%3, view at %4,%5 %6x%7")
                                                      .arg(start)
                                                      .arg(area.width())
                                                      .arg(area.height())
                                                      .arg(frame.x())
                                                      .arg(frame.y())
                                                      .arg(frame.width())
                                                      .arg(frame.height())));
      }
      QVERIFY2(!form.mdiArea()->horizontalScrollBar()->isVisible(), qPrintable(QString::number(start)));
      QVERIFY2(!form.mdiArea()->verticalScrollBar()->isVisible(), qPrintable(QString::number(start)));
      form.close();
    }
  }
};

ZENTRIK_APP_TEST_MAIN(WorkspaceLayoutTest)
#include "workspace_layout_test.moc"
