// The failures the core reports. Each carries the caption and the text of the
// message box a front end shows for it; the core itself shows nothing for a
// failure it raises. ImportAbort ends an import, FatalLibraryError any other
// operation of the picture; StreamError (memory_stream.h) is a stream that
// could not be read or written.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace zentrik {

inline constexpr const char* kImportErrorCaption = "Error Opening File - ";
inline constexpr const char* kFatalErrorCaption = "Fatal Error, Aborting ...";

struct CoreError : std::runtime_error {
  CoreError(std::string box_caption, const std::string& text)
      : std::runtime_error(text), caption(std::move(box_caption)) {}
  std::string caption;
};

struct ImportAbort : CoreError {
  explicit ImportAbort(const std::string& text, std::string box_caption = kImportErrorCaption)
      : CoreError(std::move(box_caption), text) {}
};

struct FatalLibraryError : CoreError {
  explicit FatalLibraryError(const std::string& text,
                             std::string box_caption = kFatalErrorCaption)
      : CoreError(std::move(box_caption), text) {}
};

}  // namespace zentrik
