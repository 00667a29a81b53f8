// The second form of zentrik-cli for one file: open as the window's Open does,
// set the colour mode, apply the regions as expert-mode strokes, compress, save.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "cli/batch.h"
#include "cli/cli_options.h"
#include "engine/headless.h"
#include "engine/picture_state.h"
#include "engine/save_output.h"
#include "engine/picture_import.h"

namespace zentrik::cli {

// The outputs of one run, named before its first write. No file may replace an
// input of the run (other than its own, which --overwrite allows) or an output
// that another file of the run has written. Files may be worked on at once on
// several threads: a file whose output is also that of files before it waits
// until those have ended, so the same files are refused as when they run one
// after the other.
class OutputPlan {
 public:
  explicit OutputPlan(const CliOptions& options);

  const std::string& Output(std::size_t file) const { return outputs_[file]; }
  // What the file's output would destroy ("out/a.jpg would replace the output of
  // in/a.bmp"; for two inputs of one name in different folders written to one
  // -d folder, with a word on --keep-tree), or empty when it may be written.
  std::string Clash(std::size_t file) const;
  // The file's output has been written.
  void Wrote(std::size_t file);
  // The file has ended, whether written, skipped or failed.
  void Ended(std::size_t file);

 private:
  const std::vector<std::string>& files_;
  std::vector<std::string> outputs_;
  std::vector<FileIdentity> inputs_;
  std::vector<FileIdentity> planned_;  // the outputs as named before the run
  std::vector<std::optional<FileIdentity>> written_;
  std::vector<bool> ended_;
  bool flat_folder_ = false;  // -d without -r or --keep-tree: every output in one folder
  mutable std::mutex mutex_;
  mutable std::condition_variable ended_changed_;
};

// What a compressed file made, for the run's progress.
struct CompressedFile {
  std::int64_t input_bytes = 0;
  std::int64_t output_bytes = 0;
};

// What an import of the file made.
struct ImportedFile {
  std::int64_t input_bytes = 0;
  ImportResult result;
  // The picture's pixels of the run's budget, held from before its decoding.
  std::unique_ptr<PixelBudget::Hold> pixels;
};

// Loads the file within the state's file-size and pixel limits and imports it as
// the window's Open does, for a display of screen_bits. The file is opened by the
// name given (file; "-" is standard input); full_path names it in the captions and
// messages. A file that cannot be read or opened is thrown as CoreError with the
// caption and text of the window's message box.
ImportedFile ImportFile(PictureState& state, ImageFileType type, const std::string& file,
                        const std::string& full_path, int screen_bits);

// Compresses and saves one file. A failure is thrown as CoreError carrying why
// the file failed (a library failure as the FatalLibraryError it was raised as);
// memory running out or any other failure of a pass is thrown as a CoreError
// with the fatal caption as well.
// The file is opened by its name in options.files, full_path names it in the
// reports. With -o - the JPEG goes to standard output; the file "-" is read from
// standard input.
CompressedFile CompressFile(PictureState& state, HeadlessShell& shell, const CliOptions& options,
                            OutputPlan& plan, std::size_t file, const std::string& full_path);

}  // namespace zentrik::cli
