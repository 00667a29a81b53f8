// What the window shows after a command: no stale figure after Close or a save
// over the source, no left-over outlines after Undo, Open Recent filled only by
// the user, Paste following the clipboard, and every menu's mnemonics unique.
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QtTest>
#include <map>

#include "app/dialogs.h"
#include "app/main_window.h"
#include "app/view_modes.h"
#include "app_fixture.h"
#include "menu_walk.h"

using namespace zentrik;
using zentrik::test::AppFixture;
using zentrik::test::Child;

namespace {

// The fixture's dialogs with scripted save names and batch answer.
class SavingDialogs : public test::ScriptedDialogs {
 public:
  std::optional<QString> Save(QWidget*, const SaveRequest&) override {
    if (save_answers.empty()) return std::nullopt;
    const QString answer = save_answers.front();
    save_answers.pop_front();
    return answer;
  }
  BatchAnswer AskBatch(QWidget*, const QString&, const QString&) override { return batch_answer; }

  std::deque<QString> save_answers;
  BatchAnswer batch_answer = BatchAnswer::Cancel;
};

// A window like AppFixture's, with SavingDialogs.
struct SavingWindow {
  SavingWindow() {
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    form = std::make_unique<MainWindow>(dialogs);
    form->show();
    (void)QTest::qWaitForWindowExposed(form.get());
  }
  QString Picture(const QString& name, int width = 48, int height = 32) {
    const QString path = dir.filePath(name);
    test::TestPicture(width, height).save(path, "JPG", 95);
    return path;
  }
  void Open(const QStringList& files) {
    dialogs.open_answers.push_back(OpenAnswer{files, 2});
    Child<QAction>(*form, "FileOpenItem")->trigger();
  }
  QTemporaryDir config;
  QTemporaryDir dir;
  SavingDialogs dialogs;
  std::unique_ptr<MainWindow> form;
};

}  // namespace

class WindowStateTest : public QObject {
  Q_OBJECT

 private slots:
  // The menu bar and every menu and submenu, the Window menu's list included.
  void mnemonicsAreUniqueInEveryMenu() {
    for (bool expert : {false, true}) {
      AppFixture app;
      app.OpenPicture(48, 32);
      if (expert) app.Item("ExpertMode")->trigger();
      // The Window menu lists the windows when it opens.
      emit app.form->windowMenu()->aboutToShow();
      QStringList problems;
      test::CheckMenu("menu bar", app.form->menuBar()->actions(), problems);
      QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    }
  }

  // A failed open's box names the whole path in its text, which no title bar cuts.
  void errorBoxesNameTheFileInTheirText() {
    const QString path = "/home/someone/pictures/holiday 2026/a very long folder name/photo.tif";
    const struct {
      QString caption, text, shown;
    } cases[] = {
        {"Error Opening File - " + path, "Not a TIFF file", "Not a TIFF file\n\nFile: " + path},
        {"Error Opening File - " + path, "Cannot open file \"" + path + "\"",
         "Cannot open file \"" + path + "\""},
        {"Zentrik", "Out of memory", "Out of memory"},
        {"Error Opening File - ", "Picture too large", "Picture too large"},
    };
    for (const auto& c : cases) QCOMPARE(MessageBoxText(c.caption, c.text), c.shown);
  }

  // PSNR, SSIM and the perceptual figures go with the picture, and a comparison
  // still running posts nothing after Close.
  void closeClearsTheMetrics() {
    AppFixture app;
    app.OpenPicture(96, 64);
    auto* metrics = Child<QLabel>(*app.form, "MetricsL");
    QTRY_VERIFY_WITH_TIMEOUT(!metrics->text().isEmpty(), 5000);
    app.Item("Close1")->trigger();
    QVERIFY(metrics->text().isEmpty());
    QVERIFY(metrics->toolTip().isEmpty());
    QTest::qWait(400);
    QVERIFY(metrics->text().isEmpty());
  }

  // The source caption gives the size of the file saved over it.
  void savingOverTheSourceShowsItsNewSize() {
    SavingWindow w;
    const QString path = w.Picture("photo.jpg", 120, 80);
    const qint64 before = QFileInfo(path).size();
    w.Open({path});
    PictureWindow* source = w.form->findView(ViewKind::Source);
    QCOMPARE(QString::fromStdString(source->Caption()),
             QString("photo.jpg %1 Bytes").arg(before));
    Child<QLineEdit>(*w.form, "Qual")->setText("20");
    QTest::keyClick(Child<QLineEdit>(*w.form, "Qual"), Qt::Key_Return);
    w.dialogs.save_answers = {path};
    Child<QAction>(*w.form, "FileSaveAsItem")->trigger();
    const qint64 after = QFileInfo(path).size();
    QVERIFY(after != before);
    QCOMPARE(QString::fromStdString(source->Caption()), QString("photo.jpg %1 Bytes").arg(after));

    // Saved elsewhere, the source caption stays.
    w.dialogs.save_answers = {w.dir.filePath("other.jpg")};
    Child<QAction>(*w.form, "FileSaveAsItem")->trigger();
    QVERIFY(QFileInfo::exists(w.dir.filePath("other.jpg")));
    QCOMPARE(QString::fromStdString(source->Caption()), QString("photo.jpg %1 Bytes").arg(after));
  }

  // Undo takes the outlines of the strokes undone away at once, not at the
  // view's next repaint. (No stroke outline can be on show when Redo is possible:
  // a stroke ends what could be redone.)
  void undoDropsTheStrokeOutlines() {
    AppFixture app;
    app.OpenPicture(64, 48);
    app.Item("ExpertMode")->trigger();
    Child<QToolButton>(*app.form, "RectangleSBtn")->click();
    PictureWindow* view = app.source();
    QCoreApplication::processEvents();
    const QImage plain = view->rendered();
    QWidget* box = view->canvas();
    QTest::mousePress(box, Qt::LeftButton, {}, QPoint(2, 2));
    QTest::mouseMove(box, QPoint(30, 20));
    QTest::mouseRelease(box, Qt::LeftButton, {}, QPoint(30, 20));
    QVERIFY(!view->marks().Empty());
    app.Item("Undo")->trigger();
    QVERIFY(view->marks().Empty());
    QVERIFY(app.PaintedCells().empty());
    QVERIFY(view->rendered() == plain);
  }

  // Files an automatic batch opens do not enter Open Recent; the one the user
  // opened does.
  void openRecentKeepsOnlyWhatTheUserOpened() {
    SavingWindow w;
    const QStringList files = {w.Picture("one.jpg"), w.Picture("two.jpg"), w.Picture("three.jpg")};
    QDir(w.dir.path()).mkdir("out");
    w.Open(files);
    const QString first = w.form->openFileName();
    QVERIFY(files.contains(first));
    QCOMPARE(w.form->viewContent()->recentFiles(), QStringList({first}));
    w.dialogs.save_answers = {w.dir.filePath("out/" + QFileInfo(first).fileName())};
    w.dialogs.batch_answer = BatchAnswer::Yes;
    Child<QAction>(*w.form, "FileSaveAsItem")->trigger();
    for (const QString& file : files)
      QVERIFY(QFileInfo::exists(w.dir.filePath("out/" + QFileInfo(file).fileName())));
    QCOMPARE(w.form->viewContent()->recentFiles(), QStringList({first}));
  }

  // A picture reaching the clipboard while the window is active enables Paste;
  // text on the clipboard disables it again.
  void pasteFollowsTheClipboard() {
    AppFixture app;
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText("words");
    QCoreApplication::processEvents();
    QVERIFY(!app.Item("Paste1")->isEnabled());
    clipboard->setImage(test::TestPicture(20, 10));
    QTRY_VERIFY(app.Item("Paste1")->isEnabled());
    QVERIFY(Child<QToolButton>(*app.form, "PasteBtn")->isEnabled());
    clipboard->setText("more words");
    QTRY_VERIFY(!app.Item("Paste1")->isEnabled());
  }
};

ZENTRIK_APP_TEST_MAIN(WindowStateTest)
#include "window_state_test.moc"
