// The second form of zentrik-cli for one file: open as the window's Open does,
// set the colour mode, apply the regions as expert-mode strokes, compress, save.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "cli/cli_options.h"
#include "engine/headless.h"
#include "engine/picture_state.h"

namespace zentrik::cli {

// Loads the file and imports it as the window's Open does. The file's byte count,
// or nothing when it failed (the message has been shown).
std::optional<std::int64_t> ImportFile(PictureState& state, HeadlessShell& shell,
                                       ImageFileType type, const std::string& full_path);

// False when the file failed; the reason is the first message shown since the call.
bool CompressFile(PictureState& state, HeadlessShell& shell, const CliOptions& options,
                  const std::string& file, const std::string& full_path);

}  // namespace zentrik::cli
