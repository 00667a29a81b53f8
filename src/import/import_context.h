// ImportContext: what a reader needs of the program while it reads one picture.
// A reader's failures are raised as ImportAbort with the context's caption (the
// import shows them); messages that do not end the import go to the sink.
#pragma once

#include <cstdint>
#include <string>

#include "base/errors.h"

namespace zentrik {

class MessageSink;

inline constexpr std::int64_t kDefaultMaxMegapixels = 256;
// Picture files larger than this many megabytes (of 1,048,576 bytes) are refused
// before they are read.
inline constexpr std::int64_t kDefaultMaxFileMegabytes = 4096;

struct ImportContext {
  // Pictures with more pixels than this are refused before any buffer is sized.
  std::int64_t max_megapixels = kDefaultMaxMegapixels;
  // "Error Opening File - <full path of the open dialog's file>".
  std::string caption = kImportErrorCaption;
  // Not owned; null drops such messages.
  MessageSink* sink = nullptr;
};

}  // namespace zentrik
