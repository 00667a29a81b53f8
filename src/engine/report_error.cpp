/*
 * Failures become a message box and then an exception, caption and type both chosen by
 * ImportInProgress; a refused picture size takes the same path.
 */
#include "engine/report_error.h"

#include <string>

#include "engine/picture_state.h"

namespace zentrik {

std::string ErrorCaption(const PictureState& state) {
  if (!state.ImportInProgress) return kFatalErrorCaption;
  return kImportErrorCaption + (state.shell ? state.shell->OpenFileName() : std::string());
}

void ReportError(PictureState& state, const std::string& message) noexcept {
  // Building the caption can throw too, which noexcept would turn into termination.
  try {
    if (state.shell)
      state.shell->ShowMessage(ErrorCaption(state), message, MessageIcon::Exclamation);
  } catch (...) {
    // A message that cannot be shown must not take the library down with it.
  }
}

void RaiseError(PictureState& state, const std::string& message) {
  // Without a shell nothing is shown, and the exception alone carries the message.
  ReportError(state, message);
  if (state.ImportInProgress) throw ImportAbort(message);
  throw FatalLibraryError(message);
}

void CheckPixelLimit(PictureState& state, std::int64_t width, std::int64_t height) {
  // An empty string means the size is accepted.
  const std::string refusal = PixelLimitRefusal(state.MaxMegapixels, width, height);
  if (!refusal.empty()) RaiseError(state, refusal);
}

}  // namespace zentrik
