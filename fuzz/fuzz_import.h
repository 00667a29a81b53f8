// The one entry point shared by the fuzz targets and the regression cases of the
// test suite: imports a byte string as the given type, exactly as Open does.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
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
  std::string path = "fuzz-input";
  if (type == ImageFileType::Tiff || type == ImageFileType::AutoDetect) {
    // The TIFF reader opens its file by name.
    char name[] = "/tmp/zentrik-fuzz-XXXXXX";
    const int fd = mkstemp(name);
    if (fd >= 0) {
      std::size_t done = 0;
      while (done < size) {
        const ssize_t n = write(fd, data + done, size - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
      }
      close(fd);
      path = name;
    }
  }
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
  if (path != "fuzz-input") std::remove(path.c_str());
  return outcome;
}

}  // namespace zentrik::fuzz
