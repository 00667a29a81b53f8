#include "app/batch_mode.h"

#include <algorithm>
#include <utility>

#include "engine/save_output.h"
#include "engine/picture_import.h"
#include "import/report_error.h"

namespace zentrik {
namespace {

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
  }
  ~AutomaticRunScope() {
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
      throw StreamError("Cannot create file \"" + name +
                        "\". It would replace the file saved from \"" + source +
                        "\" earlier in this batch");
  }
  // The source open now may be replaced, however often it was selected.
  const FileIdentity current = IdentityOf(dialogs.OpenFileName);
  const std::size_t waiting = std::min<std::size_t>(
      static_cast<std::size_t>(std::max(batch.BatchRemaining, 0)), dialogs.Files.size());
  for (std::size_t i = 0; i < waiting; ++i) {
    const FileIdentity source = IdentityOf(dialogs.Files[i]);
    if (source == target && !(source == current))
      throw StreamError("Cannot create file \"" + name + "\". It would replace \"" +
                        dialogs.Files[i] + "\", which this batch has not compressed yet");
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
  return std::to_string(position) + " of " + std::to_string(total) + ": " + FileNamePart(path);
}

// Open's part after the dialog: the selection in dialogs.Files opens (several
// as a batch); when it cannot, the picture kept on show keeps kept_name.
static void OpenSelection(BatchMode& batch, FileDialogState& dialogs, FileCommandHost& host,
                   const std::string& kept_name);

void OpenCommand(BatchMode& batch, FileDialogState& dialogs, FileCommandHost& host) {
  batch.BatchActive = false;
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
  batch.BatchActive = false;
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
  if (dialogs.Files.size() > 1) {
    batch.BatchActive = true;
    batch.BatchRemaining = static_cast<std::int32_t>(dialogs.Files.size()) - 1;
    dialogs.OpenFileName = dialogs.Files.back();
  }
  // A batch that cannot start with its first file does not start at all, and the
  // picture kept on show keeps its name.
  if (!OpenOrKeep(host, dialogs.OpenFileName, dialogs.FilterIndex)) {
    batch.BatchActive = false;
    dialogs.OpenFileName = kept_name;
  }
}

void DropCommand(BatchMode& batch, FileDialogState& dialogs, FileCommandHost& host,
                 const std::vector<std::string>& paths) {
  batch.BatchActive = false;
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
    switch (host.AskBatchQuestion()) {
      case BatchAnswer::Yes:
        batch.BatchState = BatchStateValue::Automatic;
        RunAutomaticBatch(batch, dialogs, host);
        return;
      case BatchAnswer::No:
        batch.BatchState = BatchStateValue::Manual;
        break;
      case BatchAnswer::Cancel:
        batch.BatchActive = false;
        return;
    }
  }
  if (batch.BatchState != BatchStateValue::Manual) return;
  batch.BatchRemaining -= 1;
  if (batch.BatchRemaining < 0) {
    batch.BatchActive = false;
    return;
  }
  // A file that fails is skipped: the one before it in the list is tried next.
  while (true) {
    if (!ValidEntry(batch, dialogs)) {
      batch.BatchActive = false;
      return;
    }
    dialogs.OpenFileName = dialogs.Files[static_cast<std::size_t>(batch.BatchRemaining)];
    if (OpenAndSetUp(dialogs, host)) {
      host.RestoreCursor();
      return;
    }
    batch.BatchRemaining -= 1;
    if (batch.BatchRemaining < 0) {
      batch.BatchActive = false;
      host.ClosePicture();
      host.RestoreCursor();
      return;
    }
  }
}

void RunAutomaticBatch(BatchMode& batch, FileDialogState& dialogs, FileCommandHost& host) {
  {
    AutomaticRunScope run(batch, host);
    const int total = static_cast<int>(dialogs.Files.size());
    while (batch.BatchRemaining - 1 >= 0) {
      batch.BatchRemaining -= 1;
      if (!ValidEntry(batch, dialogs)) break;
      dialogs.OpenFileName = dialogs.Files[static_cast<std::size_t>(batch.BatchRemaining)];
      host.ShowBatchProgress(total - batch.BatchRemaining, total, dialogs.OpenFileName);
      if (!OpenAndSetUp(dialogs, host)) continue;
      host.RepaintViews();
      Attempt(host, [&] { return SavePicture(batch, dialogs, host); });
    }
  }
  host.RestoreCursor();
  host.ClosePicture();
}

}  // namespace zentrik
