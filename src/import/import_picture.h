// ImportPicture: the one way a picture enters the program. It picks the reader
// (by type, or by the first bytes for AutoDetect), pulls the rows top row first and
// assembles the working bitmap in WorkStream, then hands it to the source view (or
// to DisplayBitmap on low-colour displays). InputStream must hold the bytes to
// open, positioned at 0; it is released in every outcome. The readers work on
// buffers of their own: a picture that fails to import leaves the one on show (its
// views, grids, history, settings and controls) exactly as it was, and only a
// complete picture replaces it. The import shows no failure itself: the result
// carries it (caption and text of the message box) for the front end to show.
// PictureLoaded is then still set when the old picture is intact, and clear when
// there was none or it was already taken down (a view failing as the new picture
// went in), which the caller closes. Messages that do not end the import (a
// reader's warning) go to the views' sink as they arise.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "base/errors.h"
#include "import/memory_stream.h"
#include "import/picture_reader.h"

namespace zentrik {

struct PictureState;
class Bitmap;

inline constexpr const char* kUnrecognizedFormatMessage = "Unrecognized Image File Format";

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
  int width = 0;
  int height = 0;
  // The source has one component: the window ticks Grayscale for it.
  bool one_component = false;
  // "<file name> <N> Bytes", the source view's caption.
  std::string source_caption;
  explicit operator bool() const { return opened; }
};

ImportResult ImportPicture(PictureState& state, const ImportRequest& request);

// The type ImportPicture uses under AutoDetect for a file starting with head (up
// to its first 32 bytes); AutoDetect when they are not recognised or head is empty.
ImageFileType DetectImageFileType(std::span<const std::uint8_t> head);

// The name a pasted picture is opened under: "<folder of the open dialog's
// file>ClipBoard". The front end makes it the open dialog's file name once the
// import has succeeded; a failed one leaves the name as it was.
std::string ClipboardFileName(const std::string& open_file_name);

// The import side of Paste: the clipboard picture, already serialised as a BMP
// file image, is opened like a BMP file under ClipboardFileName(open_file_name).
ImportResult ImportClipboardBitmap(PictureState& state, StreamPtr bitmap_image,
                                   const std::string& open_file_name, int screen_bits);

// The name part of a path (after the last separator).
std::string FileNamePart(const std::string& path);
// The folder part of a path, up to and including the last separator.
std::string FolderPart(const std::string& path);

}  // namespace zentrik
