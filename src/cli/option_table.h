// The options of zentrik-cli in one table: the parser's getopt_long entries and
// the help text are made from it.
#pragma once

#include <cstddef>
#include <string>

namespace zentrik::cli {

// What an option does; the parser switches on it. A short option's id is its
// letter, so that getopt_long returns it for both spellings.
enum OptionId : int {
  kOptQuality = 'q',
  kOptOutput = 'o',
  kOptOutputDir = 'd',
  kOptJobs = 'j',
  kOptRecursive = 'r',
  kOptNullSeparated = '0',
  kOptHelp = 'h',
  kOptPreserve = 'p',
  kOptDryRun = 'n',
  kOptVerbose = 'v',
  kOptType = 256,
  kOptBitmap,
  kOptMaxMegapixels,
  kOptMaxFileSize,
  kOptJson,
  kOptMode,
  kOptProgressive,
  kOptOptimizeSize,
  kOptTables,
  kOptStripProfile,
  kOptKeepMetadata,
  kOptKeepGps,
  kOptFill,
  kOptRect,
  kOptLine,
  kOptFreehand,
  kOptLevels,
  kOptLevelsOut,
  kOptLowColor,
  kOptPreview,
  kOptOverwrite,
  kOptTargetSize,
  kOptTargetSsim,
  kOptTargetLook,
  kOptTargetDistance,
  kOptNoLarger,
  kOptMetrics,
  kOptFilesFrom,
  kOptKeepTree,
  kOptSkipExisting,
  kOptQuiet,
  kOptVersion,
};

// The part of the help an option is listed in.
enum class OptionSection { Open, Compress, Both };

struct OptionEntry {
  int id;
  char short_name;        // 0: none
  const char* long_name;  // without the dashes; nullptr: none
  const char* value;      // the value's name in the help; nullptr: a flag
  OptionSection section;
  // Needs -o or -d (the second form).
  bool second_form;
  // The help text; "\n" starts a continuation line.
  const char* help;
};

extern const OptionEntry kOptions[];
extern const std::size_t kOptionCount;

// The table's entry for id, or nullptr.
const OptionEntry* FindOption(int id);

// "--quality" or "-q": how the option is named in messages, as spelled on the
// command line when it has both names (spelled_long).
std::string OptionName(const OptionEntry& option, bool spelled_long);

// The full --help text.
std::string UsageText();

}  // namespace zentrik::cli
