// The second form of zentrik-cli for one file: open as the window's Open does,
// set the colour mode, apply the regions as expert-mode strokes, compress, save.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "engine/headless.h"
#include "engine/picture_state.h"
#include "engine/save_output.h"

namespace zentrik::cli {

// The outputs of one run, named before its first write. No file may replace an
// input of the run (other than its own, which --overwrite allows) or an output
// that another file of the run has written.
class OutputPlan {
 public:
  explicit OutputPlan(const CliOptions& options);

  const std::string& Output(std::size_t file) const { return outputs_[file]; }
  // What the file's output would destroy ("out/a.jpg would replace the output of
  // in/a.bmp"), or empty when it may be written.
  std::string Clash(std::size_t file) const;
  // The file's output has been written.
  void Wrote(std::size_t file);

 private:
  const std::vector<std::string>& files_;
  std::vector<std::string> outputs_;
  std::vector<FileIdentity> inputs_;
  std::vector<std::optional<FileIdentity>> written_;
};

// Loads the file and imports it as the window's Open does. The file's byte count,
// or nothing when it failed (the message has been shown).
std::optional<std::int64_t> ImportFile(PictureState& state, HeadlessShell& shell,
                                       ImageFileType type, const std::string& full_path);

// False when the file failed; the reason is the first message shown since the call.
bool CompressFile(PictureState& state, HeadlessShell& shell, const CliOptions& options,
                  OutputPlan& plan, std::size_t file, const std::string& full_path);

}  // namespace zentrik::cli
