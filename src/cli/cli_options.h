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
#include "engine/quality_tables.h"
#include "import/import_context.h"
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
  // Larger input files are refused before they are read: --max-file-size, else
  // ZENTRIK_MAX_FILE_SIZE, else 4096 (megabytes of 1,048,576 bytes).
  std::int64_t max_file_megabytes = kDefaultMaxFileMegabytes;
  bool max_file_size_given = false;  // --max-file-size
  // The pixels worked on at once by a -j run: ZENTRIK_MEMORY_BUDGET megapixels,
  // else the one-picture pixel limit.
  std::optional<std::int64_t> memory_budget_megapixels;
  bool json = false;
  std::vector<std::string> files;

  // Second form.
  bool compress = false;  // -o or -d given
  int quality = 70;
  ModeOption mode = ModeOption::Auto;
  bool progressive = false;
  bool optimize_size = false;
  // --tables; unset: the perceptual tables with --optimize-size, else the standard ones.
  std::optional<QuantTableSet> tables;
  // What the output keeps of the source's profile and metadata.
  OutputMetadata keep;
  std::vector<RegionOp> regions;
  std::string levels_out;
  bool low_color = false;
  std::string preview_out;
  std::string output;      // -o
  std::string output_dir;  // -d
  bool overwrite = false;
  // Quality targets: the quality is searched for instead of given.
  std::optional<std::int64_t> target_size;  // bytes, --target-size
  std::optional<double> target_ssim;        // --target-ssim
  std::optional<double> target_look;        // SSIMULACRA2, --target-look
  std::optional<double> target_distance;    // Butteraugli max distance, --target-distance
  bool no_larger = false;                   // --no-larger
  bool metrics = false;                     // --metrics

  // Batch.
  bool quiet = false;           // no per-file report; failures still go to standard error
  int jobs = 0;                 // files at once; 0: one per core
  bool recursive = false;       // -r: a named folder stands for the pictures below it
  std::string files_from;       // more file names, one a line ("-": standard input)
  bool null_separated = false;  // -0: the names of --files-from end with NUL
  bool skip_existing = false;   // a file whose output exists is skipped
  bool keep_tree = false;       // --keep-tree: a relative name's folder is kept below -d
  bool preserve = false;        // -p: an output gets its input's modification time
  bool dry_run = false;         // -n: everything but the writes
  bool verbose = false;         // -v: the run's choices and each file's time on standard error
  // Per file (when not empty): the folder below -d its output goes to, its own
  // folder relative to the folder -r walked, or with --keep-tree the folder of
  // its name as given.
  std::vector<std::string> subfolders;
};

// The name standard input is opened under ("-" on the command line).
inline constexpr const char* kStandardInputName = "stdin";

struct ParseResult {
  CliOptions options;
  std::string error;  // non-empty: a usage error
  bool help = false;
  bool version = false;
};

ParseResult ParseCommandLine(const std::vector<std::string>& args);

// The output name of the Save name rule: the source's file name without its
// extension, with ".jpg", in the folder.
std::string OutputNameInFolder(const std::string& folder, const std::string& source);

// Why the command line is refused (exit status 2). A pointer to --help follows
// the message unless the command line is well formed and what it names is
// unusable (a list of names that cannot be read, a bad environment variable).
struct Refusal {
  std::string message;  // empty: none
  bool show_usage = true;  // "Try 'zentrik-cli --help' for more information."
  bool empty() const { return message.empty(); }
};

// Adds the files of --files-from and of the folders -r walks to the options
// files (in a fixed order: a folder's pictures sorted by name) and checks what
// needs the whole list. A list or folders that name no picture make an empty
// run. A link below a folder -r walks that leads nowhere is kept, so that it
// fails as it does when named.
Refusal ExpandInputs(CliOptions& options);

// Takes the pixel limit from ZENTRIK_MAX_MEGAPIXELS and the file-size limit from
// ZENTRIK_MAX_FILE_SIZE when their options are not given, and the batch budget
// from ZENTRIK_MEMORY_BUDGET; a value the option would refuse is refused (an
// empty one counts as unset).
Refusal ReadEnvironment(CliOptions& options);

}  // namespace zentrik::cli
