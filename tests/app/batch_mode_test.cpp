// The file commands and the batch runs against a scripted host: every dialog
// answer is given in advance and every call the logic makes is logged, so each
// sequence is checked as the user would see it happen.
#include "app/batch_mode.h"

#include <QtTest>
#include <deque>
#include <set>
#include <stdexcept>

#include "import/report_error.h"

using namespace zentrik;

namespace {

// Stands in for the window behind the commands. Fields set by a test decide what each call
// answers, and the calls leave their lines in one log, so a test can compare the order across
// dialogs, opens and saves. The cursor call and the manual batch's position leave no line there. A
// failure is chosen by putting a file name into one of the sets before the command runs.
class ScriptedHost : public FileCommandHost {
 public:
  // Open dialog: the selection and filter it returns; empty selection = cancel.
  std::vector<std::string> selection;
  // Handed over as FilterIndex and seen again as the number that ends an "open" line: with filter
  // 3 the log reads "open /in/photo.tif 3".
  int filter = 1;
  // Save dialog answers in order: a name, "" to accept the proposal, or "cancel".
  std::deque<std::string> save_answers;
  // Unlike the save answers this one is not used up: every question gets it until the test sets
  // another.
  BatchAnswer batch_answer = BatchAnswer::No;
  std::set<std::string> undecodable;  // the import shows its message and fails
  std::set<std::string> unreadable;   // loading the file throws
  std::set<std::string> unwritable;   // saving to this name throws
  std::set<std::string> warned;       // opens, with a message on the way
  std::string fatal_on_open;          // a library failure outside an import

  // Holds what happened since the last TakeLog, in call order.
  std::vector<std::string> log;
  bool picture_open = false;
  std::vector<std::string> questions;  // the batch question's texts
  std::vector<std::string> positions;  // what a manual batch shows, in order
  // True from the first ShowBatchPosition until EndBatchProgress, so a test can tell whether the
  // batch display was taken down again.
  bool position_shown = false;
  // While this is set, import messages collect in held and a report is logged with the prefix
  // "held ", which makes a report shown too early fail the comparison.
  bool holding = false;
  std::vector<std::string> held;

  // The request is logged even when the answer is cancel, and a cancel leaves the dialog state
  // untouched. OpenFileName becomes the first name of the selection, although the batch starts at
  // the last one, so the command itself has to set the name to the file it really opened.
  bool ShowOpenDialog(FileDialogState& dialogs) override {
    log.push_back("open-dialog");
    if (selection.empty()) return false;
    dialogs.FilterIndex = filter;
    dialogs.Files = selection;
    dialogs.OpenFileName = selection.front();
    return true;
  }
  // The proposed name goes into the log before the answer is looked up, so the log shows the
  // proposal even when the test cancels or chooses another name. Once the queue is empty every
  // proposal is accepted.
  std::optional<std::string> ShowSaveDialog(const std::string& name) override {
    log.push_back("save-dialog " + name);
    std::string answer = save_answers.empty() ? std::string() : save_answers.front();
    if (!save_answers.empty()) save_answers.pop_front();
    if (answer == "cancel") return std::nullopt;
    return answer.empty() ? name : answer;
  }
  // The log gets a bare "question" to keep the sequences short; the wording is collected in
  // questions and compared separately.
  BatchAnswer AskBatchQuestion(const std::string& text) override {
    log.push_back("question");
    questions.push_back(text);
    return batch_answer;
  }
  // Logs the attempt first, so a file that fails still shows that it was tried. There are three
  // ways to fail: a FatalLibraryError, which ends the whole command, a runtime_error, which the
  // command reports or notes before it goes on, and false for a file that is no picture. Success
  // does not touch picture_open; that is left to NewPicture, so a good open reads "open" followed
  // by "new".
  bool OpenPictureFile(const std::string& name, int type) override {
    log.push_back("open " + name + " " + std::to_string(type));
    if (name == fatal_on_open) throw FatalLibraryError("library failure");
    if (unreadable.count(name)) throw std::runtime_error("Cannot open file " + name);
    // A failed import shows its message (kept while messages are held) and
    // leaves the picture on show as it was.
    if (warned.count(name) && holding) held.push_back("Warning: " + name);
    if (!undecodable.count(name)) return true;
    // Outside a held phase nothing is recorded here, so in a manual batch an undecodable file
    // shows up as an "open" line with no "new" and no "error" after it.
    if (holding) held.push_back("Not a picture: " + name);
    return false;
  }
  void NewPicture() override {
    log.push_back("new");
    picture_open = true;
  }
  void ClosePicture() override {
    log.push_back("close");
    picture_open = false;
  }
  // Throws before it logs, the other way round from OpenPictureFile: a "saved" line therefore
  // means that the save succeeded.
  void SaveOutput(const std::string& name) override {
    if (unwritable.count(name)) throw std::runtime_error("Cannot create file " + name);
    log.push_back("saved " + name);
  }
  void RestoreCursor() override {}
  void ShowBatchProgress(int position, int total, const std::string& name) override {
    log.push_back("progress " + BatchProgressText(position, total, name));
  }
  // Kept out of the log, so that manual batch sequences list dialogs, opens and saves without a
  // position line between them.
  void ShowBatchPosition(int position, int total, const std::string& name) override {
    positions.push_back(BatchProgressText(position, total, name));
    position_shown = true;
  }
  void EndBatchProgress() override { position_shown = false; }
  void RepaintViews() override { log.push_back("repaint"); }
  void ReportFailure(const std::exception& error) override {
    log.push_back(std::string("error ") + error.what());
  }
  // Messages are held from here to ReleaseMessages. In between, TakeHeldMessages hands each one
  // out once, so a message taken right after a file was tried belongs to that file. Whatever
  // nobody took is dropped at the release.
  void HoldMessages() override { holding = true; }
  std::vector<std::string> TakeHeldMessages() override { return std::exchange(held, {}); }
  void ReleaseMessages() override {
    holding = false;
    held.clear();
  }
  // A report with failures is logged as "report! ", one without as "report ", and the details get
  // a line of their own when there are some. One comparison thus covers the failure flag, the text
  // and the details.
  void ShowBatchReport(const std::string& text, const std::string& details,
                       bool failures) override {
    // A report shown while messages are held would never be seen.
    log.push_back(std::string(holding ? "held " : "") + (failures ? "report! " : "report ") +
                  text);
    if (!details.empty()) log.push_back("details " + details);
  }

  std::vector<std::string> TakeLog() { return std::exchange(log, {}); }
};

using Log = std::vector<std::string>;

// Joins the entries with line breaks for the message of a failed comparison.
QString Show(const Log& log) {
  QStringList lines;
  for (const auto& line : log) lines << QString::fromStdString(line);
  return lines.join("\n");
}

// The log is taken once: TakeLog empties it.
#define COMPARE_LOG(actual, expected)                                     \
  do {                                                                    \
    const Log compared_log = (actual);                                    \
    QVERIFY2(compared_log == (expected), qPrintable("got:\n" + Show(compared_log))); \
  } while (false)

}  // namespace

// Runs the open, save and drop commands on a BatchMode, a FileDialogState and a ScriptedHost,
// which together hold all the state that passes from one command to the next. A test prepares the
// host's answers, calls commands and compares the log after each step. Because TakeLog empties the
// log, every comparison covers just the calls since the previous one.
class BatchModeTest : public QObject {
  Q_OBJECT

 private:
  BatchMode batch_;
  FileDialogState dialogs_;
  ScriptedHost host_;

  // Opens /in/one.bmp, /in/two.bmp, /in/three.bmp in one selection, with a last
  // save in /out.
  void OpenThree() {
    // Just the folder of this name matters to the batch: it makes the first proposal
    // /out/three.jpg.
    dialogs_.SaveFileName = "/out/earlier.jpg";
    host_.selection = {"/in/one.bmp", "/in/two.bmp", "/in/three.bmp"};
    OpenCommand(batch_, dialogs_, host_);
    // The selection is worked through from its end, so three.bmp opens first. A failed check
    // returns from this helper and not from the test that called it, so the test's own later
    // checks still run and may report follow-up failures.
    COMPARE_LOG(host_.TakeLog(), (Log{"open-dialog", "open /in/three.bmp 1", "new"}));
    QVERIFY(batch_.BatchActive);
    // Counts the files still to be opened; three.bmp is already on show and no longer included.
    QCOMPARE(batch_.BatchRemaining, 2);
  }
  void Save() { SaveCommand(batch_, dialogs_, host_); }

 private slots:
  // Qt Test calls this before every test function and every data row. Replacing all three objects
  // means that no answer, failure set or last save folder carries over.
  void init() {
    batch_ = BatchMode{};
    dialogs_ = FileDialogState{};
    host_ = ScriptedHost{};
  }

  void proposedNames_data() {
    QTest::addColumn<QString>("open");
    QTest::addColumn<QString>("save");
    QTest::addColumn<QString>("proposed");
    struct Row {
      const char* name;
      const char* open;
      const char* save;
      const char* proposed;
    };
    // The proposal is the folder of the last save plus the opened file's name with its last
    // extension replaced by .jpg. For /in/scan.tar.bmp after /out/a.jpg that gives
    // /out/scan.tar.jpg. A dot in a folder name must not be taken for an extension, and without an
    // earlier save the proposal has no folder at all.
    const Row rows[] = {
        {"extension replaced", "/in/photo.tif", "/out/a.jpg", "/out/photo.jpg"},
        {"last extension only", "/in/scan.tar.bmp", "/out/a.jpg", "/out/scan.tar.jpg"},
        {"no extension", "/in/README", "/out/a.jpg", "/out/README.jpg"},
        {"pasted picture", "/in/ClipBoard", "/out/a.jpg", "/out/ClipBoard.jpg"},
        {"no save yet", "/in/photo.tif", "", "photo.jpg"},
        {"dot in a folder", "/in.d/photo", "/out.d/a", "/out.d/photo.jpg"},
        {"save folder only", "/in/x.bmp", "/out/", "/out/x.jpg"},
    };
    for (const Row& row : rows) {
      QTest::newRow(row.name) << QString(row.open) << QString(row.save) << QString(row.proposed);
    }
  }
  void proposedNames() {
    QFETCH(QString, open);
    QFETCH(QString, save);
    QFETCH(QString, proposed);
    QCOMPARE(QString::fromStdString(ProposedSaveName(open.toStdString(), save.toStdString())),
             proposed);
  }

  void progressText() {
    QCOMPARE(QString::fromStdString(BatchProgressText(3, 12, "/in/name.bmp")),
             QString("3 of 12: name.bmp"));
  }

  // One selected file starts no batch, so Save asks no question and opens nothing afterwards.
  void singleOpenAndSave() {
    host_.selection = {"/in/photo.tif"};
    host_.filter = 3;
    OpenCommand(batch_, dialogs_, host_);
    QVERIFY(!batch_.BatchActive);
    host_.save_answers = {"/chosen/result.jpg"};
    Save();
    COMPARE_LOG(host_.TakeLog(), (Log{"open-dialog", "open /in/photo.tif 3", "new",
                                      "save-dialog photo.jpg", "saved /chosen/result.jpg"}));
    QCOMPARE(QString::fromStdString(dialogs_.SaveFileName), QString("/chosen/result.jpg"));
    // The folder of that save is proposed next time, and Save always asks.
    Save();
    COMPARE_LOG(host_.TakeLog(), (Log{"save-dialog /chosen/photo.jpg", "saved /chosen/photo.jpg"}));
  }

  // Answering No keeps the save dialog for each file. The question comes after the first save
  // alone; later saves go straight on to the next file.
  void manualBatch() {
    OpenThree();
    Save();
    host_.batch_answer = BatchAnswer::No;
    COMPARE_LOG(host_.TakeLog(), (Log{"save-dialog /out/three.jpg", "saved /out/three.jpg",
                                      "question", "open /in/two.bmp 1", "new"}));
    Save();
    COMPARE_LOG(host_.TakeLog(), (Log{"save-dialog /out/two.jpg", "saved /out/two.jpg",
                                      "open /in/one.bmp 1", "new"}));
    // No file is left to move to, so this save ends the batch without a further open and without a
    // close.
    Save();
    // The batch ends with the last picture still open.
    COMPARE_LOG(host_.TakeLog(), (Log{"save-dialog /out/one.jpg", "saved /out/one.jpg"}));
    QVERIFY(!batch_.BatchActive);
    QVERIFY(host_.picture_open);
    // Each file says where it stands while it is open; the batch's end hides it.
    QCOMPARE(host_.positions,
             (std::vector<std::string>{"1 of 3: three.bmp", "2 of 3: two.bmp", "3 of 3: one.bmp"}));
    QVERIFY(!host_.position_shown);
  }

  void automaticBatch() {
    OpenThree();
    host_.batch_answer = BatchAnswer::Yes;
    // Moves the output from the proposed /out/ to /first/. The rest of the run must follow the
    // folder really chosen, not the one proposed, and it shows no further dialog.
    host_.save_answers = {"/first/three.jpg"};
    Save();
    // Each automatic file goes through progress, open, new, repaint and saved in that order, and
    // the close and the report follow once at the end. The position starts at 2 because the first
    // file was saved by hand, and that file counts among the 3 saved.
    COMPARE_LOG(host_.TakeLog(),
                (Log{"save-dialog /out/three.jpg", "saved /first/three.jpg", "question",
                     "progress 2 of 3: two.bmp", "open /in/two.bmp 1", "new", "repaint",
                     "saved /first/two.jpg", "progress 3 of 3: one.bmp", "open /in/one.bmp 1",
                     "new", "repaint", "saved /first/one.jpg", "close",
                     "report 3 saved in /first/"}));
    QVERIFY(!batch_.BatchActive);
    // An automatic run closes its last picture, whereas a manual batch leaves it on show.
    QVERIFY(!host_.picture_open);
    QCOMPARE(host_.questions,
             (std::vector<std::string>{
                 "3 files selected.\nDo you want the remaining 2 files to be compressed "
                 "automatically, with these settings, into /first/?"}));
  }

  // The question comes when the first file is already saved. Cancel gives up the other files but
  // neither that output nor the picture on show, so the next Save acts on three.bmp again as a
  // plain single save.
  void cancelledQuestion() {
    OpenThree();
    host_.batch_answer = BatchAnswer::Cancel;
    Save();
    COMPARE_LOG(host_.TakeLog(),
                (Log{"save-dialog /out/three.jpg", "saved /out/three.jpg", "question"}));
    QVERIFY(!batch_.BatchActive);
    QVERIFY(host_.picture_open);
    Save();
    COMPARE_LOG(host_.TakeLog(), (Log{"save-dialog /out/three.jpg", "saved /out/three.jpg"}));
  }

  // Cancelling the save dialog skips the output of that file, not its turn: the question still
  // follows the first file, and the next file opens.
  void cancelledSaveStillMovesOn() {
    OpenThree();
    host_.save_answers = {"cancel", "cancel"};
    host_.batch_answer = BatchAnswer::No;
    Save();
    Save();
    COMPARE_LOG(host_.TakeLog(),
                (Log{"save-dialog /out/three.jpg", "question", "open /in/two.bmp 1", "new",
                     "save-dialog /out/two.jpg", "open /in/one.bmp 1", "new"}));
  }

  void failingFileInManualBatch() {
    // Has no effect on the start, which opens three.bmp alone; the failure comes up when the first
    // Save moves on.
    host_.undecodable = {"/in/two.bmp"};
    OpenThree();
    Save();
    COMPARE_LOG(host_.TakeLog(),
                (Log{"save-dialog /out/three.jpg", "saved /out/three.jpg", "question",
                     "open /in/two.bmp 1", "open /in/one.bmp 1", "new"}));
    // One Save used up two files, the broken two.bmp and the opened one.bmp, so the count went
    // from 2 to 0. The batch stays active at 0 until the file on show has had its own Save.
    QCOMPARE(batch_.BatchRemaining, 0);
    Save();
    QVERIFY(!batch_.BatchActive);
  }

  // When the last file fails there is nothing further to try, and the picture is closed. Otherwise
  // two.bmp, which is already saved, would stay on show as if it were the current file.
  void failingLastFileClosesThePicture() {
    host_.undecodable = {"/in/one.bmp"};
    OpenThree();
    Save();
    Save();
    COMPARE_LOG(host_.TakeLog(),
                (Log{"save-dialog /out/three.jpg", "saved /out/three.jpg", "question",
                     "open /in/two.bmp 1", "new", "save-dialog /out/two.jpg", "saved /out/two.jpg",
                     "open /in/one.bmp 1", "close"}));
    QVERIFY(!batch_.BatchActive);
    QVERIFY(!host_.picture_open);
  }

  // An exception from the open goes through ReportFailure and leaves an "error" line, unlike an
  // undecodable file, but the batch moves on in the same way.
  void unreadableFileInManualBatchIsSkipped() {
    host_.unreadable = {"/in/two.bmp"};
    OpenThree();
    Save();
    COMPARE_LOG(
        host_.TakeLog(),
        (Log{"save-dialog /out/three.jpg", "saved /out/three.jpg", "question", "open /in/two.bmp 1",
             "error Cannot open file /in/two.bmp", "open /in/one.bmp 1", "new"}));
  }

  void failuresInAutomaticBatchSkipTheFile() {
    host_.batch_answer = BatchAnswer::Yes;
    dialogs_.SaveFileName = "/out/x.jpg";
    // Taken from the end: e.bmp is saved through the dialog, d.bmp cannot be decoded, c.bmp cannot
    // be read, b.bmp opens but cannot be saved, and a.bmp succeeds.
    host_.selection = {"/in/a.bmp", "/in/b.bmp", "/in/c.bmp", "/in/d.bmp", "/in/e.bmp"};
    host_.undecodable = {"/in/d.bmp"};
    host_.unreadable = {"/in/c.bmp"};
    host_.unwritable = {"/out/b.jpg"};
    OpenCommand(batch_, dialogs_, host_);
    Save();
    // No "error" line may appear during the run, as the failures are gathered for the single
    // report at the end. The 2 saved and 3 failed add up to the 5 selected, and the failed names
    // stand in the order in which they were tried.
    COMPARE_LOG(host_.TakeLog(), (Log{"open-dialog",
                                      "open /in/e.bmp 1",
                                      "new",
                                      "save-dialog /out/e.jpg",
                                      "saved /out/e.jpg",
                                      "question",
                                      "progress 2 of 5: d.bmp",
                                      "open /in/d.bmp 1",
                                      "progress 3 of 5: c.bmp",
                                      "open /in/c.bmp 1",
                                      "progress 4 of 5: b.bmp",
                                      "open /in/b.bmp 1",
                                      "new",
                                      "repaint",
                                      "progress 5 of 5: a.bmp",
                                      "open /in/a.bmp 1",
                                      "new",
                                      "repaint",
                                      "saved /out/a.jpg",
                                      "close",
                                      "report! 2 saved in /out/, 3 failed: d.bmp, c.bmp, b.bmp",
                                      "details /in/d.bmp: Not a picture: /in/d.bmp\n"
                                      "/in/c.bmp: Cannot open file /in/c.bmp\n"
                                      "/in/b.bmp: Cannot create file /out/b.jpg"}));
    QVERIFY(!batch_.BatchActive);
  }

  // A message about a file that was saved all the same is not a failure: the
  // report keeps it in its details.
  void automaticBatchKeepsWhatWasSaidAboutASavedFile() {
    host_.warned = {"/in/two.bmp"};
    OpenThree();
    host_.batch_answer = BatchAnswer::Yes;
    Save();
    // Takes the log into a variable because the comparison needs just its last two entries, the
    // report and its details.
    const Log log = host_.TakeLog();
    QVERIFY(!host_.holding);
    COMPARE_LOG((Log(log.end() - 2, log.end())),
                (Log{"report 3 saved in /out/", "details /in/two.bmp (saved): Warning: /in/two.bmp"}));
  }

  // The run without dialogs replaces neither a source it has still to compress
  // nor a file it saved from another source; the file is reported and skipped.
  // Its own source and any other file of the name are replaced as before.
  void automaticBatchKeepsItsSourcesAndOutputs() {
    host_.batch_answer = BatchAnswer::Yes;
    dialogs_.SaveFileName = "/out/x.jpg";
    // The order of work is a.bmp, b.bmp, c.bmp, a.tif, c.jpg. The output of c.bmp would be
    // /out/c.jpg, which is the waiting source /out/./c.jpg in another spelling, so comparing the
    // names as plain text would miss it. The output of a.tif would be the /out/a.jpg just made
    // from a.bmp. When c.jpg itself comes last, it may replace its own source.
    host_.selection = {"/out/./c.jpg", "/in/a.tif", "/in/c.bmp", "/in/b.bmp", "/in/a.bmp"};
    OpenCommand(batch_, dialogs_, host_);
    Save();
    COMPARE_LOG(host_.TakeLog(),
                (Log{"open-dialog",
                     "open /in/a.bmp 1",
                     "new",
                     "save-dialog /out/a.jpg",
                     "saved /out/a.jpg",
                     "question",
                     "progress 2 of 5: b.bmp",
                     "open /in/b.bmp 1",
                     "new",
                     "repaint",
                     "saved /out/b.jpg",
                     "progress 3 of 5: c.bmp",
                     "open /in/c.bmp 1",
                     "new",
                     "repaint",
                     "progress 4 of 5: a.tif",
                     "open /in/a.tif 1",
                     "new",
                     "repaint",
                     "progress 5 of 5: c.jpg",
                     "open /out/./c.jpg 1",
                     "new",
                     "repaint",
                     "saved /out/c.jpg",
                     "close",
                     "report! 3 saved in /out/, 2 failed: c.bmp, a.tif",
                     "details /in/c.bmp: Cannot create file \"/out/c.jpg\". It would replace "
                     "\"/out/./c.jpg\", which this batch has not compressed yet\n"
                     "/in/a.tif: Cannot create file \"/out/a.jpg\". It would replace the file "
                     "saved from \"/in/a.bmp\" earlier in this batch"}));
    // What an earlier batch saved is not this batch's: it is replaced as usual.
    host_.selection = {"/in/a.tif", "/in/b.bmp"};
    // Both /out/b.jpg and /out/a.jpg were written by the batch before. They can be replaced now
    // because the record of outputs begins anew with each batch.
    OpenCommand(batch_, dialogs_, host_);
    Save();
    COMPARE_LOG(host_.TakeLog(),
                (Log{"open-dialog", "open /in/b.bmp 1", "new", "save-dialog /out/b.jpg",
                     "saved /out/b.jpg", "question", "progress 2 of 2: a.tif", "open /in/a.tif 1",
                     "new", "repaint", "saved /out/a.jpg", "close", "report 2 saved in /out/"}));
  }

  void noSaveWithoutDialogAfterAnAutomaticRun() {
    // A run that stops on a fatal failure still leaves the dialog-free save behind.
    OpenThree();
    host_.batch_answer = BatchAnswer::Yes;
    host_.fatal_on_open = "/in/two.bmp";
    // A fatal failure is not turned into a note about one file: it leaves through SaveCommand, and
    // the two flags checked next must be reset on that way out as well.
    QVERIFY_THROWS_EXCEPTION(FatalLibraryError, Save());
    QVERIFY(!batch_.BatchActive);
    QVERIFY(!batch_.AutomaticRunInProgress);
    host_.TakeLog();
    // Cancelling keeps this check to the one thing that matters, that the dialog appears again. If
    // the run's state had survived, the save would go ahead without asking.
    host_.save_answers = {"cancel"};
    Save();
    COMPARE_LOG(host_.TakeLog(), (Log{"save-dialog /out/two.jpg"}));
  }

  // A failed save is reported and then treated like a finished file: the question still comes and
  // the next file opens.
  void unwritableOutputInManualBatchMovesOn() {
    host_.unwritable = {"/out/three.jpg"};
    OpenThree();
    Save();
    COMPARE_LOG(host_.TakeLog(),
                (Log{"save-dialog /out/three.jpg", "error Cannot create file /out/three.jpg",
                     "question", "open /in/two.bmp 1", "new"}));
  }

  // A selection whose last files cannot be opened starts with the first that
  // can, and one report says which were skipped and why; when no batch is left
  // to run the report says so, and when nothing opens the picture on show stays.
  void batchStartSkipsWhatCannotOpen_data() {
    QTest::addColumn<QStringList>("undecodable");
    QTest::addColumn<QStringList>("unreadable");
    QTest::addColumn<QStringList>("expected");
    // Doubles as the check of BatchActive, which must be true exactly when this is 0 or more.
    QTest::addColumn<int>("remaining");  // -1: no batch
    QTest::addColumn<QString>("open_name");
    QTest::newRow("undecodable first")
        << QStringList{"/in/three.bmp"} << QStringList{}
        << QStringList{"open-dialog", "open /in/three.bmp 1", "open /in/two.bmp 1", "new",
                       "report! 1 of the 3 selected files could not be opened: three.bmp.\n"
                       "The batch goes on with the other 2.",
                       "details /in/three.bmp: Not a picture: /in/three.bmp"}
        << 1 << "/in/two.bmp";
    // The report has the same wording as for an undecodable file. The details differ, since the
    // reason here is the text of the exception and not a held message.
    QTest::newRow("unreadable first")
        << QStringList{} << QStringList{"/in/three.bmp"}
        << QStringList{"open-dialog", "open /in/three.bmp 1", "open /in/two.bmp 1", "new",
                       "report! 1 of the 3 selected files could not be opened: three.bmp.\n"
                       "The batch goes on with the other 2.",
                       "details /in/three.bmp: Cannot open file /in/three.bmp"}
        << 1 << "/in/two.bmp";
    // With one.bmp the only file that opens, no second file is left to make a batch, so one.bmp
    // stays open as a single picture.
    QTest::newRow("only the last opens")
        << QStringList{"/in/three.bmp"} << QStringList{"/in/two.bmp"}
        << QStringList{"open-dialog", "open /in/three.bmp 1", "open /in/two.bmp 1",
                       "open /in/one.bmp 1", "new",
                       "report! 2 of the 3 selected files could not be opened: three.bmp, "
                       "two.bmp.\nThe batch did not start: only one.bmp could be opened.",
                       "details /in/three.bmp: Not a picture: /in/three.bmp\n"
                       "/in/two.bmp: Cannot open file /in/two.bmp"}
        << -1 << "/in/one.bmp";
    // No "new" may follow, and the name must go back to /in/shown.bmp even though the open dialog
    // has already replaced it.
    QTest::newRow("none opens")
        << QStringList{"/in/three.bmp", "/in/one.bmp"} << QStringList{"/in/two.bmp"}
        << QStringList{"open-dialog", "open /in/three.bmp 1", "open /in/two.bmp 1",
                       "open /in/one.bmp 1",
                       "report! The batch did not start: none of the 3 selected files could be "
                       "opened.",
                       "details /in/three.bmp: Not a picture: /in/three.bmp\n"
                       "/in/two.bmp: Cannot open file /in/two.bmp\n"
                       "/in/one.bmp: Not a picture: /in/one.bmp"}
        << -1 << "/in/shown.bmp";
  }
  void batchStartSkipsWhatCannotOpen() {
    QFETCH(QStringList, undecodable);
    QFETCH(QStringList, unreadable);
    QFETCH(QStringList, expected);
    QFETCH(int, remaining);
    QFETCH(QString, open_name);
    for (const QString& name : undecodable) host_.undecodable.insert(name.toStdString());
    for (const QString& name : unreadable) host_.unreadable.insert(name.toStdString());
    dialogs_.SaveFileName = "/out/earlier.jpg";
    dialogs_.OpenFileName = "/in/shown.bmp";
    host_.selection = {"/in/one.bmp", "/in/two.bmp", "/in/three.bmp"};
    // Set directly, without an entry in the log, so that the row in which nothing opens can prove
    // that the earlier picture stays on show.
    host_.picture_open = true;
    OpenCommand(batch_, dialogs_, host_);
    Log expected_log;
    for (const QString& line : expected) expected_log.push_back(line.toStdString());
    COMPARE_LOG(host_.TakeLog(), expected_log);
    // Holds for every row: messages held during the start must be released even when nothing could
    // be opened.
    QVERIFY(!host_.holding);
    QCOMPARE(batch_.BatchActive, remaining >= 0);
    if (remaining >= 0) QCOMPARE(batch_.BatchRemaining, remaining);
    QCOMPARE(host_.position_shown, remaining >= 0);
    QVERIFY(host_.picture_open);
    // The picture on show is the one a save is named after.
    QCOMPARE(QString::fromStdString(dialogs_.OpenFileName), open_name);
  }

  // A batch started past a broken file runs on as any other; the automatic
  // run's report counts the file skipped at the start.
  void batchStartedPastABrokenFileRunsOn() {
    host_.undecodable = {"/in/three.bmp"};
    dialogs_.SaveFileName = "/out/earlier.jpg";
    host_.selection = {"/in/one.bmp", "/in/two.bmp", "/in/three.bmp"};
    OpenCommand(batch_, dialogs_, host_);
    host_.TakeLog();
    host_.batch_answer = BatchAnswer::Yes;
    Save();
    // The skipped three.bmp keeps its place in the count, so one.bmp is 3 of 3. Its failure was
    // noted at the start and is reported here, after a run that itself had no failure.
    COMPARE_LOG(host_.TakeLog(),
                (Log{"save-dialog /out/two.jpg", "saved /out/two.jpg", "question",
                     "progress 3 of 3: one.bmp", "open /in/one.bmp 1", "new", "repaint",
                     "saved /out/one.jpg", "close", "report! 2 saved in /out/, 1 failed: three.bmp",
                     "details /in/three.bmp: Not a picture: /in/three.bmp"}));
    QCOMPARE(host_.questions,
             (std::vector<std::string>{"3 files selected.\nDo you want the remaining file to be "
                                       "compressed automatically, with these settings, into "
                                       "/out/?"}));
  }

  // Checks wording that the runs above do not reach: nine files against one, an empty folder name,
  // and more failures than the summary lists by name.
  void questionAndSummaryTexts() {
    QCOMPARE(BatchQuestionText(10, 9, "/out/"),
             std::string("10 files selected.\nDo you want the remaining 9 files to be compressed "
                         "automatically, with these settings, into /out/?"));
    QCOMPARE(BatchQuestionText(2, 1, ""),
             std::string("2 files selected.\nDo you want the remaining file to be compressed "
                         "automatically, with these settings, into the current folder?"));
    // Six notes but five failures: the false in the second marks a message about a file that was
    // saved all the same. The summary leaves it out of both the count and the names, lists the
    // first three failures and sums up the rest, 5 - 3 = 2, as "and 2 more".
    const std::vector<BatchNote> five = {{"/a/1.bmp", "x"}, {"/a/2.bmp", "warned", false},
                                         {"/a/3.bmp", "y"}, {"/a/4.bmp", "z"},
                                         {"/a/5.bmp", "w"}, {"/a/6.bmp", "v"}};
    QCOMPARE(BatchSummaryText(9, "/out/", {}), std::string("9 saved in /out/"));
    QCOMPARE(BatchSummaryText(1, "", {{"/a/1.bmp", "x"}}),
             std::string("1 saved in the current folder, 1 failed: 1.bmp"));
    QCOMPARE(BatchSummaryText(0, "/out/", five),
             std::string("Nothing saved, 5 failed: 1.bmp, 3.bmp, 4.bmp and 2 more"));
    QCOMPARE(BatchNoteDetails({{"/a/1.bmp", "x"}, {"/a/2.bmp", "warned", false}}),
             std::string("/a/1.bmp: x\n/a/2.bmp (saved): warned"));
  }

  // Opening the dialog again ends a running manual batch even when it is cancelled. The picture
  // two.bmp stays, and the next Save writes it without opening one.bmp.
  void cancelledOpenEndsManualBatch() {
    OpenThree();
    Save();
    host_.selection.clear();
    OpenCommand(batch_, dialogs_, host_);
    QVERIFY(!batch_.BatchActive);
    QCOMPARE(batch_.BatchState, BatchStateValue::Undecided);
    host_.TakeLog();
    Save();
    COMPARE_LOG(host_.TakeLog(), (Log{"save-dialog /out/two.jpg", "saved /out/two.jpg"}));
  }

  // A drop replaces a running batch and starts none itself, however many files are dropped: y.bmp
  // and z.bmp are left alone. No dialog supplies a filter, so the command sets kAllFilesFilter,
  // the 10 in the log.
  void dropOpensTheFirstFileAsAllFiles() {
    OpenThree();
    DropCommand(batch_, dialogs_, host_, {"/d/x.tga", "/d/y.bmp", "/d/z.bmp"});
    COMPARE_LOG(host_.TakeLog(), (Log{"open /d/x.tga 10", "new"}));
    QCOMPARE(dialogs_.FilterIndex, kAllFilesFilter);
    QCOMPARE(QString::fromStdString(dialogs_.OpenFileName), QString("/d/x.tga"));
    QVERIFY(!batch_.BatchActive);
  }

  // Neither kind of failed drop may change the picture on show or the name that later saves are
  // based on. The undecodable file adds no line of its own, as its message is the import's
  // business, while the unreadable one is reported by the command.
  void dropFailures() {
    dialogs_.OpenFileName = "/in/shown.bmp";
    host_.picture_open = true;
    host_.undecodable = {"/d/bad.bin"};
    DropCommand(batch_, dialogs_, host_, {"/d/bad.bin"});
    COMPARE_LOG(host_.TakeLog(), (Log{"open /d/bad.bin 10"}));
    host_.unreadable = {"/d/gone.bmp"};
    DropCommand(batch_, dialogs_, host_, {"/d/gone.bmp"});
    COMPARE_LOG(host_.TakeLog(), (Log{"open /d/gone.bmp 10", "error Cannot open file /d/gone.bmp"}));
    QVERIFY(host_.picture_open);
    QCOMPARE(QString::fromStdString(dialogs_.OpenFileName), QString("/in/shown.bmp"));
  }
};

// The commands talk to the scripted host and not to real widgets, so the test runs without an
// application object.
QTEST_APPLESS_MAIN(BatchModeTest)
#include "batch_mode_test.moc"
