// An import as a front end runs it: the request names the file for the readers
// and for the captions, and a failure the import hands back is shown after the
// messages the import showed itself, in the headless shell's list.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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

// A picture opened from bytes as the window opens a file of that name, with the
// shell it is shown in.
struct Opened {
  HeadlessShell shell;
  PictureState state;
  ImportResult result;
};

inline std::unique_ptr<Opened> Import(const std::vector<std::uint8_t>& bytes,
                                      const std::string& name = "photo.jpg") {
  auto o = std::make_unique<Opened>();
  o->state.InputStream = std::make_unique<MemoryStream>(bytes);
  o->result = ImportAndShow(o->state, o->shell, ImageFileType::AutoDetect, name, name);
  return o;
}

}  // namespace zentrik::test
