// ImportPicture: the one way a picture enters the program. It picks the reader
// (by type, or by the first byte for AutoDetect), pulls the rows top row first and
// assembles the working bitmap in WorkStream, then hands it to the source view (or
// to DisplayBitmap on low-colour displays). InputStream must hold the bytes to
// open, positioned at 0; it is released in every outcome. The readers work on
// buffers of their own: a picture that fails to import leaves the one on show (its
// views, grids, history, settings and controls) exactly as it was, and only a
// complete picture replaces it. Failures have been shown through ReportError by the
// time false is returned; PictureLoaded is then still set when the old picture is
// intact, and clear when there was none or it was already taken down (a view
// failing as the new picture went in), which the caller closes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "import/memory_stream.h"
#include "import/picture_reader.h"

namespace zentrik {

struct PictureState;
class Bitmap;

inline constexpr const char* kUnrecognizedFormatMessage = "Unrecognized Image File Format";

// Recomputes the state's BitmapHeader from PictureWidth and PictureHeight.
void UpdateBitmapHeader(PictureState& state);

bool ImportPicture(PictureState& state, ImageFileType type, const std::string& name);

// How many of the stream's first bytes AutoDetect looks at.
inline constexpr std::size_t kDetectionBytes = 32;

// The type ImportPicture uses under AutoDetect for a stream starting with the size
// bytes at head (up to kDetectionBytes of them; fewer for a short stream): the
// signatures of PNG, WebP, HEIF/AVIF and PNM files, otherwise the first byte.
// AutoDetect when nothing is recognised (an empty stream included).
ImageFileType DetectImageFileType(const std::uint8_t* head, std::size_t size);

// The import side of Paste: the clipboard picture, already serialised as a BMP
// file image, is opened like a BMP file under the name "<folder of the open
// dialog's file>ClipBoard"; when the import fails the open dialog's file name is
// put back. Returns ImportPicture's result.
bool ImportClipboardBitmap(PictureState& state, StreamPtr bitmap_image);

// The name part of a path (after the last separator).
std::string FileNamePart(const std::string& path);
// The folder part of a path, up to and including the last separator.
std::string FolderPart(const std::string& path);

}  // namespace zentrik
