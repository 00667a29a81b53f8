// Command-line options of zentrik-cli.
//
// First form: open and report (and optionally write the working bitmap).
// Second form, chosen by -o or -d: open, apply the regions, compress and save.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/output_markers.h"
#include "import/picture_reader.h"

namespace zentrik::cli {

enum class ModeOption { Auto, Standard, ExtraColor, Grayscale };

// One region operation, applied in command-line order as an expert-mode stroke.
struct RegionOp {
  enum class Kind { Fill, Rectangle, Line, Freehand, LevelsFile };
  Kind kind = Kind::Fill;
  std::vector<std::pair<int, int>> points;  // pixel positions
  int level = 0;
  std::string path;  // LevelsFile
};

struct CliOptions {
  ImageFileType type = ImageFileType::AutoDetect;
  std::string bitmap_out;
  std::optional<std::int64_t> max_megapixels;
  bool json = false;
  std::vector<std::string> files;

  // Second form.
  bool compress = false;  // -o or -d given
  int quality = 70;
  ModeOption mode = ModeOption::Auto;
  bool progressive = false;
  // What the output keeps of the source's profile and metadata.
  OutputMetadata keep;
  std::vector<RegionOp> regions;
  std::string levels_out;
  bool low_color = false;
  std::string preview_out;
  std::string output;      // -o
  std::string output_dir;  // -d
  bool overwrite = false;
};

struct ParseResult {
  CliOptions options;
  std::string error;  // non-empty: a usage error
  bool help = false;
};

ParseResult ParseCommandLine(const std::vector<std::string>& args);

// The output name of the Save name rule: the source's file name without its
// extension, with ".jpg", in the folder.
std::string OutputNameInFolder(const std::string& folder, const std::string& source);

extern const char* const kUsage;

}  // namespace zentrik::cli
