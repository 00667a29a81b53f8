/*
 * Builds the exceptions, size refusals and reporting settings that readers share. CheckPixelLimit
 * asks PixelLimitRefusal for a text and throws only when there is one, so the same rule can also
 * be queried without an exception.
 */
#include "import/report_error.h"

#include <cstdlib>
#include <string>

namespace zentrik {

void RaiseImportError(const ImportContext& context, const std::string& message) {
  throw ImportAbort(message, context.caption);
}

std::string PixelLimitRefusal(std::int64_t max_megapixels, std::int64_t width,
                              std::int64_t height) {
  const std::int64_t limit = max_megapixels * 1000000;
  // Dividing the limit avoids a product of width and height that could overflow. With 1 megapixel
  // and height 3, widths up to 333333 pass.
  if (width > 0 && height > 0 && width <= limit / height) {
    return std::string();
  }
  if (width <= 0 || height <= 0) return "Empty JPEG image (DNL not supported)";
  return "Picture too large: " + std::to_string(width) + " x " + std::to_string(height) +
         " pixels (limit " + std::to_string(max_megapixels) + " megapixels)";
}

void CheckPixelLimit(const ImportContext& context, std::int64_t width, std::int64_t height) {
  const std::string refusal = PixelLimitRefusal(context.max_megapixels, width, height);
  if (!refusal.empty()) RaiseImportError(context, refusal);
}

JpegReporting ImportJpegReporting(const ImportContext& context) {
  JpegReporting reporting;
  reporting.sink = context.sink;
  reporting.caption = context.caption;
  reporting.import = true;
  reporting.shows_failures = false;
  return reporting;
}

std::int64_t MaxMegapixelsFromEnvironment() {
  const char* text = std::getenv("ZENTRIK_MAX_MEGAPIXELS");
  if (!text || !*text) return kDefaultMaxMegapixels;
  char* end = nullptr;
  const long long value = std::strtoll(text, &end, 10);
  // Trailing characters, as in "100MP", give the default, as do overflowing numbers, which strtoll
  // clamps to its extremes. The upper bound keeps the limit in pixels within 10^12.
  if (*end != '\0' || value <= 0 || value > 1000000) return kDefaultMaxMegapixels;
  return value;
}

}  // namespace zentrik
