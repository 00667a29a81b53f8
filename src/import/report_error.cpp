#include "import/report_error.h"

#include <cstdlib>
#include <string>

#include "engine/picture_state.h"

namespace zentrik {

std::string ErrorCaption(const PictureState& state) {
  if (!state.ImportInProgress) return kFatalErrorCaption;
  return kImportErrorCaption + (state.shell ? state.shell->OpenFileName() : std::string());
}

void ReportError(PictureState& state, const std::string& message) noexcept {
  try {
    if (state.shell) state.shell->ShowMessage(ErrorCaption(state), message, MessageIcon::Exclamation);
  } catch (...) {
    // A message that cannot be shown must not take the library down with it.
  }
}

void RaiseError(PictureState& state, const std::string& message) {
  ReportError(state, message);
  if (state.ImportInProgress) throw ImportAbort(message);
  throw FatalLibraryError(message);
}

void CheckPixelLimit(PictureState& state, std::int64_t width, std::int64_t height) {
  const std::int64_t limit = state.MaxMegapixels * 1000000;
  if (width > 0 && height > 0 && width <= limit / height) {
    return;
  }
  if (width <= 0 || height <= 0) RaiseError(state, "Empty JPEG image (DNL not supported)");
  RaiseError(state, "Picture too large: " + std::to_string(width) + " x " + std::to_string(height) +
                        " pixels (limit " + std::to_string(state.MaxMegapixels) + " megapixels)");
}

std::int64_t MaxMegapixelsFromEnvironment() {
  const char* text = std::getenv("ZENTRIK_MAX_MEGAPIXELS");
  if (!text || !*text) return kDefaultMaxMegapixels;
  char* end = nullptr;
  const long long value = std::strtoll(text, &end, 10);
  if (*end != '\0' || value <= 0 || value > 1000000) return kDefaultMaxMegapixels;
  return value;
}

}  // namespace zentrik
