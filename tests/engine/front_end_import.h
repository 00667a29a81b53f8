// An import as a front end runs it: the request names the file for the readers
// and for the captions, and a failure the import hands back is shown after the
// messages the import showed itself, in the headless shell's list.
#pragma once

#include <string>

#include "engine/headless.h"
#include "engine/picture_state.h"
#include "engine/picture_import.h"

namespace zentrik::test {

inline ImportResult ImportAndShow(PictureState& state, HeadlessShell& shell, ImageFileType type,
                                  const std::string& name, const std::string& open_file_name,
                                  int screen_bits = 24) {
  state.views = &shell;
  ImportRequest request;
  request.type = type;
  request.name = name;
  request.open_file_name = open_file_name;
  request.screen_bits = screen_bits;
  ImportResult result = ImportPicture(state, request);
  if (result.failure) {
    shell.ShowMessage(result.failure->caption, result.failure->what(), MessageIcon::Exclamation);
  }
  return result;
}

}  // namespace zentrik::test
