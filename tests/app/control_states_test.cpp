// The main window's two control states, the caption texts, the colour-depth
// caution and the handler guard.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QSlider>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>

#include "app/about_dialog.h"
#include "app/handler_guard.h"
#include "app/spinner.h"
#include "app_fixture.h"
#include "import/report_error.h"

using namespace zentrik;
using namespace zentrik::test;

namespace {

// One row of a state table. The name is the control's object name and doubles as the failure
// message, so a failing check tells which control was wrong.
struct Expect {
  const char* name;
  bool enabled;
};

// Whether the status bar shows the text, as a message or in one of its panels.
bool StatusBarShows(MainWindow& form, const QString& text) {
  // currentMessage() covers just the temporary message, so captions held by labels in the bar are
  // searched separately. isVisibleTo(&form) asks whether a label would show with the form, which
  // keeps hidden panels out without needing the form itself on screen.
  QStatusBar* bar = form.statusBar();
  if (bar->currentMessage() == text) return true;
  for (const QLabel* label : bar->findChildren<QLabel*>()) {
    if (label->isVisibleTo(&form) && label->text() == text) return true;
  }
  return false;
}

// The controls carry their design names as object names.
QObject* Control(MainWindow& form, const char* name) {
  // The search is recursive and asks for QObject because the tables mix widgets and actions. An
  // unknown name gives null, which CheckStates reports before using the pointer.
  return form.findChild<QObject*>(QString::fromLatin1(name));
}

// QWidget and QAction each have their own isEnabled() and QObject has none, hence the two casts.
// The object must be one of the two: for another type the second cast gives null and is
// dereferenced. A widget also counts as disabled while one of its parents is.
bool IsEnabled(QObject* object) {
  if (auto* w = qobject_cast<QWidget*>(object)) return w->isEnabled();
  return qobject_cast<QAction*>(object)->isEnabled();
}

// A failing QVERIFY2 returns from this function only. The test is marked as failed, but the
// calling slot goes on with its next line, and the remaining rows of this table are skipped.
void CheckStates(MainWindow& form, const std::vector<Expect>& table) {
  for (const Expect& e : table) {
    QObject* control = Control(form, e.name);
    QVERIFY2(control, e.name);
    QVERIFY2(IsEnabled(control) == e.enabled, e.name);
  }
}

// Checked both before a picture is opened and while one is loaded, so a control belongs here only
// if neither state disables it.
const std::vector<Expect> kAlwaysEnabled = {{"OpenBtn", true},          {"FileOpenItem", true},
                                            {"Batch1", true},           {"FileExitItem", true},
                                            {"ExpertMode", true},       {"Zoomx2", true},
                                            {"HelpContentsItem", true}, {"HelpAboutItem", true}};

// Names the same controls as kPictureLoaded, in the same order. A control added to one table needs
// a row in the other, or one of the two states goes unchecked for it.
const std::vector<Expect> kNoPicture = {{"SaveBtn", false},
                                        {"FileSaveAsItem", false},
                                        {"Close1", false},
                                        {"QualBar", false},
                                        {"Qual", false},
                                        {"UpDown1", false},
                                        {"SmallL", false},
                                        {"FileL1", false},
                                        {"LargeL", false},
                                        {"FileL2", false},
                                        {"GrayscaleBox", false},
                                        {"ExtraColorBox", false},
                                        {"ProgressiveBox", false},
                                        {"CompressMoreBtn", false},
                                        {"CompressEvenMoreBtn", false},
                                        {"AdvNoCompressionSBtn", false},
                                        {"AdvCompressMoreSBtn", false},
                                        {"AdvCompressEvenMoreSBtn", false},
                                        {"AdvCompressMaxSBtn", false},
                                        {"CompressMuchMore1", false},
                                        {"RemoveExtraCompression1", false},
                                        {"CompressEvenMore1", false},
                                        {"CompressMore1", false},
                                        {"RectangleSBtn", false},
                                        {"LineSBtn", false},
                                        {"FreehandSBtn", false},
                                        {"Freehandselection1", false},
                                        {"Lineselection1", false},
                                        {"Rectangleselection1", false},
                                        {"UndoSButton", false},
                                        {"Undo", false},
                                        {"Redo", false}};

// Holds for a picture opened in a fresh fixture, with Extra Color off and nothing to undo. That is
// why AdvCompressMaxSBtn, CompressMuchMore1 and the undo and redo controls stay false here;
// checking ExtraColorBox before opening turns the first two on.
const std::vector<Expect> kPictureLoaded = {{"SaveBtn", true},
                                            {"FileSaveAsItem", true},
                                            {"Close1", true},
                                            {"QualBar", true},
                                            {"Qual", true},
                                            {"UpDown1", true},
                                            {"SmallL", true},
                                            {"FileL1", true},
                                            {"LargeL", true},
                                            {"FileL2", true},
                                            {"GrayscaleBox", true},
                                            {"ExtraColorBox", true},
                                            {"ProgressiveBox", true},
                                            {"CompressMoreBtn", true},
                                            {"CompressEvenMoreBtn", false},
                                            {"AdvNoCompressionSBtn", true},
                                            {"AdvCompressMoreSBtn", true},
                                            {"AdvCompressEvenMoreSBtn", true},
                                            {"AdvCompressMaxSBtn", false},
                                            {"CompressMuchMore1", false},
                                            {"RemoveExtraCompression1", true},
                                            {"CompressEvenMore1", true},
                                            {"CompressMore1", true},
                                            {"RectangleSBtn", true},
                                            {"LineSBtn", true},
                                            {"FreehandSBtn", true},
                                            {"Freehandselection1", true},
                                            {"Lineselection1", true},
                                            {"Rectangleselection1", true},
                                            {"UndoSButton", false},
                                            {"Undo", false},
                                            {"Redo", false}};

// One property of both picture windows, the source's first.
template <typename Get>
auto BothViews(AppFixture& app, Get get) {
  // Returning a pair lets one QCOMPARE check both windows. The callers' lambdas dereference what
  // they are given, so a picture has to be open.
  return std::pair(get(app.source()), get(app.compressed()));
}

}  // namespace

// Qt Test runs each private slot as a test. Window state is not carried over, since the tests that
// need a window build their own AppFixture. The ZENTRIK_SCREEN_BITS variable, the message handler
// and the fatal exit hook belong to the whole process, so a test that changes one sets it again
// before its end.
class ControlStatesTest : public QObject {
  Q_OBJECT

 private slots:
  void StartsInNoPictureState() {
    AppFixture app;
    CheckStates(*app.form, kAlwaysEnabled);
    CheckStates(*app.form, kNoPicture);
    QCOMPARE(app.form->windowTitle(), QString("Zentrik"));
    // The starting quality is held in three places, the text field, the slider and the picture's
    // own Quality, and all of them must say 70.
    QCOMPARE(Child<QLineEdit>(*app.form, "Qual")->text(), QString("70"));
    QCOMPARE(Child<QSlider>(*app.form, "QualBar")->value(), 70);
    QCOMPARE(app.picture().Quality, 70);
    QVERIFY(!Child<QCheckBox>(*app.form, "GrayscaleBox")->isChecked());
    QVERIFY(!Child<QCheckBox>(*app.form, "ExtraColorBox")->isChecked());
    QVERIFY(!Child<QCheckBox>(*app.form, "ProgressiveBox")->isChecked());
    QVERIFY(!Child<QToolButton>(*app.form, "CompressMoreBtn")->isChecked());
    // Standard layout: the expert cluster is hidden.
    QVERIFY(Child<QToolButton>(*app.form, "CompressMoreBtn")->isVisibleTo(app.form.get()));
    // Asked relative to the form, so the answer reflects the chosen layout and not whether the
    // window is on screen.
    QVERIFY(!Child<QToolButton>(*app.form, "AdvCompressMoreSBtn")->isVisibleTo(app.form.get()));
    QVERIFY(app.dialogs.boxes.empty());
    // No text field takes the keyboard before the user picks one.
    QVERIFY2(!qobject_cast<QLineEdit*>(QApplication::focusWidget()),
             qPrintable(QApplication::focusWidget() ? QApplication::focusWidget()->objectName()
                                                    : QString("none")));
  }

  void OpeningAPictureEntersLoadedStateAndCloseLeavesIt() {
    AppFixture app;
    app.OpenPicture(40, 24);
    QVERIFY(app.picture().PictureLoaded);
    CheckStates(*app.form, kAlwaysEnabled);
    CheckStates(*app.form, kPictureLoaded);
    // The level has three views that must agree after loading: the expert button, the menu item
    // and the value in regions().
    QVERIFY(Child<QToolButton>(*app.form, "AdvCompressMoreSBtn")->isChecked());
    QVERIFY(Child<QAction>(*app.form, "CompressMore1")->isChecked());
    QCOMPARE(app.form->regions().SelectedLevel, ExtraLevel::CompressMore);

    // Both boxes are checked while the picture is open so that the later check can tell keeping
    // the marks from resetting them.
    Child<QCheckBox>(*app.form, "ExtraColorBox")->setChecked(true);
    Child<QCheckBox>(*app.form, "ProgressiveBox")->setChecked(true);
    Child<QAction>(*app.form, "Close1")->trigger();
    CheckStates(*app.form, kNoPicture);
    QVERIFY(!app.picture().PictureLoaded);
    // Both accessors give null after Close1, so window pointers must be fetched again once another
    // picture is opened.
    QVERIFY(!app.source());
    QVERIFY(!app.compressed());
    // The option boxes keep their check marks while disabled.
    QVERIFY(Child<QCheckBox>(*app.form, "ExtraColorBox")->isChecked());
    QVERIFY(Child<QCheckBox>(*app.form, "ProgressiveBox")->isChecked());

    // With Extra Color on, the next picture offers Much More.
    app.OpenPicture(40, 24);
    // kPictureLoaded has these two as false; the difference comes from the Extra Color mark that
    // survived the close.
    QVERIFY(Child<QToolButton>(*app.form, "AdvCompressMaxSBtn")->isEnabled());
    QVERIFY(Child<QAction>(*app.form, "CompressMuchMore1")->isEnabled());
  }

  // Loading a picture picks the selection tool from the layout and from the tool button that is
  // down. Each case sets both up first, then opens a picture and looks at the resulting tool and
  // the checked menu item.
  void ToolRuleOfTheLoadedState() {
    struct Case {
      bool expert;
      const char* down;  // tool button down before loading, or null
      SelectionTool tool;
      const char* checked;
    };
    // In the standard layout the tool is Rectangle even with LineSBtn down, though the menu mark
    // still follows the button. In the expert layout the tool follows the button, and with no
    // button down it becomes Freehand.
    const Case cases[] = {
        {false, "LineSBtn", SelectionTool::Rectangle, "Lineselection1"},
        {true, "LineSBtn", SelectionTool::Line, "Lineselection1"},
        {true, "RectangleSBtn", SelectionTool::Rectangle, "Rectangleselection1"},
        {true, nullptr, SelectionTool::Freehand, "Freehandselection1"},
    };
    for (const Case& c : cases) {
      AppFixture app;
      MainWindow& form = *app.form;
      // The action toggles, and a new fixture starts in the standard layout, so one trigger gives
      // the expert layout.
      if (c.expert) Child<QAction>(form, "ExpertMode")->trigger();
      for (QToolButton* b :
           {Child<QToolButton>(form, "RectangleSBtn"), Child<QToolButton>(form, "LineSBtn"),
            Child<QToolButton>(form, "FreehandSBtn")}) {
        // All three buttons are set explicitly, so the case does not depend on their initial
        // state. With a null c.down the && stops early and Child is never called with a null name.
        b->setChecked(c.down && b == Child<QToolButton>(form, c.down));
      }
      app.OpenPicture(16, 16);
      QCOMPARE(form.regions().Tool, c.tool);
      QVERIFY(Child<QAction>(form, c.checked)->isChecked());
    }
  }

  void CaptionsOfThePictureWindows() {
    AppFixture app;
    const QString path = app.OpenPicture(33, 17, "a.jpg");
    // The source caption carries the size of the file on disk, so the expected text is built from
    // the saved file and not from a fixed number.
    const qint64 size = QFileInfo(path).size();
    QCOMPARE(QString::fromStdString(app.source()->Caption()), QString("a.jpg %1 Bytes").arg(size));
    QCOMPARE(app.source()->frame()->windowTitle(), QString("a.jpg %1 Bytes").arg(size));
    const QString compressed = app.compressed()->frame()->windowTitle();
    // Only the form is checked, a percentage and a byte count such as "12% 345 Bytes", because the
    // real numbers depend on the encoder.
    QVERIFY2(QRegularExpression("^\\d+% \\d+ Bytes$").match(compressed).hasMatch(),
             qPrintable(compressed));
    // A window made before any pass is captioned "Compressed".
    PictureWindow& fresh = app.form->ensureView(ViewKind::Compressed);
    // While a picture is open, ensureView hands back a window that already has its caption. After
    // Close1 the same call yields one with the plain "Compressed" caption.
    QCOMPARE(fresh.Caption(), compressed.toStdString());
    Child<QAction>(*app.form, "Close1")->trigger();
    QCOMPARE(app.form->ensureView(ViewKind::Compressed).Caption(), std::string("Compressed"));
  }

  void ViewsReturnToTheirPlacesAfterClose() {
    AppFixture app;
    app.OpenPicture(40, 24);
    // The two windows get different places, so swapping them on reopening would fail as well as
    // forgetting them.
    app.source()->frame()->move(31, 17);
    app.compressed()->frame()->move(200, 45);
    Child<QAction>(*app.form, "Close1")->trigger();
    app.OpenPicture(40, 24);
    QCOMPARE(BothViews(app, [](PictureWindow* v) { return v->frame()->pos(); }),
             std::pair(QPoint(31, 17), QPoint(200, 45)));
  }

  // Each picture window goes into the frame once, also when the windows are
  // made again after Close; the frame's complaints are collected.
  void PictureWindowsAreAddedOnce() {
    // Both variables are static because a Qt message handler is a plain function pointer: the
    // lambda can't capture, but it can reach statics. They outlive the call, hence the clear()
    // below.
    static QStringList complaints;
    static QtMessageHandler previous = nullptr;
    complaints.clear();
    // Messages are passed on to the earlier handler, so the normal test log still gets them while
    // those naming QMdiArea are also collected.
    previous = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext& context, const QString& text) {
          if (text.contains("QMdiArea")) complaints << text;
          if (previous) previous(type, context, text);
        });
    {
      // The fixture lives in an inner block so that it is destroyed while the collecting handler
      // is still installed; complaints made during teardown count too.
      AppFixture app;
      app.OpenPicture(40, 24);
      Child<QAction>(*app.form, "Close1")->trigger();
      app.OpenPicture(40, 24);
      // Two frames after reopening means the closed pair is gone from the area and was not left
      // beside the new one.
      QCOMPARE(app.form->mdiArea()->subWindowList().size(), 2);
    }
    // Put back before the check below, because a failing QVERIFY2 returns at once and would leave
    // the handler installed for later tests.
    qInstallMessageHandler(previous);
    QVERIFY2(complaints.isEmpty(), qPrintable(complaints.join('\n')));
  }

  // A narrow picture window cuts its caption short; the tooltip and the status
  // bar show all of it, and follow the caption as it changes.
  void FullCaptionsOfNarrowWindows() {
    AppFixture app;
    // A picture 16 pixels wide with a long file name gives a caption far wider than its window.
    app.OpenPicture(16, 8, "a picture with a long name.jpg");
    QMdiArea* area = app.form->mdiArea();
    for (PictureWindow* view : {app.source(), app.compressed()}) {
      QMdiSubWindow* frame = view->frame();
      const QString caption = QString::fromStdString(view->Caption());
      QCOMPARE(frame->windowTitle(), caption);
      QCOMPARE(frame->toolTip(), caption);
      // The status bar shows the caption of the active picture window, so each one is activated
      // before its caption is looked for.
      area->setActiveSubWindow(frame);
      QVERIFY2(StatusBarShows(*app.form, caption), qPrintable(caption));
    }
    // The compressed window stays the one shown while the quality box has the
    // focus, and its new caption after the pass is shown at once.
    const QString before = QString::fromStdString(app.compressed()->Caption());
    Child<QLineEdit>(*app.form, "Qual")->setFocus();
    // With the old text selected, typing 5 replaces it; otherwise the digit would be added to the
    // 70 already there.
    Child<QLineEdit>(*app.form, "Qual")->selectAll();
    QTest::keyClicks(Child<QLineEdit>(*app.form, "Qual"), "5");
    QTest::keyClick(Child<QLineEdit>(*app.form, "Qual"), Qt::Key_Return);
    // Nothing is waited for after the Return key, so the new caption has to be in place by the
    // time keyClick returns.
    const QString after = QString::fromStdString(app.compressed()->Caption());
    // If the caption had not changed, the next two checks would pass on the old text and prove
    // nothing.
    QVERIFY(after != before);
    QCOMPARE(app.compressed()->frame()->toolTip(), after);
    QVERIFY2(StatusBarShows(*app.form, after), qPrintable(after));
    // Close takes the caption away with the windows.
    Child<QAction>(*app.form, "Close1")->trigger();
    QVERIFY(!StatusBarShows(*app.form, after));
  }

  void PictureWindowsRefuseTheSystemClose() {
    AppFixture app;
    app.OpenPicture(16, 16);
    QMdiSubWindow* frame = app.compressed()->frame();
    // close() returns false when the window ignores the close event. The window must still exist
    // afterwards, and its flags must not ask for a close button.
    QVERIFY(!frame->close());
    QVERIFY(app.compressed());
    QVERIFY(!(frame->windowFlags() & Qt::WindowCloseButtonHint));
  }

  void CautionOnFewColours() {
    struct Case {
      const char* bits;
      bool caution;
    };
    // The cases sit on both sides of the limit: 8 bits still brings the caution, 15 no longer
    // does.
    for (const Case c : {Case{"8", true}, Case{"4", true}, Case{"15", false}, Case{"16", false},
                         Case{"24", false}}) {
      // Has to be set before the fixture is built, since the window takes its depth and shows the
      // caution while starting up.
      qputenv("ZENTRIK_SCREEN_BITS", c.bits);
      AppFixture app;
      QCOMPARE(app.picture().ScreenBits, QByteArray(c.bits).toInt());
      // The exact count matters: one box for a low depth, not several, and none otherwise.
      QCOMPARE(app.dialogs.boxes.size(), std::size_t(c.caution ? 1 : 0));
      if (c.caution) {
        QCOMPARE(app.dialogs.boxes[0].caption, QString("Caution"));
        QCOMPARE(app.dialogs.boxes[0].text,
                 QString("Zentrik is best used with Display Property Settings set to HiColor "
                         "(16 bit) or TrueColor (24 bit).\nSee help for details"));
        QCOMPARE(app.dialogs.boxes[0].icon, MessageIcon::Information);
        QCOMPARE(app.form->cautionShown(), 1);
      }
    }
    // The environment outlives this test, so the later ones are given a depth that raises no
    // caution.
    qputenv("ZENTRIK_SCREEN_BITS", "24");
  }

  void LowColourDisplayShowsThePalettePicture() {
    qputenv("ZENTRIK_SCREEN_BITS", "8");
    AppFixture app;
    // Starting at 8 bits has already raised the caution box. Clearing it makes the later emptiness
    // check speak for opening the picture alone.
    app.dialogs.boxes.clear();
    app.OpenPicture(40, 24);
    qputenv("ZENTRIK_SCREEN_BITS", "24");
    QVERIFY(app.picture().PictureLoaded);
    QCOMPARE(app.source()->ViewBitmap().BitsPerPixel(), 8);
    QCOMPARE(app.compressed()->ViewBitmap().BitsPerPixel(), 8);
    // Shown through the palette: close to the picture, not black.
    const QImage shown = app.source()->rendered();
    // Pixel (39, 0) is the top right corner of the 40 x 24 picture. The margin of 48 per channel
    // leaves room for losses from both JPEG and the palette.
    const QRgb want = TestPicture(40, 24).pixel(39, 0);
    const QRgb got = shown.pixel(39, 0);
    QVERIFY2(std::abs(qRed(got) - qRed(want)) < 48 && std::abs(qGreen(got) - qGreen(want)) < 48,
             qPrintable(QString::number(got, 16)));
    QVERIFY(app.dialogs.boxes.empty());

    // The next picture of the same size reaches the screen too, not only the
    // view: nothing else would repaint the window that still shows the last one.
    QCoreApplication::processEvents();
    const QString mirrored = app.dir.filePath("mirrored.jpg");
    // Mirrored left to right: the size stays the same, so no resize can trigger a repaint, while
    // the content differs.
    TestPicture(40, 24).mirrored(true, false).save(mirrored, "JPG", 95);
    qputenv("ZENTRIK_SCREEN_BITS", "8");
    // The open dialog is scripted, so its answer has to be queued before the action is triggered.
    app.dialogs.open_answers.push_back(OpenAnswer{{mirrored}, 2});
    Child<QAction>(*app.form, "FileOpenItem")->trigger();
    qputenv("ZENTRIK_SCREEN_BITS", "24");
    const QImage next = app.source()->rendered();
    // Makes sure the view really changed; with equal images the screen comparison below could not
    // reveal a stale window.
    QVERIFY(next != shown);
    // grabWindow reads what is on the screen, where rendered() gives the view's own picture. The
    // test processes no events between the opening and this line, so the repaint must already have
    // happened.
    const QImage screen = app.form->screen()->grabWindow(app.form->winId()).toImage();
    PictureCanvas* box = app.source()->canvas();
    // Three corners and a point near the middle. mapTo turns each canvas position into form
    // coordinates, because the grabbed image covers the whole form.
    for (const QPoint p : {QPoint(0, 0), QPoint(39, 0), QPoint(20, 12), QPoint(39, 23)}) {
      QCOMPARE(QColor(screen.pixel(box->mapTo(app.form.get(), p))), QColor(next.pixel(p)));
    }
  }

  void PasteFollowsTheClipboardAtActivation() {
    AppFixture app;
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setImage(TestPicture(4, 4));
    // Called directly, so the test needs no real window activation. The button and the menu item
    // must both follow the clipboard, on for an image and off for plain text.
    app.form->updatePasteControls();
    QVERIFY(Child<QToolButton>(*app.form, "PasteBtn")->isEnabled());
    QVERIFY(Child<QAction>(*app.form, "Paste1")->isEnabled());
    clipboard->setText("not a picture");
    app.form->updatePasteControls();
    QVERIFY(!Child<QToolButton>(*app.form, "PasteBtn")->isEnabled());
    QVERIFY(!Child<QAction>(*app.form, "Paste1")->isEnabled());
  }

  void ClosingTheWindowAsksNothingAndReleasesThePicture() {
    AppFixture app;
    app.OpenPicture(40, 24);
    // The form object survives close(), so the picture's state can still be examined below: the
    // level grid, the decoder and the display bitmap must all have been let go.
    QVERIFY(app.form->close());
    QVERIFY(app.dialogs.boxes.empty());
    QVERIFY(app.picture().Levels.BlockLevelGrid.empty());
    QVERIFY(!app.picture().Master.PreviewDecoder);
    QVERIFY(!app.picture().DisplayBitmap);
  }

  void AboutIsAModalBoxWithNameVersionAndOk() {
    AppFixture app;
    QString shown;
    bool modal = false;
    // Triggering the action blocks until the modal box is closed, so the code that inspects and
    // closes it is queued first and runs from the box's own event loop.
    QTimer::singleShot(0, [&] {
      QWidget* box = QApplication::activeModalWidget();
      // Without a box the callback leaves modal false, and the check after the trigger fails.
      if (!box) return;
      modal = box->isModal();
      for (QLabel* label : box->findChildren<QLabel*>()) shown += label->text();
      auto* buttons = box->findChild<QDialogButtonBox*>();
      // Pressing OK ends the modal loop; without it the trigger below would not return.
      QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
    });
    Child<QAction>(*app.form, "HelpAboutItem")->trigger();
    QVERIFY(modal);
    QVERIFY(shown.contains("Zentrik"));
    QVERIFY(shown.contains("Version 0.1.0"));
    QVERIFY(!app.form->aboutDialog()->isVisible());
  }

  // RunHandler returns true when the handler finishes and false when it throws. An ordinary
  // exception brings a box with the message and the program goes on; a FatalLibraryError also
  // calls the exit function with status 1.
  void HandlerFailuresAreShownAndFatalOnesEndTheProgram() {
    ScriptedDialogs dialogs;
    int exit_status = -1;
    // The recorder takes the place of a real exit so the test process survives. The starting value
    // -1 means it was not called.
    SetFatalExit([&](int status) { exit_status = status; });
    QVERIFY(!RunHandler(dialogs, nullptr, [] { throw std::runtime_error("Stream write error"); }));
    QCOMPARE(dialogs.boxes.size(), std::size_t(1));
    QCOMPARE(dialogs.boxes[0].caption, QString("Zentrik"));
    QCOMPARE(dialogs.boxes[0].text, QString("Stream write error"));
    QCOMPARE(exit_status, -1);

    // A library failure is shown in its own box, then the program ends with status 1.
    QVERIFY(!RunHandler(dialogs, nullptr, [] { throw FatalLibraryError("Bogus marker"); }));
    QCOMPARE(dialogs.boxes.size(), std::size_t(2));
    QCOMPARE(dialogs.boxes[1].caption, QString("Fatal Error, Aborting ..."));
    QCOMPARE(dialogs.boxes[1].text, QString("Bogus marker"));
    QCOMPARE(dialogs.boxes[1].icon, MessageIcon::Exclamation);
    QCOMPARE(exit_status, 1);
    QVERIFY(RunHandler(dialogs, nullptr, [] {}));
    // The recorder holds a reference to the local exit_status, so it must be replaced before this
    // function returns.
    SetFatalExit([](int status) { std::_Exit(status); });
  }

  void ZoomDoublesBothViewsAndBack() {
    AppFixture app;
    app.OpenPicture(37, 21);
    Child<QAction>(*app.form, "Zoomx2")->trigger();
    QVERIFY(app.form->zoomed());
    for (PictureWindow* view : {app.source(), app.compressed()}) {
      // 37 x 21 doubled is 74 x 42. Canvas and window are checked separately because both have to
      // grow.
      QCOMPARE(view->canvas()->size(), QSize(74, 42));
      QCOMPARE(view->size(), QSize(74, 42));
    }
    // The picture is drawn at twice its size: pixel (3, 5) covers a 2 x 2 square.
    const QImage shown = app.source()->rendered();
    // Source pixel (3, 5) starts at (6, 10) when doubled, so (7, 11) is the opposite corner of its
    // square and must have the same colour.
    QCOMPARE(shown.pixel(6, 10), shown.pixel(7, 11));
    // A second trigger switches the zoom off again, and both views go back to 37 x 21.
    Child<QAction>(*app.form, "Zoomx2")->trigger();
    QCOMPARE(app.source()->canvas()->size(), QSize(37, 21));
    QCOMPARE(app.compressed()->size(), QSize(37, 21));
  }

  void ZoomWithoutPictureOnlyRecordsTheChoice() {
    AppFixture app;
    // The choice is made with no picture open and applied at the next load: a 10 x 6 picture then
    // comes up at 20 x 12 in both windows.
    Child<QAction>(*app.form, "Zoomx2")->trigger();
    QVERIFY(Child<QAction>(*app.form, "Zoomx2")->isChecked());
    app.OpenPicture(10, 6);
    QCOMPARE(BothViews(app, [](PictureWindow* v) { return v->canvas()->size(); }),
             std::pair(QSize(20, 12), QSize(20, 12)));
  }

  void CaptionsOfLargeViewsAreInSight() {
    AppFixture app;
    app.OpenPicture(1200, 900);
    Child<QAction>(*app.form, "ViewZoom100")->trigger();
    // Lets pending layout and paint events run before the frames are measured and grabbed.
    QCoreApplication::processEvents();

    // The captions start at the left of the title bars: on each title bar
    // some row of its first 200 pixels is not plain background.
    for (PictureWindow* view : {app.source(), app.compressed()}) {
      QMdiSubWindow* frame = view->frame();
      // The top of the view in frame coordinates is the height of what lies above it, which is the
      // title bar.
      const int bar = view->mapTo(frame, QPoint(0, 0)).y();
      const QImage title = frame->grab(QRect(0, 0, 200, bar)).toImage();
      bool text_seen = false;
      // The two rows at the top and bottom are left out so that a border is not taken for text.
      // Both loops stop at the first hit.
      for (int y = 2; y < title.height() - 2 && !text_seen; ++y) {
        for (int x = 12; x < title.width() && !text_seen; ++x) {
          // Each pixel is compared with the one at x = 10 in its own row, so a background shaded
          // from top to bottom does not count as text.
          text_seen = title.pixel(x, y) != title.pixel(10, y);
        }
      }
      QVERIFY2(text_seen, view->Caption().c_str());
    }
  }
};

// Q_OBJECT is used in a .cpp file here, so the moc output has to be included at the end, after the
// class definition it refers to.
ZENTRIK_APP_TEST_MAIN(ControlStatesTest)
#include "control_states_test.moc"
