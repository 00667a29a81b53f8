// ReadPicture: the import pipeline. It picks the reader (by type, or by the first
// bytes for AutoDetect), pulls the rows top row first and assembles the working
// bitmap: a 24-bit bottom-up BMP file image. The readers work on buffers of their
// own; nothing of the picture on show is touched here (the engine's ImportPicture
// puts a complete picture in its place). A failure is thrown as ImportAbort
// carrying the message box's caption and text; messages that do not end the
// import (a reader's warning) go to the context's sink as they arise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <span>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/memory_stream.h"
#include "import/colour_profile.h"
#include "import/import_context.h"
#include "import/picture_reader.h"

namespace zentrik {

inline constexpr const char* kUnrecognizedFormatMessage = "Unrecognized Image File Format";

// A picture read whole.
struct ImportedPicture {
  // The reader it was read with: the type asked for, or the one detected.
  ImageFileType type = ImageFileType::AutoDetect;
  int width = 0;
  int height = 0;
  // The source has one component (only a JPEG says so).
  bool one_component = false;
  // The working bitmap, positioned at 0, upright whatever orientation the source
  // was stored in.
  StreamPtr bitmap;
  // What the source carries for the output to keep: its colour profile (only
  // one that can be used, see UsableProfile; a CMYK one describes the file's
  // samples, the bitmap holds them converted to sRGB), EXIF (orientation as
  // stored) and XMP; empty when it has none.
  std::vector<std::uint8_t> icc_profile;
  // The profile each kind of output may carry of it.
  OutputProfileSet output_profiles;
  std::vector<std::uint8_t> exif;
  std::vector<std::uint8_t> xmp;
  // The orientation the source was stored in (1: upright), already applied to bitmap.
  int orientation = 1;
};

// Reads the picture from input at its position; name is the file's name, which a
// TIFF reader opens and names its messages after.
ImportedPicture ReadPicture(MemoryStream& input, const ImportContext& context, ImageFileType type,
                            const std::string& name);

// The failure an import ends with, as a front end shows it: a reader's or the
// library's with its own caption, anything else (memory running out) under the
// import's caption with a text of its own.
ImportAbort ImportFailureOf(std::exception_ptr failure, const std::string& caption);

// The type ReadPicture uses under AutoDetect for a file starting with head (up to
// its first 32 bytes): the signatures of PNG, WebP, HEIF/AVIF and PNM files, a
// plausible Targa header, otherwise the first byte. AutoDetect when nothing is
// recognised (an empty head included).
ImageFileType DetectImageFileType(std::span<const std::uint8_t> head);

// The name a pasted picture is opened under: "<folder of the open dialog's
// file>ClipBoard". The front end makes it the open dialog's file name once the
// import has succeeded; a failed one leaves the name as it was.
std::string ClipboardFileName(const std::string& open_file_name);

// The name part of a path (after the last separator).
std::string FileNamePart(const std::string& path);
// The folder part of a path, up to and including the last separator.
std::string FolderPart(const std::string& path);

}  // namespace zentrik
