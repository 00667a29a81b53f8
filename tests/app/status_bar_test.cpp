// What the window says about what is on screen: the title names the picture,
// the status bar gives the active window's zoom, its caption with grouped byte
// counts, what Save wrote, the size of the file Save will write (progressive
// too), and hints cut short before the figures, never the figures.
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStatusBar>
#include <QStatusTipEvent>

#include "app/status_line.h"
#include "app/view_modes.h"
#include "app_fixture.h"
#include "engine/save_output.h"

using namespace zentrik;
using namespace zentrik::test;

namespace {

// Save answers with a name chosen by the test.
class SavingDialogs : public ScriptedDialogs {
 public:
  std::optional<QString> Save(QWidget*, const SaveRequest&) override { return save_as; }
  std::optional<QString> save_as;
};

struct SavingFixture {
  QTemporaryDir config;
  QTemporaryDir dir;
  SavingDialogs dialogs;
  std::unique_ptr<MainWindow> form;

  SavingFixture() {
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    form = std::make_unique<MainWindow>(dialogs);
    form->show();
  }
  QString Open(const QString& name, int width, int height) {
    const QString path = dir.filePath(name);
    TestPicture(width, height).save(path, "JPG", 95);
    dialogs.open_answers.push_back(OpenAnswer{{path}, 2});
    Child<QAction>(*form, "FileOpenItem")->trigger();
    QCoreApplication::processEvents();
    return path;
  }
  QString Text(const char* label) { return Child<QLabel>(*form, label)->text(); }
};

std::int64_t WrittenSize(PictureState& state, bool progressive) {
  std::int64_t size = 0;
  EmitOutput(state, progressive, [&](const MemoryStream& output) { size = output.Size(); });
  return size;
}

}  // namespace

class StatusBarTest : public QObject {
  Q_OBJECT

 private slots:
  void TextsOfTheStatusBar() {
    struct Case {
      const char* caption;
      const char* grouped;
    };
    const Case captions[] = {{"a.bmp 822 Bytes", "a.bmp 822 Bytes"},
                             {"a 2000.bmp 1822100 Bytes", "a 2000.bmp 1,822,100 Bytes"},
                             {"12% 3456 Bytes", "12% 3,456 Bytes"},
                             {"Compressed", "Compressed"},
                             {"x 1234 Bytes  |  12% 12345 Bytes", "x 1,234 Bytes  |  12% 12,345 Bytes"}};
    for (const Case& c : captions) QCOMPARE(GroupedCaption(c.caption), QString(c.grouped));
    const std::pair<double, const char*> zooms[] = {
        {1.0, "100 %"}, {0.25, "25 %"}, {4.0, "400 %"}, {0.3333, "33 %"}, {0.125, "12.5 %"},
        {0.05, "5 %"}};
    for (const auto& [zoom, text] : zooms) QCOMPARE(ZoomText(zoom), QString(text));
    QCOMPARE(SavedNote("out/photo.jpg", 369122), QString("Saved out/photo.jpg, 369,122 bytes"));
    QCOMPARE(OutputSizeText(382616, 1000000, true),
             QString("382,616 bytes progressive (-62 % vs file)"));
  }

  void TitleAndStatusBarFollowThePicture() {
    SavingFixture app;
    QCOMPARE(app.form->windowTitle(), QString("Zentrik"));
    QCOMPARE(app.Text("ZoomL"), QString());
    app.Open("photo.jpg", 320, 240);
    QCOMPARE(app.form->windowTitle(), QString("photo.jpg - Zentrik"));
    QCOMPARE(app.Text("ZoomL"), QString("100 %"));
    Child<QAction>(*app.form, "ViewZoom200")->trigger();
    QCOMPARE(app.Text("ZoomL"), QString("200 %"));
    Child<QAction>(*app.form, "ViewZoom25")->trigger();
    QCOMPARE(app.Text("ZoomL"), QString("25 %"));

    // The view's caption stays as it is; the status bar groups its figures.
    PictureWindow* compressed = app.form->findView(ViewKind::Compressed);
    app.form->mdiArea()->setActiveSubWindow(compressed->frame());
    const QString caption = compressed->frame()->windowTitle();
    QCOMPARE(caption, QString::fromStdString(compressed->Caption()));
    QVERIFY2(!caption.contains(','), qPrintable(caption));
    QCOMPARE(app.Text("ViewCaptionL"), GroupedCaption(caption));
    QVERIFY2(app.Text("ViewCaptionL").contains(','), qPrintable(app.Text("ViewCaptionL")));

    // Save says what it wrote, relative to the working folder when inside it.
    QDir().mkpath(app.dir.filePath("out"));
    const QString kept = QDir::currentPath();
    QDir::setCurrent(app.dir.path());
    app.dialogs.save_as = app.dir.filePath("out/photo.jpg");
    Child<QToolButton>(*app.form, "SaveBtn")->click();
    QDir::setCurrent(kept);
    const qint64 written = QFileInfo(app.dir.filePath("out/photo.jpg")).size();
    QVERIFY(written > 0);
    auto* message = Child<QLabel>(*app.form, "StatusMessageL");
    QCOMPARE(message->text(), SavedNote("out/photo.jpg", written));
    QVERIFY(message->isVisibleTo(app.form.get()));
    QVERIFY(!Child<QLabel>(*app.form, "ViewCaptionL")->isVisibleTo(app.form.get()));

    Child<QAction>(*app.form, "Close1")->trigger();
    QCoreApplication::processEvents();
    QCOMPARE(app.form->windowTitle(), QString("Zentrik"));
    QCOMPARE(app.Text("ZoomL"), QString());
    QVERIFY(!message->isVisibleTo(app.form.get()));
  }

  // A hint longer than the room is cut short in its own section; the figures
  // at the right keep their whole width.
  void LongHintsAreCutShortBeforeTheFigures() {
    SavingFixture app;
    app.Open("photo.jpg", 320, 240);
    app.form->resize(640, app.form->height());
    QCoreApplication::processEvents();
    auto* size = Child<QLabel>(*app.form, "CompressedSizeL");
    auto* zoom = Child<QLabel>(*app.form, "ZoomL");
    QVERIFY(!size->text().isEmpty());
    const QString hint = "Quality, 1 = Very Low, 100 = very high; " + QString(200, 'x');
    QStatusTipEvent tip(hint);
    QCoreApplication::sendEvent(app.form.get(), &tip);
    QCoreApplication::processEvents();
    auto* message = Child<ElidedLabel>(*app.form, "StatusMessageL");
    QVERIFY(message->isVisible());
    QCOMPARE(message->text(), hint);
    QVERIFY(message->shownText().endsWith(QChar(0x2026)));
    QVERIFY(message->shownText().startsWith("Quality, 1 = Very Low"));
    QVERIFY(app.form->statusBar()->currentMessage().isEmpty());
    for (QLabel* figures : {size, zoom}) {
      QVERIFY(figures->isVisible());
      QVERIFY(figures->width() >= figures->sizeHint().width());
      QVERIFY(message->geometry().right() < figures->geometry().left());
    }
    // The pointer leaves the control: the caption is back.
    QStatusTipEvent none{QString()};
    QCoreApplication::sendEvent(app.form.get(), &none);
    QVERIFY(!message->isVisible());
    QVERIFY(Child<QLabel>(*app.form, "ViewCaptionL")->isVisible());
  }

  // With Progressive ticked the status bar gives the size of the progressive
  // file Save writes; without, the baseline size of the caption.
  void TheSizeShownIsTheSizeSaveWrites() {
    SavingFixture app;
    const QString path = app.Open("photo.jpg", 640, 480);
    const std::int64_t file = QFileInfo(path).size();
    auto* progressive = Child<QCheckBox>(*app.form, "ProgressiveBox");
    PictureState& state = app.form->picture();
    const std::int64_t baseline = WrittenSize(state, false);
    QCOMPARE(app.Text("CompressedSizeL"), OutputSizeText(baseline, file));
    progressive->setChecked(true);
    const std::int64_t written = WrittenSize(state, true);
    QVERIFY(written != baseline);
    QTRY_COMPARE(app.Text("CompressedSizeL"), OutputSizeText(written, file, true));
    // A new pass is measured again.
    auto* quality = Child<QLineEdit>(*app.form, "Qual");
    quality->setText("20");
    QTest::keyClick(quality, Qt::Key_Return);
    QTRY_COMPARE(app.Text("CompressedSizeL"), OutputSizeText(WrittenSize(state, true), file, true));
    progressive->setChecked(false);
    QCoreApplication::processEvents();
    QCOMPARE(app.Text("CompressedSizeL"), OutputSizeText(WrittenSize(state, false), file));
  }
};

ZENTRIK_APP_TEST_MAIN(StatusBarTest)
#include "status_bar_test.moc"
