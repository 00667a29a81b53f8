#include "app/batch_mode.h"

#include <algorithm>
#include <utility>

#include <QCoreApplication>
#include <QString>

#include "engine/save_output.h"
#include "engine/picture_import.h"
#include "import/report_error.h"

namespace zentrik {
namespace {

// The batch's messages are composed from templates of the window's catalogue;
// file and folder names come in as arguments, UTF-8 either way.
QString Q(const std::string& text) { return QString::fromStdString(text); }
std::string S(const QString& text) { return text.toStdString(); }

// Runs one step of a command; a failure is shown and the step counts as failed.
// A fatal library failure is not a step's failure: it ends the program.
template <typename Step>
bool Attempt(FileCommandHost& host, Step&& step) {
  try {
    return std::forward<Step>(step)();
  } catch (const FatalLibraryError&) {
    throw;
  } catch (const std::exception& error) {
    host.ReportFailure(error);
    return false;
  }
}

// The same with the window's messages held: a failure is put into said instead
// of shown.
template <typename Step>
bool QuietAttempt(std::vector<std::string>& said, Step&& step) {
  try {
    return std::forward<Step>(step)();
  } catch (const FatalLibraryError&) {
    throw;
  } catch (const std::bad_alloc&) {
    said.push_back(S(QCoreApplication::translate("zentrik::Messages", "Out of memory")));
  } catch (const std::exception& error) {
    said.emplace_back(error.what());
  }
  return false;
}

// Opens dialogs.OpenFileName and sets up its picture, messages held.
bool QuietOpen(FileDialogState& dialogs, FileCommandHost& host, std::vector<std::string>& said) {
  return QuietAttempt(
             said, [&] { return host.OpenPictureFile(dialogs.OpenFileName, dialogs.FilterIndex); }) &&
         QuietAttempt(said, [&] {
           host.NewPicture();
           return true;
         });
}

// What was said about file while it was tried (the held message boxes first,
// then the failures caught), kept as one line for the report.
void NoteFile(BatchMode& batch, FileCommandHost& host, const std::string& file,
              const std::vector<std::string>& caught, bool done) {
  std::vector<std::string> said = host.TakeHeldMessages();
  said.insert(said.end(), caught.begin(), caught.end());
  if (done && said.empty()) return;
  std::string text;
  for (const std::string& part : said) {
    if (part.empty()) continue;
    if (!text.empty()) text += "; ";
    text += part;
  }
  std::replace(text.begin(), text.end(), '\n', ' ');
  if (text.empty()) text = S(QCoreApplication::translate("zentrik::BatchMode", "not saved"));
  batch.BatchNotes.push_back({file, text, !done});
}

int FailedCount(const std::vector<BatchNote>& notes) {
  return static_cast<int>(
      std::count_if(notes.begin(), notes.end(), [](const BatchNote& note) { return note.failed; }));
}

// "a.bmp, b.bmp, c.bmp and 2 more": the failed files' names.
std::string FailedNames(const std::vector<BatchNote>& notes) {
  constexpr int kNamed = 3;
  const int failed = FailedCount(notes);
  QString names;
  int named = 0;
  for (const BatchNote& note : notes) {
    if (!note.failed) continue;
    if (named == kNamed) {
      names = QCoreApplication::translate("zentrik::BatchMode", "%1 and %n more",
                                          "the failed files named first, then how many others",
                                          failed - kNamed)
                  .arg(names);
      break;
    }
    if (named > 0) names += QStringLiteral(", ");
    names += Q(FileNamePart(note.file));
    ++named;
  }
  return S(names);
}

// The folder the batch saves into, in the question ("into …").
QString TargetFolderText(const std::string& folder) {
  return folder.empty() ? QCoreApplication::translate("zentrik::BatchMode", "the current folder",
                                                      "compressed into the current folder")
                        : Q(folder);
}

// The folder the batch saved into, in the summary ("saved in …").
QString SavedFolderText(const std::string& folder) {
  return folder.empty() ? QCoreApplication::translate("zentrik::BatchMode", "the current folder",
                                                      "saved in the current folder")
                        : Q(folder);
}

bool OpenAndSetUp(FileDialogState& dialogs, FileCommandHost& host) {
  const bool opened = Attempt(
      host, [&] { return host.OpenPictureFile(dialogs.OpenFileName, dialogs.FilterIndex); });
  return opened && Attempt(host, [&] {
           host.NewPicture();
           return true;
         });
}

// Open and Drop: a new picture when the file decodes. When it does not, or the
// file cannot be read (reported here), the picture on show stays and the result
// is false.
bool OpenOrKeep(FileCommandHost& host, const std::string& path, int filter_index) {
  bool opened = false;
  try {
    opened = host.OpenPictureFile(path, filter_index);
  } catch (const FatalLibraryError&) {
    throw;
  } catch (const std::exception& error) {
    host.ReportFailure(error);
    return false;
  }
  if (!opened) return false;
  host.NewPicture();
  return true;
}

// Ends the automatic run however it is left, so no later save skips the dialog.
class AutomaticRunScope {
 public:
  AutomaticRunScope(BatchMode& batch, FileCommandHost& host) : batch_(batch), host_(host) {
    batch_.AutomaticRunInProgress = true;
    host_.HoldMessages();
  }
  ~AutomaticRunScope() {
    host_.ReleaseMessages();
    batch_.AutomaticRunInProgress = false;
    batch_.BatchActive = false;
    batch_.BatchOutputs.clear();
    host_.EndBatchProgress();
  }
  AutomaticRunScope(const AutomaticRunScope&) = delete;
  AutomaticRunScope& operator=(const AutomaticRunScope&) = delete;

 private:
  BatchMode& batch_;
  FileCommandHost& host_;
};

class RestoreCursorAtEnd {
 public:
  explicit RestoreCursorAtEnd(FileCommandHost& host) : host_(host) {}
  ~RestoreCursorAtEnd() { host_.RestoreCursor(); }
  RestoreCursorAtEnd(const RestoreCursorAtEnd&) = delete;
  RestoreCursorAtEnd& operator=(const RestoreCursorAtEnd&) = delete;

 private:
  FileCommandHost& host_;
};

bool ValidEntry(const BatchMode& batch, const FileDialogState& dialogs) {
  return batch.BatchRemaining >= 0 &&
         static_cast<std::size_t>(batch.BatchRemaining) < dialogs.Files.size();
}

// The automatic run asks before nothing, so it must not replace what the batch
// still needs or has made: a source it has not compressed yet, or a file it
// saved from another source. Other files of that name are replaced as usual.
void RefuseBatchClash(const BatchMode& batch, const FileDialogState& dialogs) {
  const std::string& name = dialogs.SaveFileName;
  const FileIdentity target = IdentityOf(name);
  for (const auto& [output, source] : batch.BatchOutputs) {
    if (IdentityOf(output) == target)
      throw StreamError(S(QCoreApplication::translate(
                              "zentrik::BatchMode",
                              "Cannot create file \"%1\". It would replace the file saved from "
                              "\"%2\" earlier in this batch")
                              .arg(Q(name), Q(source))));
  }
  // The source open now may be replaced, however often it was selected.
  const FileIdentity current = IdentityOf(dialogs.OpenFileName);
  const std::size_t waiting = std::min<std::size_t>(
      static_cast<std::size_t>(std::max(batch.BatchRemaining, 0)), dialogs.Files.size());
  for (std::size_t i = 0; i < waiting; ++i) {
    const FileIdentity source = IdentityOf(dialogs.Files[i]);
    if (source == target && !(source == current))
      throw StreamError(S(QCoreApplication::translate(
                              "zentrik::BatchMode",
                              "Cannot create file \"%1\". It would replace \"%2\", which this "
                              "batch has not compressed yet")
                              .arg(Q(name), Q(dialogs.Files[i]))));
  }
}

}  // namespace

std::string ProposedSaveName(const std::string& open_name, const std::string& save_name) {
  std::string name = FileNamePart(open_name);
  const auto dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(dot);
  return FolderPart(save_name) + name + ".jpg";
}

std::string BatchProgressText(int position, int total, const std::string& path) {
  return S(QCoreApplication::translate("zentrik::BatchMode", "%1 of %2: %3",
                                       "position in the batch, its length, the file's name")
               .arg(QString::number(position), QString::number(total), Q(FileNamePart(path))));
}

std::string BatchQuestionText(int total, int remaining, const std::string& folder) {
  // A batch has two files at least; English says "file" for one left.
  const QString text =
      remaining == 1
          ? QCoreApplication::translate("zentrik::BatchMode",
                                        "%1 files selected.\nDo you want the remaining file to be "
                                        "compressed automatically, with these settings, into %2?")
          : QCoreApplication::translate("zentrik::BatchMode",
                                        "%1 files selected.\nDo you want the remaining %n files "
                                        "to be compressed automatically, with these settings, "
                                        "into %2?",
                                        nullptr, remaining);
  return S(text.arg(QString::number(total), TargetFolderText(folder)));
}

std::string BatchSummaryText(int saved, const std::string& folder,
                             const std::vector<BatchNote>& notes) {
  QString text =
      saved == 0 ? QCoreApplication::translate("zentrik::BatchMode", "Nothing saved")
                 : QCoreApplication::translate("zentrik::BatchMode", "%n saved in %1",
                                               "files saved, the folder", saved)
                       .arg(SavedFolderText(folder));
  const int failed = FailedCount(notes);
  if (failed > 0)
    text = QCoreApplication::translate("zentrik::BatchMode", "%1, %n failed: %2",
                                       "what was saved, then the failed files' names", failed)
               .arg(text, Q(FailedNames(notes)));
  return S(text);
}

std::string BatchNoteDetails(const std::vector<BatchNote>& notes) {
  std::string details;
  for (const BatchNote& note : notes) {
    if (!details.empty()) details += "\n";
    details += note.failed
                   ? note.file + ": " + note.text
                   : S(QCoreApplication::translate("zentrik::BatchMode", "%1 (saved): %2",
                                                   "a file saved with a warning, the warning")
                           .arg(Q(note.file), Q(note.text)));
  }
  return details;
}

// Open's part after the dialog: the selection in dialogs.Files opens (several
// as a batch); when it cannot, the picture kept on show keeps kept_name.
static void OpenSelection(BatchMode& batch, FileDialogState& dialogs, FileCommandHost& host,
                   const std::string& kept_name);

// A new Open, a drop or a paste ends the batch before it: its position goes.
static void EndBatch(BatchMode& batch, FileCommandHost& host) {
  batch.BatchActive = false;
  host.EndBatchProgress();
}

void OpenCommand(BatchMode& batch, FileDialogState& dialogs, FileCommandHost& host) {
  EndBatch(batch, host);
  batch.BatchState = BatchStateValue::Undecided;
  batch.BatchOutputs.clear();
  RestoreCursorAtEnd restore(host);
  const std::string kept_name = dialogs.OpenFileName;
  if (!host.ShowOpenDialog(dialogs)) return;
  OpenSelection(batch, dialogs, host, kept_name);
}

void OpenFilesCommand(BatchMode& batch, FileDialogState& dialogs, FileCommandHost& host,
                      const std::vector<std::string>& paths) {
  if (paths.empty()) return;
  EndBatch(batch, host);
  batch.BatchState = BatchStateValue::Undecided;
  batch.BatchOutputs.clear();
  RestoreCursorAtEnd restore(host);
  const std::string kept_name = dialogs.OpenFileName;
  dialogs.Files = paths;
  dialogs.OpenFileName = paths.front();
  OpenSelection(batch, dialogs, host, kept_name);
}

static void OpenSelection(BatchMode& batch, FileDialogState& dialogs, FileCommandHost& host,
                   const std::string& kept_name) {
  if (dialogs.Files.size() <= 1) {
    if (!OpenOrKeep(host, dialogs.OpenFileName, dialogs.FilterIndex))
      dialogs.OpenFileName = kept_name;
    return;
  }
  // A batch starts with the last file of the selection; one that cannot be
  // opened is skipped for the one before it, and one report says which were.
  // When none opens, the picture kept on show keeps its name.
  const int total = static_cast<int>(dialogs.Files.size());
  batch.BatchNotes.clear();
  bool opened = false;
  host.HoldMessages();
  try {
    for (batch.BatchRemaining = total - 1; batch.BatchRemaining >= 0; --batch.BatchRemaining) {
      dialogs.OpenFileName = dialogs.Files[static_cast<std::size_t>(batch.BatchRemaining)];
      std::vector<std::string> caught;
      opened = QuietOpen(dialogs, host, caught);
      NoteFile(batch, host, dialogs.OpenFileName, caught, opened);
      if (opened) break;
    }
  } catch (...) {
    host.ReleaseMessages();
    throw;
  }
  host.ReleaseMessages();
  // Only the last file left is a single picture, not a batch.
  batch.BatchActive = opened && batch.BatchRemaining > 0;
  if (!opened) dialogs.OpenFileName = kept_name;
  if (batch.BatchActive)
    host.ShowBatchPosition(total - batch.BatchRemaining, total, dialogs.OpenFileName);
  if (batch.BatchNotes.empty()) return;
  const int failed = FailedCount(batch.BatchNotes);
  std::string text;
  if (failed == 0) {
    text = batch.BatchNotes.front().text;
  } else if (!opened) {
    text = S(QCoreApplication::translate(
        "zentrik::BatchMode",
        "The batch did not start: none of the %n selected files could be opened.", nullptr,
        total));
  } else {
    const QString skipped =
        QCoreApplication::translate("zentrik::BatchMode",
                                    "%n of the %1 selected files could not be opened: %2.",
                                    "how many failed, how many were selected, their names", failed)
            .arg(QString::number(total), Q(FailedNames(batch.BatchNotes)));
    const QString next =
        batch.BatchActive
            ? QCoreApplication::translate("zentrik::BatchMode",
                                          "The batch goes on with the other %n.", nullptr,
                                          total - failed)
            : QCoreApplication::translate("zentrik::BatchMode",
                                          "The batch did not start: only %1 could be opened.")
                  .arg(Q(FileNamePart(dialogs.OpenFileName)));
    text = S(skipped + QLatin1Char('\n') + next);
  }
  host.ShowBatchReport(text, BatchNoteDetails(batch.BatchNotes), failed > 0);
}

void DropCommand(BatchMode& batch, FileDialogState& dialogs, FileCommandHost& host,
                 const std::vector<std::string>& paths) {
  EndBatch(batch, host);
  if (paths.empty()) return;
  RestoreCursorAtEnd restore(host);
  const std::string kept_name = dialogs.OpenFileName;
  dialogs.OpenFileName = paths.front();
  dialogs.FilterIndex = kAllFilesFilter;
  if (!OpenOrKeep(host, dialogs.OpenFileName, kAllFilesFilter)) dialogs.OpenFileName = kept_name;
}

bool SavePicture(BatchMode& batch, FileDialogState& dialogs, FileCommandHost& host) {
  dialogs.SaveFileName = ProposedSaveName(dialogs.OpenFileName, dialogs.SaveFileName);
  const bool ask = !(batch.BatchActive && batch.BatchState == BatchStateValue::Automatic &&
                     batch.AutomaticRunInProgress);
  if (ask) {
    std::optional<std::string> chosen = host.ShowSaveDialog(dialogs.SaveFileName);
    if (!chosen) return false;
    dialogs.SaveFileName = std::move(*chosen);
  } else {
    RefuseBatchClash(batch, dialogs);
  }
  host.SaveOutput(dialogs.SaveFileName);
  if (batch.BatchActive)
    batch.BatchOutputs.emplace_back(dialogs.SaveFileName, dialogs.OpenFileName);
  return true;
}

void SaveCommand(BatchMode& batch, FileDialogState& dialogs, FileCommandHost& host) {
  Attempt(host, [&] { return SavePicture(batch, dialogs, host); });
  if (batch.BatchActive) ContinueBatch(batch, dialogs, host);
}

void ContinueBatch(BatchMode& batch, FileDialogState& dialogs, FileCommandHost& host) {
  if (batch.BatchState == BatchStateValue::Undecided) {
    const std::string question =
        BatchQuestionText(static_cast<int>(dialogs.Files.size()), batch.BatchRemaining,
                          FolderPart(dialogs.SaveFileName));
    switch (host.AskBatchQuestion(question)) {
      case BatchAnswer::Yes:
        batch.BatchState = BatchStateValue::Automatic;
        RunAutomaticBatch(batch, dialogs, host);
        return;
      case BatchAnswer::No:
        batch.BatchState = BatchStateValue::Manual;
        break;
      case BatchAnswer::Cancel:
        EndBatch(batch, host);
        return;
    }
  }
  if (batch.BatchState != BatchStateValue::Manual) return;
  batch.BatchRemaining -= 1;
  if (batch.BatchRemaining < 0) {
    EndBatch(batch, host);
    return;
  }
  // A file that fails is skipped: the one before it in the list is tried next.
  const int total = static_cast<int>(dialogs.Files.size());
  while (true) {
    if (!ValidEntry(batch, dialogs)) {
      EndBatch(batch, host);
      return;
    }
    dialogs.OpenFileName = dialogs.Files[static_cast<std::size_t>(batch.BatchRemaining)];
    if (OpenAndSetUp(dialogs, host)) {
      host.ShowBatchPosition(total - batch.BatchRemaining, total, dialogs.OpenFileName);
      host.RestoreCursor();
      return;
    }
    batch.BatchRemaining -= 1;
    if (batch.BatchRemaining < 0) {
      EndBatch(batch, host);
      host.ClosePicture();
      host.RestoreCursor();
      return;
    }
  }
}

void RunAutomaticBatch(BatchMode& batch, FileDialogState& dialogs, FileCommandHost& host) {
  // No box stops the run: what goes wrong is noted and told once it has ended.
  std::string summary;
  std::string details;
  bool failures = false;
  {
    AutomaticRunScope run(batch, host);
    const int total = static_cast<int>(dialogs.Files.size());
    while (batch.BatchRemaining - 1 >= 0) {
      batch.BatchRemaining -= 1;
      if (!ValidEntry(batch, dialogs)) break;
      dialogs.OpenFileName = dialogs.Files[static_cast<std::size_t>(batch.BatchRemaining)];
      host.ShowBatchProgress(total - batch.BatchRemaining, total, dialogs.OpenFileName);
      std::vector<std::string> caught;
      bool saved = QuietOpen(dialogs, host, caught);
      if (saved) {
        host.RepaintViews();
        saved = QuietAttempt(caught, [&] { return SavePicture(batch, dialogs, host); });
      }
      NoteFile(batch, host, dialogs.OpenFileName, caught, saved);
    }
    summary = BatchSummaryText(static_cast<int>(batch.BatchOutputs.size()),
                               FolderPart(dialogs.SaveFileName), batch.BatchNotes);
    details = BatchNoteDetails(batch.BatchNotes);
    failures = FailedCount(batch.BatchNotes) > 0;
    batch.BatchNotes.clear();
  }
  host.RestoreCursor();
  host.ClosePicture();
  host.ShowBatchReport(summary, details, failures);
}

}  // namespace zentrik
