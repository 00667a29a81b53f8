// The region and file commands through the real main window: buttons clicked,
// keys typed and files dropped as a user does, every dialog answered by a script.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDropEvent>
#include <QFileDialog>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QScopeGuard>
#include <QHeaderView>
#include <QScreen>
#include <QTreeView>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <atomic>
#include <deque>
#include <thread>

#include "app/batch_host.h"
#include "app/dialogs.h"
#include "app/file_commands.h"
#include "app/help_viewer.h"
#include "app/main_window.h"
#include "app/settings_store.h"
#include "app_fixture.h"
#include "engine/pipeline.h"
#include "engine/picture_import.h"

using namespace zentrik;
using zentrik::test::Child;

namespace {

class ScriptedDialogs : public test::ScriptedOpenDialog {
 public:
  // An empty queue entry accepts the proposed name; nullopt cancels.
  std::optional<QString> Save(QWidget*, const SaveRequest& request) override {
    proposed.push_back(request.proposed);
    std::optional<QString> answer = QString();
    if (!save_answers.empty()) {
      answer = save_answers.front();
      save_answers.pop_front();
    }
    if (answer && answer->isEmpty()) return request.proposed;
    return answer;
  }
  BatchAnswer AskBatch(QWidget*, const QString& caption, const QString& text) override {
    questions.push_back(caption + "|" + text);
    return batch_answer;
  }
  void Message(QWidget*, const QString& caption, const QString& text, MessageIcon) override {
    boxes.push_back(caption + "|" + text);
  }
  void MessageWithDetails(QWidget*, const QString& caption, const QString& text,
                          const QString& details, MessageIcon) override {
    boxes.push_back(caption + "|" + text);
    this->details.push_back(details);
  }

  std::deque<std::optional<QString>> save_answers;
  QStringList details;  // of the boxes that have them, in order
  QStringList proposed;
  BatchAnswer batch_answer = BatchAnswer::No;
  QStringList questions;
  QStringList boxes;
};

// The seed shifts the red channel, so pictures of the same size can still be told apart by their
// content.
QImage TestPicture(int width, int height, int seed = 0) {
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      image.setPixel(x, y, qRgb((x * 4 + seed) % 256, (y * 5) % 256, ((x ^ y) * 3) % 256));
  return image;
}

// A file that can't be opened gives an empty array instead of ending the test.
QByteArray FileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Looks at the first two bytes, the start marker of a JPEG stream. A missing or shorter file gives
// false.
bool IsJpegFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  return file.read(2) == QByteArray("\xff\xd8", 2);
}

}  // namespace

class CommandsWindowTest : public QObject {
  Q_OBJECT

 private:
  // Shared by the tests, unlike dir_. Settings must outlive a window for the restart tests, so
  // init removes the file instead of replacing the folder.
  QTemporaryDir config_;
  std::unique_ptr<QTemporaryDir> dir_;
  ScriptedDialogs* dialogs_ = nullptr;
  // Declared before form_, so it is destroyed after it: the window keeps using these dialogs as
  // long as it lives.
  std::unique_ptr<ScriptedDialogs> dialogs_owner_;
  std::unique_ptr<MainWindow> form_;
  // Counts calls of Recompress through the hook set in MakeForm. Open sets it back to 0, so a test
  // counts the passes of its own actions and not those of opening the picture.
  int passes_ = 0;
  QStringList progress_seen_;

  // Must name the file the window really writes under XDG_CONFIG_HOME: init deletes it to start
  // from defaults, and a restart test checks that it exists.
  QString SettingsFile() const { return config_.filePath("Telvane/Zentrik.reg"); }

  // Call cleanup first if a window exists, because the first statement replaces the dialogs that
  // window refers to. The hooks count or watch and then call the real engine, so pictures and
  // files are true results.
  void MakeForm() {
    dialogs_owner_ = std::make_unique<ScriptedDialogs>();
    dialogs_ = dialogs_owner_.get();
    form_ = std::make_unique<MainWindow>(*dialogs_);
    PipelineCalls& calls = form_->pipeline();
    calls.Recompress = [this](PictureState& state, int quality) {
      ++passes_;
      return zentrik::Recompress(state, quality);
    };
    calls.NewPicture = [this](PictureState& state, const PassSettings& settings) {
      // What the status bar says while each file of a run is set up.
      QLabel* label = WindowFileHost::ProgressLabel(*form_);
      // The label is absent or hidden outside an automatic run, so opening a single file adds
      // nothing to the list.
      if (label && !label->isHidden()) progress_seen_ << label->text();
      return zentrik::NewPicture(state, settings);
    };
    form_->show();
    form_->activateWindow();
    // Qt delivers shortcuts such as F8 to the active window, so the key tests depend on this wait.
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
  }

  // Creates the missing folders and writes BMP data whatever the extension says, so scan.tif also
  // holds a bitmap.
  QString WritePicture(const QString& name, int width = 64, int height = 48, int seed = 0) {
    const QString path = dir_->filePath(name);
    QDir().mkpath(QFileInfo(path).path());
    TestPicture(width, height, seed).save(path, "BMP");
    return path;
  }

  // The answer has to be queued before the menu item is triggered, as the dialog is asked for
  // during that call. The filter is the one-based index the dialog would report.
  void Open(const QStringList& files, int filter = 1) {
    dialogs_->open_answers.push_back(OpenAnswer{files, filter});
    Child<QAction>(*form_, "FileOpenItem")->trigger();
    passes_ = 0;
  }

  PictureState& Picture() { return form_->picture(); }
  // One more than the whole 8-pixel blocks, even when the width divides evenly: 64 pixels give 9
  // columns and 61 give 8.
  int Columns() { return Picture().PictureWidth / 8 + 1; }
  // The grid is stored row by row. In a picture 64 pixels wide, Cell(3, 3) is entry 3 * 9 + 3 =
  // 30.
  int Cell(int x, int y) { return Picture().Levels.BlockLevelGrid.at(y * Columns() + x); }
  // An empty grid must count as a failure, while all_of alone would return true for it.
  bool AllCells(int level) {
    const auto& grid = Picture().Levels.BlockLevelGrid;
    return !grid.empty() &&
           std::all_of(grid.begin(), grid.end(), [&](std::uint8_t c) { return c == level; });
  }
  // Without a source view this gives an empty string, so a caption check fails in the normal way
  // instead of using a null pointer.
  QString SourceCaption() {
    PictureWindow* view = form_->findView(ViewKind::Source);
    return view ? QString::fromStdString(view->Caption()) : QString();
  }
  void Save() { QTest::mouseClick(Child<QToolButton>(*form_, "SaveBtn"), Qt::LeftButton); }
  // Files dragged onto the window and dropped; true when the window took the drag.
  bool DropOnWindow(const QStringList& paths) {
    // The events keep just a pointer to this object. It can live on the stack because sendEvent
    // returns after the window has handled the event.
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& path : paths) urls << QUrl::fromLocalFile(path);
    data.setUrls(urls);
    // A drop reaches the window that accepted the drag entering it.
    QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form_.get(), &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form_.get(), &drop);
    return true;
  }
  // A stroke with the current tool from press to release, no key held.
  void StrokeOnSource(QPoint from, QPoint to) {
    // The points are in picture pixels and go straight to the view, so neither zoom nor the
    // window's place matters. The stroke takes effect with the release.
    PictureWindow* view = form_->findView(ViewKind::Source);
    view->pictureMousePress(from);
    view->pictureMouseMove(to);
    view->pictureMouseRelease(Qt::NoModifier);
  }

  // Three pictures in the order the open dialog lists them, and a first save
  // that goes to the folder "out".
  QStringList ThreeFiles() {
    return {WritePicture("in/one.bmp", 64, 48, 1), WritePicture("in/two.bmp", 40, 32, 2),
            WritePicture("in/three.bmp", 24, 16, 3)};
  }
  QString Out(const QString& name) { return dir_->filePath("out/" + name); }
  // The status bar's batch position, empty when none is shown.
  QString BatchPosition() {
    QLabel* label = WindowFileHost::ProgressLabel(*form_);
    return label && !label->isHidden() ? label->text() : QString();
  }
  void Break(const QString& path) {
    QFile bad(path);
    QVERIFY(bad.open(QIODevice::WriteOnly));
    bad.write("BM not a bitmap");
  }

  // Everything a user sees of the open picture, and the name a save proposes.
  struct ShownPicture {
    std::vector<std::uint8_t> grid;
    QStringList captions;  // views, then their frames
    std::vector<std::uint8_t> source_pixels;
    std::vector<std::uint8_t> compressed_pixels;
    QList<bool> settings;  // option boxes, then the controls, then PictureLoaded
    int quality = 0;
    std::string open_name;
    // Compares the fields one by one, so a new field is part of the check without further code.
    friend bool operator==(const ShownPicture&, const ShownPicture&) = default;
  };
  // Returns early if a view is missing, with fewer than four captions. A test that compares two
  // snapshots should check that number first, or two windows without pictures would pass as equal.
  ShownPicture Shown() {
    ShownPicture shown;
    shown.grid = Picture().Levels.BlockLevelGrid;
    for (ViewKind kind : {ViewKind::Source, ViewKind::Compressed}) {
      PictureWindow* view = form_->findView(kind);
      if (!view) return shown;
      shown.captions << QString::fromStdString(view->Caption()) << view->frame()->windowTitle();
      (kind == ViewKind::Source ? shown.source_pixels : shown.compressed_pixels) =
          view->ViewBitmap().Pixels();
    }
    // PictureLoaded must stay the last entry, since a test reads it with settings.back().
    shown.settings = {Child<QCheckBox>(*form_, "GrayscaleBox")->isChecked(),
                      Child<QCheckBox>(*form_, "ExtraColorBox")->isChecked(),
                      Child<QCheckBox>(*form_, "ProgressiveBox")->isChecked(),
                      Child<QToolButton>(*form_, "SaveBtn")->isEnabled(),
                      Child<QToolButton>(*form_, "UndoSButton")->isEnabled(),
                      Child<QToolButton>(*form_, "CompressMoreBtn")->isEnabled(),
                      Child<QSlider>(*form_, "QualBar")->isEnabled(),
                      Picture().PictureLoaded};
    shown.quality = Child<QSlider>(*form_, "QualBar")->value();
    shown.open_name = form_->fileDialogs().OpenFileName;
    return shown;
  }

 private slots:
  // Has to run before the first window is made, because the window finds its settings through this
  // variable.
  void initTestCase() {
    QVERIFY(config_.isValid());
    qputenv("XDG_CONFIG_HOME", config_.path().toLocal8Bit());
  }

  // The order matters: the old settings file goes first, since the window built in the last step
  // would load it.
  void init() {
    QFile::remove(SettingsFile());
    dir_ = std::make_unique<QTemporaryDir>();
    QDir(dir_->path()).mkpath("out");
    progress_seen_.clear();
    MakeForm();
  }

  // The window goes before the dialogs it refers to. Calling this twice does no harm, as resetting
  // an empty pointer does nothing, so a test may call it before Qt Test does.
  void cleanup() {
    form_.reset();
    dialogs_owner_.reset();
  }

  // Follows the grid through the two toggles: More lifts the cells from 0 to 1, the stroke clears
  // some, and Even More moves the cells at 1 to 2 and back while cleared cells stay 0. Switching
  // More off clears the grid and disables Even More.
  void standardModeSequence() {
    Open({WritePicture("a.bmp")});
    QVERIFY(Picture().PictureLoaded);
    QTest::mouseClick(Child<QToolButton>(*form_, "CompressMoreBtn"), Qt::LeftButton);
    QVERIFY(AllCells(1));
    QVERIFY(Child<QToolButton>(*form_, "CompressEvenMoreBtn")->isEnabled());

    // The mouse takes the extra compression away again.
    StrokeOnSource(QPoint(1, 1), QPoint(20, 20));
    // The stroke ends at pixel 20 and 20 / 8 = 2, so cells 0 to 2 are cleared in both directions.
    // Cell 3 begins at pixel 24 and keeps its level.
    QCOMPARE(Cell(0, 0), 0);
    QCOMPARE(Cell(2, 2), 0);
    QCOMPARE(Cell(3, 3), 1);

    QTest::mouseClick(Child<QToolButton>(*form_, "CompressEvenMoreBtn"), Qt::LeftButton);
    QCOMPARE(Cell(2, 2), 0);
    QCOMPARE(Cell(3, 3), 2);
    // The last cell of the grid, column 8 and row 48 / 8 = 6. It lies past the edge of this 64 x
    // 48 picture and still has to follow the toggle.
    QCOMPARE(Cell(Columns() - 1, Picture().PictureHeight / 8), 2);
    QTest::mouseClick(Child<QToolButton>(*form_, "CompressEvenMoreBtn"), Qt::LeftButton);
    QCOMPARE(Cell(2, 2), 0);
    QCOMPARE(Cell(3, 3), 1);

    QTest::mouseClick(Child<QToolButton>(*form_, "CompressMoreBtn"), Qt::LeftButton);
    QVERIFY(AllCells(0));
    QVERIFY(!Child<QToolButton>(*form_, "CompressEvenMoreBtn")->isEnabled());
    QVERIFY(!Child<QToolButton>(*form_, "CompressEvenMoreBtn")->isChecked());
    // Four toggles and one stroke, each one pass; only the stroke can be undone.
    QCOMPARE(passes_, 5);
    QCOMPARE(Picture().Levels.History.UndoCount, 1);

    // Undo goes back to the grid the stroke started from; the toggles keep
    // the states they were left in.
    QVERIFY(Child<QToolButton>(*form_, "UndoSButton")->isEnabled());
    Child<QAction>(*form_, "Undo")->trigger();
    QVERIFY(AllCells(1));
    QVERIFY(!Child<QToolButton>(*form_, "CompressMoreBtn")->isChecked());
    QVERIFY(!Child<QToolButton>(*form_, "CompressEvenMoreBtn")->isEnabled());
    QVERIFY(!Child<QAction>(*form_, "Undo")->isEnabled());
    QVERIFY(Child<QAction>(*form_, "Redo")->isEnabled());
  }

  // A double click on a level button fills the whole grid with that level in one pass and one undo
  // step, then goes back to the No Compression tool. The single clicks after it check that the
  // button isn't left in a special state.
  void expertDoubleClick() {
    Child<QAction>(*form_, "ExpertMode")->trigger();
    QVERIFY(Child<QToolButton>(*form_, "AdvCompressEvenMoreSBtn")->isVisible());
    // Neither side is a multiple of 8, so the fill has to reach the partly covered blocks at the
    // right and bottom edges too.
    Open({WritePicture("a.bmp", 61, 45)});
    QTest::mouseDClick(Child<QToolButton>(*form_, "AdvCompressEvenMoreSBtn"), Qt::LeftButton);
    QVERIFY(AllCells(2));
    QCOMPARE(passes_, 1);
    QVERIFY(Child<QToolButton>(*form_, "AdvNoCompressionSBtn")->isChecked());
    QVERIFY(!Child<QToolButton>(*form_, "AdvCompressEvenMoreSBtn")->isChecked());
    QVERIFY(Child<QAction>(*form_, "RemoveExtraCompression1")->isChecked());
    QCOMPARE(form_->regions().SelectedLevel, ExtraLevel::NoCompression);

    // A later single click selects its level as usual.
    QTest::mouseClick(Child<QToolButton>(*form_, "AdvCompressMoreSBtn"), Qt::LeftButton);
    QCOMPARE(form_->regions().SelectedLevel, ExtraLevel::CompressMore);
    QVERIFY(Child<QAction>(*form_, "CompressMore1")->isChecked());
    QVERIFY(AllCells(2));

    // One undo takes the whole fill back.
    Child<QAction>(*form_, "Undo")->trigger();
    QVERIFY(AllCells(0));
    // One pass for the fill and one for the undo; selecting a level in between costs none.
    QCOMPARE(passes_, 2);

    QTest::mouseDClick(Child<QToolButton>(*form_, "AdvNoCompressionSBtn"), Qt::LeftButton);
    QVERIFY(AllCells(0));
    QCOMPARE(form_->regions().SelectedLevel, ExtraLevel::NoCompression);
    QTest::mouseClick(Child<QToolButton>(*form_, "AdvCompressMoreSBtn"), Qt::LeftButton);
    QCOMPARE(form_->regions().SelectedLevel, ExtraLevel::CompressMore);
  }

  // The shortcuts have to work although standard mode takes their items out of the menu. The
  // selected level and the tool are shared by both modes, so a key pressed in standard mode also
  // changes the checked expert buttons.
  void functionKeysInStandardMode() {
    Open({WritePicture("a.bmp")});
    QVERIFY(!Child<QAction>(*form_, "ExpertMode")->isChecked());
    QVERIFY(!Child<QMenu>(*form_, "Options1")
                 ->actions()
                 .contains(Child<QAction>(*form_, "CompressMuchMore1")));

    QTest::keyClick(form_.get(), Qt::Key_F8);
    QCOMPARE(form_->regions().SelectedLevel, ExtraLevel::CompressMore);
    Child<QCheckBox>(*form_, "ExtraColorBox")->setChecked(true);
    QTest::keyClick(form_.get(), Qt::Key_F8);
    // The same key gave CompressMore before; with Extra Color on it selects CompressMax.
    QCOMPARE(form_->regions().SelectedLevel, ExtraLevel::CompressMax);
    QVERIFY(Child<QAction>(*form_, "CompressMuchMore1")->isChecked());
    QVERIFY(Child<QToolButton>(*form_, "AdvCompressMaxSBtn")->isChecked());
    // Extra Color off moves the selection one step down.
    Child<QCheckBox>(*form_, "ExtraColorBox")->setChecked(false);
    QCOMPARE(form_->regions().SelectedLevel, ExtraLevel::CompressEvenMore);
    QVERIFY(Child<QAction>(*form_, "CompressEvenMore1")->isChecked());

    // F11 then a line stroke paints the selected level, in standard mode too.
    QTest::keyClick(form_.get(), Qt::Key_F11);
    QCOMPARE(form_->regions().Tool, SelectionTool::Line);
    StrokeOnSource(QPoint(1, 1), QPoint(30, 1));
    // The line runs from pixel 1 to 30 and 30 / 8 = 3, so it paints cells 0 to 3 of the first row
    // with level 2, the level Extra Color left selected. The row below stays empty.
    QCOMPARE(Cell(0, 0), 2);
    QCOMPARE(Cell(3, 0), 2);
    QCOMPARE(Cell(0, 1), 0);

    // Expert mode shows the items in the menu; switching back hides them again
    // and the tool is the rectangle once more.
    Child<QAction>(*form_, "ExpertMode")->trigger();
    QVERIFY(Child<QMenu>(*form_, "Options1")
                ->actions()
                .contains(Child<QAction>(*form_, "CompressMuchMore1")));
    QCOMPARE(form_->regions().Tool, SelectionTool::Line);
    Child<QAction>(*form_, "ExpertMode")->trigger();
    QVERIFY(!Child<QMenu>(*form_, "Options1")
                 ->actions()
                 .contains(Child<QAction>(*form_, "Lineselection1")));
    // Entering expert mode kept the line tool; leaving it puts back the rectangle, since the item
    // for choosing a line is no longer in the menu.
    QCOMPARE(form_->regions().Tool, SelectionTool::Rectangle);
  }

  void manualBatch() {
    const QStringList files = ThreeFiles();
    Open(files);
    QVERIFY(SourceCaption().startsWith("three.bmp"));
    QCOMPARE(BatchPosition(), QString("1 of 3: three.bmp"));
    dialogs_->save_answers = {Out("three.jpg")};
    dialogs_->batch_answer = BatchAnswer::No;
    Save();
    QCOMPARE(dialogs_->questions,
             QStringList({"Batch Mode|3 files selected.\nDo you want the remaining 2 files to be "
                          "compressed automatically, with these settings, into " + Out("") + "?"}));
    QVERIFY(SourceCaption().startsWith("two.bmp"));
    QCOMPARE(BatchPosition(), QString("2 of 3: two.bmp"));
    Save();
    QVERIFY(SourceCaption().startsWith("one.bmp"));
    QCOMPARE(BatchPosition(), QString("3 of 3: one.bmp"));
    QVERIFY(WindowFileHost::ProgressBar(*form_)->isHidden());
    Save();
    QCOMPARE(BatchPosition(), QString());
    QCOMPARE(dialogs_->proposed,
             QStringList({QString("three.jpg"), Out("two.jpg"), Out("one.jpg")}));
    QVERIFY(!form_->batchActive());
    QVERIFY(Picture().PictureLoaded);
    QVERIFY(SourceCaption().startsWith("one.bmp"));
    for (const char* name : {"one.jpg", "two.jpg", "three.jpg"}) QVERIFY(IsJpegFile(Out(name)));
    QCOMPARE(dialogs_->questions.size(), 1);
  }

  void automaticBatch() {
    Open(ThreeFiles());
    dialogs_->save_answers = {Out("three.jpg")};
    dialogs_->batch_answer = BatchAnswer::Yes;
    Save();
    QCOMPARE(dialogs_->proposed.size(), 1);
    for (const char* name : {"one.jpg", "two.jpg", "three.jpg"}) QVERIFY(IsJpegFile(Out(name)));
    // The texts were read from the label while the pictures were being set up. The first file is
    // missing from the list because it was opened before the run began.
    QCOMPARE(progress_seen_, QStringList({"2 of 3: two.bmp", "3 of 3: one.bmp"}));
    QVERIFY(WindowFileHost::ProgressBar(*form_)->isHidden());
    // An automatic run leaves no picture behind, so the source view is gone and Save is disabled.
    QVERIFY(!Picture().PictureLoaded);
    QVERIFY(!form_->findView(ViewKind::Source));
    QVERIFY(!Child<QToolButton>(*form_, "SaveBtn")->isEnabled());
    QVERIFY(!form_->batchActive());
  }

  // The file on show is already saved when the question is asked, so Cancel gives up just the two
  // others: three.bmp stays open and two.jpg is not created.
  void cancelledBatchQuestion() {
    Open(ThreeFiles());
    dialogs_->save_answers = {Out("three.jpg")};
    dialogs_->batch_answer = BatchAnswer::Cancel;
    Save();
    QVERIFY(SourceCaption().startsWith("three.bmp"));
    QVERIFY(!form_->batchActive());
    QVERIFY(!QFile::exists(Out("two.jpg")));
    // The next save asks for a name again and nothing more.
    dialogs_->save_answers = {std::nullopt};
    Save();
    QCOMPARE(dialogs_->questions.size(), 1);
    QCOMPARE(dialogs_->proposed.size(), 2);
  }

  void failingFileInTheMiddle_data() {
    QTest::addColumn<bool>("automatic");
    QTest::newRow("manual") << false;
    QTest::newRow("automatic") << true;
  }
  void failingFileInTheMiddle() {
    QFETCH(bool, automatic);
    QStringList files = ThreeFiles();
    Break(files[1]);
    Open(files);
    dialogs_->save_answers = {Out("three.jpg")};
    dialogs_->batch_answer = automatic ? BatchAnswer::Yes : BatchAnswer::No;
    Save();
    QCOMPARE(dialogs_->boxes.size(), 1);
    QVERIFY(!QFile::exists(Out("two.jpg")));
    if (automatic) {
      // The run asks nothing on its way; its one box is the summary, the
      // failure and its reason in the details.
      QCOMPARE(dialogs_->boxes[0], "Batch Mode|2 saved in " + Out("") + ", 1 failed: two.bmp");
      QCOMPARE(dialogs_->details.size(), 1);
      QVERIFY2(dialogs_->details[0].startsWith(files[1] + ": ") &&
                   !dialogs_->details[0].contains('\n'),
               qPrintable(dialogs_->details[0]));
      QVERIFY(IsJpegFile(Out("one.jpg")));
      QVERIFY(!Picture().PictureLoaded);
      QCOMPARE(BatchPosition(), QString());
    } else {
      QVERIFY(dialogs_->boxes[0].startsWith("Error Opening File - " + files[1] + "|"));
      QVERIFY(SourceCaption().startsWith("one.bmp"));
      Save();
      QVERIFY(IsJpegFile(Out("one.jpg")));
      QVERIFY(!form_->batchActive());
    }
  }

  // The file a batch opens first is broken: the batch starts with the next one
  // and says which file it skipped; nothing can open: it says why it did not start.
  void brokenFirstFileStillStartsTheBatch() {
    QStringList files = ThreeFiles();
    Break(files[2]);
    Open(files);
    QVERIFY(form_->batchActive());
    QVERIFY(SourceCaption().startsWith("two.bmp"));
    QCOMPARE(BatchPosition(), QString("2 of 3: two.bmp"));
    QCOMPARE(dialogs_->boxes,
             QStringList({"Batch Mode|1 of the 3 selected files could not be opened: three.bmp.\n"
                          "The batch goes on with the other 2."}));
    QVERIFY(dialogs_->details[0].startsWith(files[2] + ": "));
    dialogs_->save_answers = {Out("two.jpg")};
    dialogs_->batch_answer = BatchAnswer::Yes;
    Save();
    QVERIFY(IsJpegFile(Out("one.jpg")));
    QCOMPARE(dialogs_->boxes.last(),
             "Batch Mode|2 saved in " + Out("") + ", 1 failed: three.bmp");

    for (const QString& file : files) Break(file);
    dialogs_->boxes.clear();
    Open(files);
    QVERIFY(!form_->batchActive());
    QCOMPARE(dialogs_->boxes, QStringList({"Batch Mode|The batch did not start: none of the 3 "
                                           "selected files could be opened."}));
    QCOMPARE(dialogs_->details.last().count('\n'), 2);
  }

  void pasteConvertsTo24Bits() {
    // A picture with a palette, so that Paste has something to convert.
    QImage indexed = TestPicture(30, 20).convertToFormat(QImage::Format_Indexed8);
    QGuiApplication::clipboard()->setImage(indexed);
    // Called directly, so the test doesn't depend on when the clipboard reports its change.
    form_->updatePasteControls();
    QVERIFY(Child<QAction>(*form_, "Paste1")->isEnabled());
    form_->fileDialogs().OpenFileName = dir_->filePath("earlier.bmp").toStdString();
    Child<QAction>(*form_, "Paste1")->trigger();
    QVERIFY(Picture().PictureLoaded);
    QCOMPARE(Picture().PictureWidth, 30);
    // A pasted picture has no file of its own: it takes the folder of the file opened before and
    // the fixed name ClipBoard.
    QCOMPARE(QString::fromStdString(form_->fileDialogs().OpenFileName),
             dir_->filePath("ClipBoard"));
    dialogs_->save_answers = {std::nullopt};
    Save();
    QCOMPARE(dialogs_->proposed, QStringList({"ClipBoard.jpg"}));

    StreamPtr bmp = BitmapImageOf(indexed);
    // Byte 28 of a bitmap file holds the low byte of the bits per pixel: 14 bytes of file header
    // and 14 more into the info header.
    QCOMPARE(int(bmp->Data()[28]), 24);
    QImage from_stream;
    QVERIFY(from_stream.loadFromData(bmp->Data(), static_cast<int>(bmp->Size()), "BMP"));
    // Both sides are brought to the same format first, as equal colours stored with 24 and 8 bits
    // wouldn't compare as equal images.
    QCOMPARE(from_stream.convertToFormat(QImage::Format_RGB32),
             indexed.convertToFormat(QImage::Format_RGB32));
  }

  void droppedFilesOpenTheFirstAsAllFiles() {
    const QStringList files = ThreeFiles();
    QVERIFY(DropOnWindow({files[2], files[0]}));
    QVERIFY(SourceCaption().startsWith("three.bmp"));
    QCOMPARE(form_->fileDialogs().FilterIndex, kAllFilesFilter);
    // No answer is queued, so this dialog is cancelled, but its request is recorded and shows the
    // filter the drop left behind.
    Child<QAction>(*form_, "FileOpenItem")->trigger();
    QCOMPARE(dialogs_->open_requests.back().filter_index, kAllFilesFilter);
  }

  // The window only reads a dropped file: the drag is taken as a copy even when
  // the source proposes a move (Shift held), and a drag that may only move is
  // refused, so that no file manager deletes the file after the drop.
  void droppedFilesAreCopiedNeverMoved() {
    const QString path = WritePicture("in/kept.bmp");
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    const Qt::DropActions copy_or_move = Qt::CopyAction | Qt::MoveAction;
    QDragEnterEvent enter(QPoint(100, 100), copy_or_move, &data, Qt::LeftButton,
                          Qt::ShiftModifier);
    enter.setDropAction(Qt::MoveAction);
    QApplication::sendEvent(form_.get(), &enter);
    QVERIFY(enter.isAccepted());
    QCOMPARE(enter.dropAction(), Qt::CopyAction);
    QDropEvent drop(QPointF(100, 100), copy_or_move, &data, Qt::LeftButton, Qt::ShiftModifier);
    drop.setDropAction(Qt::MoveAction);
    QApplication::sendEvent(form_.get(), &drop);
    QVERIFY(drop.isAccepted());
    QCOMPARE(drop.dropAction(), Qt::CopyAction);
    QVERIFY(SourceCaption().startsWith("kept.bmp"));

    form_->closePicture();
    QDragEnterEvent move_only(QPoint(100, 100), Qt::MoveAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
    QApplication::sendEvent(form_.get(), &move_only);
    QVERIFY(!move_only.isAccepted());
    QDropEvent moved(QPointF(100, 100), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form_.get(), &moved);
    QVERIFY(!moved.isAccepted());
    QVERIFY(!form_->picture().PictureLoaded);
    QVERIFY(QFile::exists(path));
  }

  // Anything dropped that is not a plain file (a folder, a named pipe) is the
  // file error of a file that cannot be read, and never blocks the window.
  void droppedFolderOrPipeIsAFileThatCannotBeOpened() {
    Open({WritePicture("a.bmp")});
    const QString folder = dir_->filePath("folder.bmp");
    QVERIFY(QDir().mkpath(folder));
    const QString pipe = dir_->filePath("pipe.bmp");
    QVERIFY(mkfifo(pipe.toLocal8Bit().constData(), 0600) == 0);
    // Should the window open the pipe after all, a writer that comes and goes
    // lets the read end instead of hanging the test.
    std::atomic<bool> done{false};
    // Waits up to 3000 ms in steps of 20 and stops early once done is set, so a passing test isn't
    // held up.
    std::thread unblock([pipe, &done] {
      for (int waited = 0; waited < 3000 && !done; waited += 20) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      if (done) return;
      // Without a reader a non-blocking open for writing fails at once, so this thread can't get
      // stuck on the pipe itself.
      const int fd = ::open(pipe.toLocal8Bit().constData(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) ::close(fd);
    });
    // QVERIFY leaves the function on failure, and destroying a thread that wasn't joined ends the
    // program. The guard joins on every way out, and sets done first so that the join is short.
    const auto stop = qScopeGuard([&] {
      done = true;
      unblock.join();
    });
    for (const QString& path : {folder, pipe}) {
      dialogs_->boxes.clear();
      QVERIFY(DropOnWindow({path}));
      QCOMPARE(dialogs_->boxes, QStringList{"Zentrik|Cannot open file \"" + path + "\""});
      // The command ends there: the picture open before stays open.
      QVERIFY(SourceCaption().startsWith("a.bmp"));
    }
  }

  // A file over the size limit, or whose header declares a picture over the pixel
  // limit, is refused as the import refuses it, before it is read whole; the
  // picture on show stays.
  void oversizedFilesAreRefusedFromTheirHeader() {
    Open({WritePicture("a.bmp")});
    const QString giant = dir_->filePath("giant.bmp");
    {
      // A BMP header of 20000 x 20000 pixels, 24 bits, then a megabyte of nothing.
      QFile file(giant);
      QVERIFY(file.open(QIODevice::WriteOnly));
      QByteArray header("BM", 2);
      auto le32 = [&](quint32 v) {
        for (int i = 0; i < 4; ++i) header.append(char((v >> (8 * i)) & 0xFF));
      };
      for (const quint32 v : {0u, 0u, 54u, 40u, 20000u, 20000u}) le32(v);
      header.append("\x01\x00\x18\x00", 4);
      header.append(QByteArray(24, 0));
      file.write(header);
      QVERIFY(file.resize(1 << 20));
    }
    const QString big = WritePicture("big.bmp");
    QVERIFY(QFile::resize(big, 3 << 20));
    Picture().MaxFileMegabytes = 2;
    const QStringList expected[] = {
        {"Error Opening File - " + giant +
         "|Picture too large: 20000 x 20000 pixels (limit 256 megapixels)"},
        {"Error Opening File - " + big + "|File too large: 3145728 bytes (limit 2 megabytes)"}};
    const QString paths[] = {giant, big};
    for (int i = 0; i < 2; ++i) {
      dialogs_->boxes.clear();
      QVERIFY(DropOnWindow({paths[i]}));
      QCOMPARE(dialogs_->boxes, expected[i]);
      QVERIFY(SourceCaption().startsWith("a.bmp"));
    }
  }

  // A file that cannot be opened, however it comes in, leaves the picture on show,
  // its regions, history and settings as they were.
  void failedImportKeepsThePicture_data() {
    // Each route brings in a picture that must be refused. "paste refused" uses a good picture
    // that is over the size limit; the other three use broken bitmap data.
    QTest::addColumn<QString>("route");
    QTest::newRow("open") << "open";
    QTest::newRow("drop") << "drop";
    QTest::newRow("paste refused") << "paste refused";
    QTest::newRow("clipboard import") << "clipboard import";
  }
  // First gives the picture a state worth losing: Extra Color, quality 40, a level over the grid
  // and a stroke that can be undone. Then one route fails, and the snapshot, the saved file and
  // the undo must all be as before.
  void failedImportKeepsThePicture() {
    QFETCH(QString, route);
    Open({WritePicture("a.bmp")});
    QTest::mouseClick(Child<QCheckBox>(*form_, "ExtraColorBox"), Qt::LeftButton);
    Child<QSlider>(*form_, "QualBar")->setValue(40);
    QTest::mouseClick(Child<QToolButton>(*form_, "CompressMoreBtn"), Qt::LeftButton);
    StrokeOnSource(QPoint(1, 1), QPoint(20, 20));
    QCOMPARE(Cell(0, 0), 0);
    QCOMPARE(Cell(3, 3), 1);
    dialogs_->save_answers = {Out("before.jpg")};
    Save();
    const ShownPicture before = Shown();
    // Two captions for each of the two views, so the snapshot is complete and the later comparison
    // means something.
    QCOMPARE(before.captions.size(), 4);
    QVERIFY(before.settings.back());

    const QString broken = dir_->filePath("broken.bmp");
    {
      QFile file(broken);
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write("BM not a bitmap");
    }
    dialogs_->boxes.clear();
    passes_ = 0;
    if (route == "open") {
      Open({broken});
    } else if (route == "drop") {
      QVERIFY(DropOnWindow({broken}));
    } else if (route == "paste refused") {
      QGuiApplication::clipboard()->setImage(TestPicture(30, 20));
      form_->updatePasteControls();
      // With a limit of 0 even this 30 x 20 picture is too large and Paste refuses it. The default
      // is put back right away so that the steps after it run under normal limits.
      Picture().MaxMegapixels = 0;
      Child<QAction>(*form_, "Paste1")->trigger();
      Picture().MaxMegapixels = kDefaultMaxMegapixels;
    } else {
      // What Paste does with a clipboard picture that fails to import.
      const QByteArray bytes = FileBytes(broken);
      // A broken picture can't be put on the clipboard as an image, so its bytes go directly to
      // the import. The closeUnlessKept call then has to leave the old picture open.
      QVERIFY(!form_->importClipboardBitmap(
          std::make_unique<MemoryStream>(std::vector<std::uint8_t>(bytes.begin(), bytes.end()))));
      form_->closeUnlessKept();
    }
    QCOMPARE(dialogs_->boxes.size(), 1);
    QVERIFY2(dialogs_->boxes[0].startsWith("Error Opening File - "),
             qPrintable(dialogs_->boxes[0]));
    QCOMPARE(passes_, 0);
    QVERIFY(Shown() == before);

    // The kept picture saves as before, under its own name, and works on.
    dialogs_->save_answers = {QString()};
    Save();
    // The name comes from a.bmp and not from the refused file, and the folder from the earlier
    // save.
    QCOMPARE(dialogs_->proposed.back(), Out("a.jpg"));
    // Equal bytes show that the pixels, levels, quality and options behind the output were not
    // changed by the failed import.
    QCOMPARE(FileBytes(Out("a.jpg")), FileBytes(Out("before.jpg")));
    QTest::mouseClick(Child<QToolButton>(*form_, "UndoSButton"), Qt::LeftButton);
    // The stroke made before the failed import can still be undone: its cell goes back from 0 to 1
    // with a single pass.
    QCOMPARE(Cell(0, 0), 1);
    QCOMPARE(passes_, 1);
    QVERIFY(Shown().compressed_pixels != before.compressed_pixels);
  }

  // Skipped where the help pages aren't in place. The fragment is the part of the address after
  // the "#", so this checks the topic within the page.
  void batchItemOpensTheHelpAtItsTopic() {
    if (!QFileInfo::exists(HelpViewer::ContentsPath()))
      QSKIP("the help pages are installed beside the program when it is built");
    Child<QAction>(*form_, "Batch1")->trigger();
    QVERIFY(form_->helpViewer()->isVisible());
    QCOMPARE(form_->helpViewer()->Browser()->source().fragment(), QString("IDH_batch_mode"));
    QVERIFY(dialogs_->boxes.isEmpty());
  }

  // What the real dialogs list, read from the open dialog and then cancelled.
  void fileDialogsShowTheFilterNames() {
    QStringList shown;
    QString current;
    int open_mode = -1;
    QSize open_size;
    QList<int> cut_columns;  // columns of the list that may not show their entries
    const auto read_and_cancel = [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      QVERIFY(dialog);
      auto* types = dialog->findChild<QComboBox*>("fileTypeCombo");
      QVERIFY(types);
      for (int i = 0; i < types->count(); ++i) shown << types->itemText(i);
      current = types->currentText();
      open_mode = dialog->viewMode();
      auto* list = dialog->findChild<QTreeView*>("treeView");
      QVERIFY(list);
      {
        QHeaderView* header = list->header();
        for (int column = 1; column < header->count(); ++column)
          if (header->sectionResizeMode(column) != QHeaderView::ResizeToContents)
            cut_columns << column;
      }
      open_size = dialog->size();
      dialog->reject();
    };
    StandardDialogs dialogs;
    OpenRequest open;
    open.filters = OpenDialogFilters();
    open.filter_index = kAllFilesFilter;
    QTimer::singleShot(0, this, read_and_cancel);
    QVERIFY(!dialogs.Open(nullptr, open));
    QCOMPARE(shown, QStringList({"All Pictures", "Bitmap files (*.bmp)", "JPEG files (*.jpg)",
                                 "TIFF files (*.tif)", "Targa files (*.tga)", "PNG files (*.png)",
                                 "WebP files (*.webp)", "HEIC and AVIF files (*.heic *.avif)",
                                 "PNM files (*.ppm *.pgm *.pbm)", "All files (*.*)"}));
    QCOMPARE(current, QString("All files (*.*)"));
    // The open dialog lists the files with their columns, at a size that shows them.
    QCOMPARE(open_mode, int(QFileDialog::Detail));
    QCOMPARE(cut_columns, QList<int>());
    // At least 800 x 500, or most of a smaller screen.
    const QSize free = QGuiApplication::primaryScreen()->availableGeometry().size();
    QVERIFY2(open_size.width() >= std::min(800, free.width() * 85 / 100) &&
                 open_size.height() >= std::min(500, free.height() * 3 / 4),
             qPrintable(QString("%1 x %2").arg(open_size.width()).arg(open_size.height())));

    shown.clear();
    SaveRequest save;
    save.filters = SaveDialogFilters();
    QTimer::singleShot(0, this, read_and_cancel);
    QVERIFY(!dialogs.Save(nullptr, save));
    QCOMPARE(shown, QStringList({"JPEG (*.jpg)", "All files"}));
  }

  // The filter chosen in the real open dialog comes back as its index, though
  // the dialog shows the filters without their patterns.
  void openDialogReportsTheChosenFilter() {
    const QString path = WritePicture("scan.tif");
    const auto choose_and_open = [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      QVERIFY(dialog);
      // The list counts from 0 and the answer from 1, so entry 2 has to come back as index 3. The
      // request starts at 1, which means that 3 can't be just the starting value returned.
      dialog->selectNameFilter(OpenDialogFilters().at(2));
      dialog->selectFile(path);
      // QFileDialog makes accept protected, but it is public in QDialog and virtual, so the call
      // through the base class still runs the file dialog's own version.
      static_cast<QDialog*>(dialog)->accept();  // as the Open button does
    };
    StandardDialogs dialogs;
    OpenRequest open;
    open.folder = dir_->path();
    open.filters = OpenDialogFilters();
    open.filter_index = 1;
    QTimer::singleShot(0, this, choose_and_open);
    const std::optional<OpenAnswer> answer = dialogs.Open(nullptr, open);
    QVERIFY(answer);
    QCOMPARE(answer->files, QStringList{path});
    QCOMPARE(answer->filter_index, 3);
  }

  // Close destroys the view together with its frame, so the place must be kept by the window and
  // given to the next source view, even for another file.
  void closeAndReopenKeepsWindowPlaces() {
    Open({WritePicture("a.bmp")});
    PictureWindow* view = form_->findView(ViewKind::Source);
    view->frame()->move(37, 23);
    Child<QAction>(*form_, "Close1")->trigger();
    QVERIFY(!form_->findView(ViewKind::Source));
    Open({WritePicture("b.bmp")});
    QCOMPARE(form_->findView(ViewKind::Source)->frame()->pos(), QPoint(37, 23));
  }

  void settingsSurviveARestart() {
    Child<QAction>(*form_, "ExpertMode")->trigger();
    // Filter 5 differs from the usual 1, so finding it after the restart shows that it was stored.
    Open({WritePicture("a.bmp")}, 5);
    form_->setGeometry(60, 70, 700, 500);
    const QRect bounds = form_->frameGeometry();
    // Closing writes the settings and cleanup then destroys the window, so the next MakeForm can
    // learn these values from the file alone.
    form_->close();
    cleanup();
    QVERIFY(QFile::exists(SettingsFile()));

    MakeForm();
    QVERIFY(Child<QAction>(*form_, "ExpertMode")->isChecked());
    QVERIFY(Child<QToolButton>(*form_, "AdvNoCompressionSBtn")->isVisible());
    QCOMPARE(form_->fileDialogs().FilterIndex, 5);
    QCOMPARE(QString::fromStdString(form_->fileDialogs().OpenFileName), dir_->filePath("a.bmp"));
    QCOMPARE(form_->frameGeometry(), bounds);
  }

  // Each dialog starts in its own last folder: a dropped file or a file that
  // does not open moves neither, and both folders survive a restart.
  void dialogsStartInTheirOwnLastFolders() {
    const QString in = dir_->filePath("in/");
    Open({WritePicture("in/a.bmp")});
    dialogs_->save_answers.push_back(Out("a.jpg"));
    QDir().mkpath(dir_->filePath("out"));
    Save();
    QVERIFY(DropOnWindow({WritePicture("dropped/b.bmp")}));
    QCOMPARE(form_->openFileName(),
             dir_->filePath("dropped/b.bmp"));
    const QString broken = dir_->filePath("broken/c.bmp");
    QDir().mkpath(dir_->filePath("broken"));
    {
      QFile file(broken);
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write("BM not a bitmap");
    }
    // Returns the folder the open dialog is asked to start in. With no answer queued the dialog is
    // cancelled, so asking doesn't open a picture.
    const auto open_folder = [&] {
      dialogs_->open_requests.clear();
      Child<QAction>(*form_, "FileOpenItem")->trigger();  // cancelled
      return dialogs_->open_requests.empty() ? QString() : dialogs_->open_requests.back().folder;
    };
    // The dropped picture came from dropped/, but the open dialog still starts where its own last
    // file was chosen.
    QCOMPARE(open_folder(), in);
    // Choosing broken/c.bmp in the dialog moves the open folder to broken/, although the import
    // fails.
    Open({broken});
    QCOMPARE(open_folder(), dir_->filePath("broken/"));
    Open({dir_->filePath("in/a.bmp")});
    QCOMPARE(open_folder(), dir_->filePath("in/a.bmp"));  // the picture open now, filled in
    DropOnWindow({dir_->filePath("dropped/b.bmp")});
    dialogs_->proposed.clear();
    dialogs_->save_answers.push_back(std::nullopt);
    Save();
    // The dropped picture gives the name and the earlier save the folder, so neither the drop nor
    // the opens between have moved the save folder.
    QCOMPARE(dialogs_->proposed, QStringList{Out("b.jpg")});

    form_->close();
    cleanup();
    MakeForm();
    // After the restart the dialog starts in in/, the folder last used by Open, although the
    // picture opened last was dropped from another folder.
    QCOMPARE(open_folder(), in);
    Open({WritePicture("dropped/d.bmp")});
    dialogs_->proposed.clear();
    dialogs_->save_answers.push_back(std::nullopt);
    Save();
    // Opening from dropped/ leaves the save folder alone, and out/ itself has come through the
    // restart.
    QCOMPARE(dialogs_->proposed, QStringList{Out("d.jpg")});
  }

  // Closing must work even if the settings can't be stored. A plain file stands where the settings
  // folder should be, so no folder can be made below it, whatever rights the user has.
  void unwritableSettingsDoNotStopClosing() {
    cleanup();
    const QString blocker = dir_->filePath("blocker");
    QFile file(blocker);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    qputenv("XDG_CONFIG_HOME", blocker.toLocal8Bit());
    MakeForm();
    form_->close();
    cleanup();
    // The other tests share this process and its environment, so the variable must point to the
    // common folder again before the next window is made.
    qputenv("XDG_CONFIG_HOME", config_.path().toLocal8Bit());
    MakeForm();
  }
};

// Creates the application object with its event loop, which the windows, the clipboard and the
// timers of these tests need.
QTEST_MAIN(CommandsWindowTest)
#include "commands_window_test.moc"
