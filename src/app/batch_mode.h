// The file commands' logic: Open (which becomes a batch when several files are
// selected), Save with the output name rule, and the manual and automatic batch
// runs. The logic works on two small records (the batch state and the dialogs'
// remembered names) and reaches the window only through FileCommandHost, so it
// runs the same under the window, a scripted test host, or nothing at all.
//
// Failures inside a batch step (a file that cannot be read, an output that
// cannot be written) skip that file. In a manual batch they are reported as they
// happen; the automatic run, and the start of every batch, ask nothing while they
// go: their message boxes are held and come back as one report at the end, with
// each failed file and its reason in the details.
// The dialog-free save is tied to a running automatic batch: once that run has
// ended, however it ended, every save shows the save dialog again.
#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zentrik {

enum class BatchStateValue : std::uint8_t { Undecided = 0, Manual = 1, Automatic = 2 };
enum class BatchAnswer { Yes, No, Cancel };

// The open dialog's first filter, every picture type, and its last, every file.
inline constexpr int kAllPicturesFilter = 1;
inline constexpr int kAllFilesFilter = 10;

// What a file of a batch left for the report: why it failed, or what was said
// about it though it was saved.
struct BatchNote {
  std::string file;
  std::string text;
  bool failed = true;
};

// The batch state; one instance, owned by the main window.

struct BatchMode {
  bool BatchActive = false;
  BatchStateValue BatchState = BatchStateValue::Undecided;
  // Selected files not yet opened; the next one is Files[BatchRemaining - 1].
  std::int32_t BatchRemaining = 0;
  // True only while RunAutomaticBatch runs: the one time a save asks nothing.
  bool AutomaticRunInProgress = false;
  // The files this batch has saved, each with the source it was made of: the
  // automatic run replaces none of them, nor a source it has not reached yet.
  std::vector<std::pair<std::string, std::string>> BatchOutputs;
  // The files of this batch that failed (or were saved with a message), in the
  // order they were tried.
  std::vector<BatchNote> BatchNotes;
};

// What the open and save dialogs remember between commands (and between runs,
// through the settings).
struct FileDialogState {
  // The open dialog's filter (see OpenDialogFilters); it only narrows the list the
  // dialog shows: every file's reader is found from its first bytes.
  int FilterIndex = 1;
  std::string OpenFileName;        // the picture open now, or "<folder>ClipBoard"
  std::vector<std::string> Files;  // the open dialog's last selection, in its order
  std::string SaveFileName;        // the last save; its folder is proposed for the next
  // The folder of the last file chosen in the open dialog (up to and including
  // its last separator), where that dialog starts again; a dropped file or a
  // failed open leaves it as it is. Empty until the first choice.
  std::string OpenFolder;
};

inline constexpr const char* kBatchQuestionCaption = "Batch Mode";

class FileCommandHost {
 public:
  virtual ~FileCommandHost() = default;

  // The open dialog on dialogs: on OK it sets FilterIndex, Files (one entry or
  // more) and OpenFileName (the first entry) and returns true.
  virtual bool ShowOpenDialog(FileDialogState& dialogs) = 0;
  // The save dialog pre-filled with name; the chosen name, or nullopt on cancel.
  virtual std::optional<std::string> ShowSaveDialog(const std::string& name) = 0;
  // The batch question (kBatchQuestionCaption), text from BatchQuestionText.
  virtual BatchAnswer AskBatchQuestion(const std::string& text) = 0;

  // Loads the file and imports it as type (the picture's name is already the open
  // dialog's file name). False when the import failed and its message was shown;
  // throws when the file cannot be read.
  virtual bool OpenPictureFile(const std::string& name, int type) = 0;
  virtual void NewPicture() = 0;
  // File > Close.
  virtual void ClosePicture() = 0;
  // Writes the last pass's output to name (progressive as the option box says);
  // throws when the file cannot be written.
  virtual void SaveOutput(const std::string& name) = 0;
  virtual void RestoreCursor() = 0;

  // Automatic run: shows "<position> of <total>: <file name>" and repaints the
  // picture windows and the progress at once, without processing input.
  virtual void ShowBatchProgress(int position, int total, const std::string& name) = 0;
  // Manual batch: shows "<position> of <total>: <file name>" while the file is
  // open. EndBatchProgress hides this and the automatic run's progress.
  virtual void ShowBatchPosition(int position, int total, const std::string& name) = 0;
  virtual void EndBatchProgress() = 0;
  virtual void RepaintViews() = 0;

  // Shows a failure in the framework's error box; the command goes on.
  virtual void ReportFailure(const std::exception& error) = 0;

  // From HoldMessages on, the message boxes the window would show are kept;
  // TakeHeldMessages hands over their texts so far, ReleaseMessages shows boxes
  // again (dropping what is still kept).
  virtual void HoldMessages() = 0;
  virtual std::vector<std::string> TakeHeldMessages() = 0;
  virtual void ReleaseMessages() = 0;
  // The batch's one report (caption kBatchQuestionCaption): text, and details
  // the user may open, one line a file; failures says whether anything failed.
  virtual void ShowBatchReport(const std::string& text, const std::string& details,
                               bool failures) = 0;
};

// "<folder of save_name><name of open_name without its extension>.jpg".
std::string ProposedSaveName(const std::string& open_name, const std::string& save_name);
// "3 of 12: name.bmp".
std::string BatchProgressText(int position, int total, const std::string& path);
// The batch question: how many files are left and the folder they go to.
std::string BatchQuestionText(int total, int remaining, const std::string& folder);
// The automatic run's last word: "8 saved in /out/, 1 failed: broken.bmp".
std::string BatchSummaryText(int saved, const std::string& folder,
                             const std::vector<BatchNote>& notes);
// One line a note: "<full path>: <text>" ("... (saved): <text>" when it was saved).
std::string BatchNoteDetails(const std::vector<BatchNote>& notes);

// File > Open and the Open button.
void OpenCommand(BatchMode& batch, FileDialogState& dialogs, FileCommandHost& host);
// Files named on the command line: opened as the open dialog's selection of them
// is (several start a batch), with the dialog's filter left as it is.
void OpenFilesCommand(BatchMode& batch, FileDialogState& dialogs, FileCommandHost& host,
                      const std::vector<std::string>& paths);
// Files dropped on the window: only the first opens, its type found from its
// first byte; the open dialog then shows "All files".
void DropCommand(BatchMode& batch, FileDialogState& dialogs, FileCommandHost& host,
                 const std::vector<std::string>& paths);
// Save and Save As: SavePicture, then ContinueBatch in a batch (also after a
// cancelled dialog or a failed write, so the file is skipped).
void SaveCommand(BatchMode& batch, FileDialogState& dialogs, FileCommandHost& host);
// The output name rule and the save; false when nothing was written. In an
// automatic run a name that is a source not yet compressed or a file the batch
// saved before is refused with a StreamError that names the clash.
bool SavePicture(BatchMode& batch, FileDialogState& dialogs, FileCommandHost& host);
void ContinueBatch(BatchMode& batch, FileDialogState& dialogs, FileCommandHost& host);
void RunAutomaticBatch(BatchMode& batch, FileDialogState& dialogs, FileCommandHost& host);

}  // namespace zentrik
