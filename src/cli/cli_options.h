// Command-line options of zentrik-cli.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "import/picture_reader.h"

namespace zentrik::cli {

struct CliOptions {
  ImageFileType type = ImageFileType::AutoDetect;
  std::string bitmap_out;
  std::optional<std::int64_t> max_megapixels;
  bool json = false;
  std::vector<std::string> files;
};

struct ParseResult {
  CliOptions options;
  std::string error;  // non-empty: a usage error
  bool help = false;
};

ParseResult ParseCommandLine(const std::vector<std::string>& args);

extern const char* const kUsage;

}  // namespace zentrik::cli
