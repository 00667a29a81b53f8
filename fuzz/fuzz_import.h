// The one entry point shared by the fuzz targets and the regression cases of the
// test suite: imports a byte string as the given type, exactly as Open does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/headless.h"
#include "engine/picture_state.h"
#include "engine/picture_import.h"

namespace zentrik::fuzz {

struct ImportOutcome {
  bool opened = false;
  int width = 0;
  int height = 0;
  std::vector<ShownMessage> messages;
};

inline ImportOutcome ImportBytes(ImageFileType type, const std::uint8_t* data, std::size_t size,
                                 std::int64_t max_megapixels = 64) {
  HeadlessShell shell;
  PictureState state;
  state.views = &shell;
  state.MaxMegapixels = max_megapixels;
  const std::string path = "fuzz-input";
  state.InputStream = std::make_unique<MemoryStream>(std::vector<std::uint8_t>(data, data + size));
  ImportOutcome outcome;
  ImportRequest request;
  request.type = type;
  request.name = path;
  request.open_file_name = path;
  const ImportResult result = ImportPicture(state, request);
  outcome.opened = result.opened;
  outcome.width = state.PictureWidth;
  outcome.height = state.PictureHeight;
  outcome.messages = shell.messages;
  // The failure, as a front end would show it after the messages the import showed.
  if (result.failure)
    outcome.messages.push_back(
        {result.failure->caption, result.failure->what(), MessageIcon::Exclamation});
  return outcome;
}

}  // namespace zentrik::fuzz
