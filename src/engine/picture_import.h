// ImportPicture: the one way a picture enters the open picture. ReadPicture
// (import layer) reads it whole into buffers of its own; only then does the new
// picture replace the one on show: the preview decoder closes, the working bitmap
// goes to the source view (or to DisplayBitmap on low-colour displays) and the
// input's bytes give the source caption. A picture that fails to import leaves the
// one on show (its views, grids, history, settings) exactly as it was.
// InputStream must hold the bytes to open, positioned at 0; it is released in every
// outcome. The import shows no failure itself: the result carries it (caption and
// text of the message box) for the front end to show. PictureLoaded is then still
// set when the old picture is intact, and clear when there was none or it was
// already taken down (a view failing as the new picture went in), which the caller
// closes.
#pragma once

#include <optional>
#include <string>

#include "base/errors.h"
#include "base/memory_stream.h"
#include "import/import_picture.h"

namespace zentrik {

struct PictureState;

// Recomputes the state's BitmapHeader from PictureWidth and PictureHeight.
void UpdateBitmapHeader(PictureState& state);

// What to open and for which display.
struct ImportRequest {
  ImageFileType type = ImageFileType::AutoDetect;
  // The name the readers see (a TIFF reader names its messages after it).
  std::string name;
  // The open dialog's file name (the full path): the failures' caption and the
  // source view's caption are made of it.
  std::string open_file_name;
  // The display's colour depth; 8 bits or less shows a low-colour picture.
  int screen_bits = 24;
};

struct ImportResult {
  bool opened = false;
  // The new picture began to replace the one on show: the picture controls go
  // back to their no-picture state (also when a view failed then).
  bool replaced = false;
  // Why the import failed, when it did: the message box's caption and text.
  std::optional<ImportAbort> failure;
  // The reader the picture was read with.
  ImageFileType type = ImageFileType::AutoDetect;
  int width = 0;
  int height = 0;
  // The source has one component: the window ticks Grayscale for it.
  bool one_component = false;
  // "<file name> <N> Bytes", the source view's caption.
  std::string source_caption;
  explicit operator bool() const { return opened; }
};

ImportResult ImportPicture(PictureState& state, const ImportRequest& request);

// The import side of Paste: the clipboard picture, already serialised as a BMP
// file image, is opened like a BMP file under ClipboardFileName(open_file_name).
ImportResult ImportClipboardBitmap(PictureState& state, StreamPtr bitmap_image,
                                   const std::string& open_file_name, int screen_bits);

}  // namespace zentrik
