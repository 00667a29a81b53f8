// The window by keyboard and by hand: the focus chain of the tool panel and the
// picture windows, Esc during a stroke and on the help window, panning with
// Space held, the desktop's usual keys, and the controls' accessible names.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QTextBrowser>
#include <QtTest>

#include "app/help_viewer.h"
#include "app/main_window.h"
#include "app/spinner.h"
#include "app_fixture.h"

using namespace zentrik;
using zentrik::test::AppFixture;
using zentrik::test::Child;

namespace {

// "view" for the focus anywhere inside a picture window or its frame, else the
// focused control's design name.
QString FocusName() {
  QWidget* focus = QApplication::focusWidget();
  if (!focus) return "(none)";
  for (QWidget* w = focus; w; w = w->parentWidget()) {
    if (qobject_cast<PictureWindow*>(w)) return "view";
    if (auto* frame = qobject_cast<QMdiSubWindow*>(w)) {
      if (qobject_cast<PictureWindow*>(frame->widget())) return "view";
    }
  }
  // The line edit of an editable combo box stands for the box.
  if (auto* box = qobject_cast<QComboBox*>(focus->parentWidget())) focus = box;
  return focus->objectName().isEmpty() ? focus->metaObject()->className() : focus->objectName();
}

// The focus names met by pressing key count times from the focused control.
QStringList Walk(QWidget* window, Qt::Key key, int count) {
  QStringList met;
  for (int i = 0; i < count; ++i) {
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : window, key);
    met << FocusName();
  }
  return met;
}

void UseExpertTool(AppFixture& app, const char* tool) {
  Child<QAction>(*app.form, "ExpertMode")->trigger();
  Child<QToolButton>(*app.form, tool)->click();
}

}  // namespace

class KeyboardTest : public QObject {
  Q_OBJECT

 private slots:
  // Tab and Shift+Tab go round every control of the panel, the slider included,
  // and through the active picture window back to the panel.
  void tabCyclesThroughThePanelAndTheViews() {
    const QStringList panel = {"QualBar",        "Qual",          "UpDown1",
                               "GrayscaleBox",   "ExtraColorBox", "ProgressiveBox",
                               "TargetSizeEdit", "TargetLookBox"};
    for (Qt::Key key : {Qt::Key_Tab, Qt::Key_Backtab}) {
      AppFixture app;
      app.OpenPicture(64, 48);
      Child<QLineEdit>(*app.form, "Qual")->setFocus();
      const QStringList met = Walk(app.form.get(), key, 2 * (panel.size() + 1));
      for (const QString& name : panel) QVERIFY2(met.contains(name), qPrintable(met.join(' ')));
      const int view = met.indexOf("view");
      QVERIFY2(view >= 0, qPrintable(met.join(' ')));
      QVERIFY2(view + 1 < met.size() && met.at(view + 1) != "view", qPrintable(met.join(' ')));
      // One full round comes back to the quality box.
      QCOMPARE(met.at(panel.size()), QString("Qual"));
    }
  }

  // Ctrl+Tab and Ctrl+F6 step to the other picture window, from the panel too.
  void ctrlTabMovesBetweenPictureWindows() {
    for (const QKeyCombination keys : {QKeyCombination(Qt::CTRL, Qt::Key_Tab),
                                       QKeyCombination(Qt::CTRL, Qt::Key_F6)}) {
      AppFixture app;
      app.OpenPicture(64, 48);
      QMdiArea* area = app.form->mdiArea();
      area->setActiveSubWindow(app.source()->frame());
      QTest::keyClick(QApplication::focusWidget(), keys.key(), keys.keyboardModifiers());
      QTest::keyRelease(QApplication::focusWidget(), Qt::Key_Control);
      QCOMPARE(area->activeSubWindow(), app.compressed()->frame());
      Child<QLineEdit>(*app.form, "Qual")->setFocus();
      QTest::keyClick(QApplication::focusWidget(), keys.key(), keys.keyboardModifiers());
      QTest::keyRelease(QApplication::focusWidget(), Qt::Key_Control);
      QCOMPARE(area->activeSubWindow(), app.source()->frame());
    }
  }

  // Esc while a stroke is dragged: no level changes, no pass runs, the marks
  // go, and the undo history is as it was.
  void escCancelsTheStrokeBeingDragged() {
    for (const char* tool : {"RectangleSBtn", "LineSBtn", "FreehandSBtn"}) {
      AppFixture app;
      app.OpenPicture(64, 48);
      UseExpertTool(app, tool);
      PictureWindow* view = app.source();
      view->activateWindow();
      view->setFocus();
      QCoreApplication::processEvents();
      const QImage plain = view->rendered();
      QWidget* box = view->canvas();
      QTest::mousePress(box, Qt::LeftButton, {}, QPoint(2, 2));
      QTest::mouseMove(box, QPoint(30, 2));
      QTest::mouseMove(box, QPoint(30, 30));
      QTest::mouseMove(box, QPoint(2, 30));
      QVERIFY2(!view->marks().Empty(), tool);
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
      QVERIFY2(view->marks().Empty(), tool);
      QTest::mouseMove(box, QPoint(40, 40));
      QTest::mouseRelease(box, Qt::LeftButton, {}, QPoint(40, 40));
      QCoreApplication::processEvents();
      QVERIFY2(app.PaintedCells().empty(), tool);
      QCOMPARE(app.passes, 0);
      QVERIFY2(!Child<QAction>(*app.form, "Undo")->isEnabled(), tool);
      QVERIFY2(view->rendered() == plain, tool);
      // The next stroke paints as usual.
      QTest::mousePress(box, Qt::LeftButton, {}, QPoint(2, 2));
      QTest::mouseMove(box, QPoint(20, 2));
      QTest::mouseRelease(box, Qt::LeftButton, {}, QPoint(20, 2));
      QVERIFY2(!app.PaintedCells().empty(), tool);
      QCOMPARE(app.passes, 1);
    }
  }

  void escClosesTheHelpWindow() {
    if (!QFileInfo::exists(HelpViewer::ContentsPath()))
      QSKIP("the help pages are installed beside the program when it is built");
    AppFixture app;
    Child<QAction>(*app.form, "HelpContentsItem")->trigger();
    HelpViewer* help = app.form->helpViewer();
    QVERIFY(help->isVisible());
    help->Browser()->setFocus();
    QTest::keyClick(help->Browser(), Qt::Key_Escape);
    QVERIFY(!help->isVisible());
  }

  // Space held turns a drag into a pan of the view; a plain drag still paints.
  void spaceDragPansThePicture() {
    AppFixture app;
    app.OpenPicture(1200, 900);
    Child<QAction>(*app.form, "ViewZoom100")->trigger();
    PictureWindow* view = app.source();
    view->setFocus();
    QCoreApplication::processEvents();
    QScrollBar* across = view->scroller()->horizontalScrollBar();
    QScrollBar* down = view->scroller()->verticalScrollBar();
    QVERIFY(across->maximum() > 0 && down->maximum() > 0);
    across->setValue(100);
    down->setValue(100);
    QWidget* box = view->canvas();
    QTest::keyPress(view, Qt::Key_Space);
    QTest::mousePress(box, Qt::LeftButton, {}, QPoint(300, 300));
    QTest::mouseMove(box, QPoint(260, 270));
    QTest::mouseRelease(box, Qt::LeftButton, {}, QPoint(260, 270));
    QTest::keyRelease(view, Qt::Key_Space);
    QCOMPARE(across->value(), 140);
    QCOMPARE(down->value(), 130);
    QVERIFY(app.PaintedCells().empty());
    QVERIFY(view->marks().Empty());
    QCOMPARE(app.passes, 0);

    // Without Space the same drag is a stroke.
    Child<QAction>(*app.form, "ExpertMode")->trigger();
    Child<QToolButton>(*app.form, "RectangleSBtn")->click();
    QTest::mousePress(box, Qt::LeftButton, {}, QPoint(300, 300));
    QTest::mouseMove(box, QPoint(360, 330));
    QTest::mouseRelease(box, Qt::LeftButton, {}, QPoint(360, 330));
    QCOMPARE(across->value(), 140);
    QVERIFY(!app.PaintedCells().empty());
    QCOMPARE(app.passes, 1);
  }

  // The desktop's usual keys sit beside the window's own, and no key belongs to
  // two items (an ambiguous key would do nothing at all).
  void standardKeysBesideTheWindowsOwn() {
    AppFixture app;
    const struct {
      const char* item;
      QKeySequence own;  // empty: the item had no key before
      QKeySequence standard;
    } keys[] = {
        {"FileExitItem", {}, QKeySequence(Qt::CTRL | Qt::Key_Q)},
        {"Close1", {}, QKeySequence(Qt::CTRL | Qt::Key_W)},
        {"Redo", QKeySequence(Qt::CTRL | Qt::Key_Y),
         QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)},
        {"FileSaveAsItem", QKeySequence(Qt::CTRL | Qt::Key_S),
         QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)},
    };
    for (const auto& key : keys) {
      const QList<QKeySequence> shortcuts = Child<QAction>(*app.form, key.item)->shortcuts();
      QVERIFY2(shortcuts.contains(key.standard), key.item);
      if (!key.own.isEmpty()) QCOMPARE(shortcuts.value(0), key.own);
    }
    QMap<QString, QString> owner;
    for (const QAction* action : app.form->findChildren<QAction*>()) {
      for (const QKeySequence& sequence : action->shortcuts()) {
        const QString text = sequence.toString();
        QVERIFY2(!owner.contains(text),
                 qPrintable(text + ": " + owner.value(text) + " and " + action->objectName()));
        owner.insert(text, action->objectName());
      }
    }
  }

  // Pressed: Ctrl+Shift+S asks where to save, Ctrl+W closes the picture, Ctrl+Q
  // closes the window.
  void standardKeysDoTheirItems() {
    AppFixture app;
    app.OpenPicture(40, 24);
    QSignalSpy save_as(Child<QAction>(*app.form, "FileSaveAsItem"), &QAction::triggered);
    QTest::keyClick(app.form.get(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(save_as.count(), 1);
    QVERIFY(app.picture().PictureLoaded);
    QTest::keyClick(app.form.get(), Qt::Key_W, Qt::ControlModifier);
    QVERIFY(!app.picture().PictureLoaded);
    QVERIFY(app.form->mdiArea()->subWindowList().isEmpty());
    QVERIFY(app.form->isVisible());
    QTest::keyClick(app.form.get(), Qt::Key_Q, Qt::ControlModifier);
    QVERIFY(!app.form->isVisible());
  }

  // Every control of the tool panel has a name a screen reader can say; the
  // glyph buttons show no text of their own.
  void everyPanelControlHasAnAccessibleName() {
    AppFixture app;
    Child<QAction>(*app.form, "ExpertMode")->trigger();
    QWidget* panel = Child<QSlider>(*app.form, "QualBar")->parentWidget()->parentWidget();
    int controls = 0;
    for (QWidget* widget : panel->findChildren<QWidget*>()) {
      const bool control = qobject_cast<QAbstractButton*>(widget) ||
                           qobject_cast<QAbstractSlider*>(widget) ||
                           qobject_cast<QLineEdit*>(widget) || qobject_cast<QComboBox*>(widget) ||
                           qobject_cast<Spinner*>(widget);
      // The look box's list pops up in a window of its own, with its scroll bars.
      if (!control || widget->window() != app.form.get()) continue;
      ++controls;
      QVERIFY2(!widget->accessibleName().isEmpty(),
               qPrintable(QString("%1 (%2) has no accessible name")
                              .arg(widget->objectName(), widget->metaObject()->className())));
    }
    // The walk met the panel: slider, edit boxes, spinner, option boxes, buttons.
    QVERIFY2(controls >= 20, qPrintable(QString::number(controls)));
    QCOMPARE(Child<QToolButton>(*app.form, "RectangleSBtn")->accessibleName(),
             QString("Rectangle selection"));
  }
};

ZENTRIK_APP_TEST_MAIN(KeyboardTest)
#include "keyboard_test.moc"
