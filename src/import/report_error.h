// The import layer's side of the error path: a reader refuses a picture by raising
// ImportAbort with the import's caption; the import hands it back in its result
// and the front end shows it.
#pragma once

#include <cstdint>
#include <string>

#include "base/errors.h"
#include "base/jpeg_error.h"
#include "import/import_context.h"

namespace zentrik {

// Raises ImportAbort with the message and the context's caption.
[[noreturn]] void RaiseImportError(const ImportContext& context, const std::string& message);

// Why a picture of width x height may not be opened under the limit (or with a
// non-positive side handed in by a reader); empty when it may.
std::string PixelLimitRefusal(std::int64_t max_megapixels, std::int64_t width, std::int64_t height);

// Refuses a picture above the context's pixel limit before anything
// picture-sized is allocated.
void CheckPixelLimit(const ImportContext& context, std::int64_t width, std::int64_t height);

// How the libjpeg objects of a reader report: a shown warning ends the import, and
// the failure is left to the front end to show.
JpegReporting ImportJpegReporting(const ImportContext& context);

// Reads ZENTRIK_MAX_MEGAPIXELS; the default when unset or not a positive number.
std::int64_t MaxMegapixelsFromEnvironment();

}  // namespace zentrik
