// ReportError and RaiseError: the engine's failures, shown where they happen.
//
// ReportError shows a library or program message in a box with an exclamation
// icon: captioned "Error Opening File - <open dialog's file name>" while an import
// runs, else "Fatal Error, Aborting ...". It never throws, so it may be called from
// the libraries' callbacks. Whoever called the library then decides what follows:
// during an import ImportAbort ends the import (ImportPicture catches it); outside
// an import FatalLibraryError carries the failure to the shell, which ends the
// window program with status 1 and lets the command-line tool go on.
#pragma once

#include <cstdint>
#include <string>

#include "import/report_error.h"

namespace zentrik {

struct PictureState;

// The caption ReportError uses in the current state.
std::string ErrorCaption(const PictureState& state);

void ReportError(PictureState& state, const std::string& message) noexcept;

// Shows the message and raises the exception that fits the state: ImportAbort
// during an import, FatalLibraryError otherwise.
[[noreturn]] void RaiseError(PictureState& state, const std::string& message);

// Refuses a picture above the state's pixel limit (or with a non-positive side)
// before anything picture-sized is allocated, through RaiseError.
void CheckPixelLimit(PictureState& state, std::int64_t width, std::int64_t height);

}  // namespace zentrik
