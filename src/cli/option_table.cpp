/*
 * Supplies the data and text behind the command line's options. One constant array describes each
 * option, and the lookup by id, the name used in messages and the option lists of the help all
 * read from it. The help is built bottom up: one entry is laid out in two columns, the entries of
 * a section are joined in table order, and the sections are set between hand-written paragraphs.
 * Nothing here changes after start-up, so the functions share no mutable state and need no order
 * of calls.
 */
#include "cli/option_table.h"

namespace zentrik::cli {

namespace {
using S = OptionSection;
}

// The order of entries within a section is their order in the help, and some texts lean on it:
// "these two" under target-distance means that entry and target-look just above it. Which list an
// entry joins depends on its section field, not on its place here. The bool is separate from the
// section: -o and -d are listed under Compress but hold false, as they are the options that select
// the second form. Each entry needs at least one name and a non-null help text.
const OptionEntry kOptions[] = {
    // The first form.
    {kOptType, 0, "type", "T", S::Open, false,
     "reader to use: auto|bmp|jpeg|tiff|targa|png|webp|heif|pnm\n"
     "(auto detects it from the first bytes)"},
    {kOptBitmap, 0, "bitmap", "OUT.bmp", S::Open, false,
     "write the decoded 24-bit working bitmap (one FILE only)"},
    {kOptMaxMegapixels, 0, "max-megapixels", "N", S::Open, false,
     "refuse larger pictures (default 256, or ZENTRIK_MAX_MEGAPIXELS);\n"
     "a header declaring more is refused before the file is read"},
    {kOptMaxFileSize, 0, "max-file-size", "MB", S::Open, false,
     "refuse input files larger than MB megabytes (1 MB = 1048576\n"
     "bytes; default 4096, or ZENTRIK_MAX_FILE_SIZE), standard\n"
     "input as soon as it passes the limit"},
    // The second form.
    {kOptQuality, 'q', "quality", "N", S::Compress, true,
     "JPEG quality 1..100 (default 70); not with a target"},
    {kOptMode, 0, "mode", "M", S::Compress, true,
     "colour mode auto|standard|extra-color|grayscale; auto is\n"
     "Grayscale for a one-component JPEG, otherwise Standard"},
    {kOptProgressive, 0, "progressive", nullptr, S::Compress, true, "save as a progressive JPEG"},
    {kOptOptimizeSize, 0, "optimize-size", nullptr, S::Compress, true,
     "the smallest file at about the same look (Optimise for\n"
     "Size): perceptual tables, each block's values chosen by a\n"
     "search, the smallest scan order when progressive, and an\n"
     "sRGB colour profile left out"},
    {kOptTables, 0, "tables", "T", S::Compress, true,
     "quantization tables: standard, tuned or perceptual\n"
     "(default: perceptual with --optimize-size, else standard)"},
    {kOptStripProfile, 0, "strip-profile", nullptr, S::Compress, true,
     "leave the source's colour profile out of the output"},
    {kOptKeepMetadata, 0, "keep-metadata", nullptr, S::Compress, true,
     "copy the source's EXIF (orientation reset) and XMP"},
    {kOptKeepGps, 0, "keep-gps", nullptr, S::Compress, true,
     "with --keep-metadata, keep the GPS position (EXIF and XMP)"},
    {kOptFill, 0, "fill", "L", S::Compress, true, "set the whole picture to level L (0..3)"},
    {kOptRect, 0, "rect", "X0,Y0,X1,Y1=L", S::Compress, true,
     "a rectangle stroke between two pixel positions, level L"},
    {kOptLine, 0, "line", "X0,Y0,X1,Y1=L", S::Compress, true,
     "a line stroke between two pixel positions, level L"},
    {kOptFreehand, 0, "freehand", "X,Y;X,Y;...=L", S::Compress, true,
     "a freehand stroke through the pointer positions, level L"},
    {kOptLevels, 0, "levels", "IN.pgm", S::Compress, true,
     "the block levels from a PGM of (W/8+1) x (H/8+1) cells, 0..3\n"
     "(a file over 64 KB + 8 bytes a cell is refused)"},
    {kOptLevelsOut, 0, "levels-out", "F.pgm", S::Compress, true,
     "write the block levels the pass used (one FILE only)"},
    {kOptLowColor, 0, "low-color", nullptr, S::Compress, true, "use the 256-colour display path"},
    {kOptPreview, 0, "preview", "OUT.bmp", S::Compress, true,
     "write the image the compressed window shows (one FILE only)"},
    {kOptOutput, 'o', nullptr, "OUT.jpg", S::Compress, false,
     "the output file (one FILE only); - writes the JPEG to\n"
     "standard output"},
    {kOptOutputDir, 'd', nullptr, "DIR", S::Compress, false,
     "write DIR/<source name without extension>.jpg (DIR and its\n"
     "parents are made when missing)"},
    {kOptOverwrite, 0, "overwrite", nullptr, S::Compress, true,
     "allow the output to replace the input file itself"},
    {kOptPreserve, 'p', "preserve", nullptr, S::Compress, true,
     "give each output the modification time of its input file"},
    {kOptTargetSize, 0, "target-size", "N", S::Compress, true,
     "the highest quality whose saved file is at most N bytes\n"
     "(K = 1024 bytes, M = 1024 K), with the regions and mode given"},
    {kOptTargetSsim, 0, "target-ssim", "S", S::Compress, true,
     "the lowest quality whose SSIM (of the unmarked area when\n"
     "regions are given) is at least S (0..1)"},
    {kOptTargetLook, 0, "target-look", "S", S::Compress, true,
     "the smallest file whose SSIMULACRA2 (of the unmarked area\n"
     "when regions are given) is at least S (up to 100; 90 is\n"
     "visually lossless, 80 high, 70 medium)"},
    {kOptTargetDistance, 0, "target-distance", "D", S::Compress, true,
     "the smallest file whose Butteraugli distance (the maximum,\n"
     "of the unmarked area when regions are given) is at most D\n"
     "(1.0 is visually lossless); with --optimize-size these two\n"
     "and --target-size may land between two whole qualities\n"
     "(a target chooses the quality itself: not with -q)"},
    {kOptNoLarger, 0, "no-larger", nullptr, S::Compress, true,
     "for a JPEG source, write a lossless copy of it instead of an\n"
     "output that would be larger than the source file"},
    {kOptMetrics, 0, "metrics", nullptr, S::Compress, true,
     "print PSNR, SSIM, SSIMULACRA2 and Butteraugli (max, 3-norm)\n"
     "of the result against the source (with --json: psnr,\n"
     "psnr_luma, ssim, ssimulacra2, butteraugli, butteraugli_3norm)"},
    // Both forms.
    {kOptJson, 0, "json", nullptr, S::Both, false,
     "one JSON object per line and file on standard output"},
    {kOptJobs, 'j', "jobs", "N", S::Both, false,
     "work on N files at once (default: one per core the process\n"
     "may use: its CPU affinity and cgroup CPU quota); the outputs\n"
     "are the same for any N; a picture takes the pixels its\n"
     "header declares from the budget (ZENTRIK_MEMORY_BUDGET\n"
     "megapixels, default the pixel limit) before it is decoded"},
    {kOptRecursive, 'r', nullptr, nullptr, S::Both, false,
     "a FILE that is a folder stands for the pictures below it\n"
     "(.bmp .jpg .jpeg .jpe .tif .tiff .tga .png .webp .heic .heif\n"
     ".avif .ppm .pgm .pbm .pnm); -d DIR keeps their tree"},
    {kOptFilesFrom, 0, "files-from", "F", S::Both, false,
     "read more FILE names from F, one a line (- for standard input)"},
    {kOptNullSeparated, '0', nullptr, nullptr, S::Both, false,
     "the names of --files-from end with a NUL byte, not a newline"},
    {kOptKeepTree, 0, "keep-tree", nullptr, S::Both, false,
     "with -d, each output keeps the folder of its input's name:\n"
     "a/x.jpg is written to DIR/a/x.jpg (names below the current\n"
     "folder only; with -r too, the named folder included)"},
    {kOptSkipExisting, 0, "skip-existing", nullptr, S::Both, false,
     "skip a file whose output already exists (resumes a run)"},
    {kOptDryRun, 'n', "dry-run", nullptr, S::Both, false,
     "do everything but write: report what would be written\n"
     "(no output file, no folder, nothing on standard output)"},
    {kOptQuiet, 0, "quiet", nullptr, S::Both, false,
     "no report per file; failures still go to standard error"},
    {kOptVerbose, 'v', "verbose", nullptr, S::Both, false,
     "say the jobs, pass threads and pixel budget chosen and how\n"
     "long each file took, on standard error"},
    {kOptVersion, 0, "version", nullptr, S::Both, false, "print the version and exit"},
    {kOptHelp, 'h', "help", nullptr, S::Both, false, "print this help and exit"},
};

// Computed here because the array's size is known only where it is defined; the header declares it
// without a bound, so sizeof would not compile there.
const std::size_t kOptionCount = sizeof kOptions / sizeof kOptions[0];

// A linear scan, where the first entry wins if an id were listed twice. The result points into the
// constant table, so it stays valid for the whole run and must not be freed.
const OptionEntry* FindOption(int id) {
  for (const OptionEntry& option : kOptions) {
    // The loop variable has to be a reference: with a copy, this would return the address of a
    // local that is gone after the return.
    if (option.id == id) return &option;
  }
  // Reached for an id without an entry, such as the '?' that getopt_long returns for an unknown
  // option, so a caller must test the result before using it.
  return nullptr;
}

// With spelled_long true the quality entry gives "--quality", with false "-q". An entry with a
// single name ignores the flag: type gives "--type" and output gives "-o" either way.
std::string OptionName(const OptionEntry& option, bool spelled_long) {
  if (option.long_name && (spelled_long || !option.short_name))
    return std::string("--") + option.long_name;
  // Only an entry with a short name may get here; with neither name, a NUL character would be
  // appended. The std::string around the dash matters, since adding a char to a bare literal would
  // move the pointer instead of joining text.
  return std::string("-") + option.short_name;
}

namespace {

// Zero-based column where the help text starts, for first and continuation lines alike. The "-"
// line in UsageText is padded by hand to match, so change both together.
constexpr std::size_t kHelpColumn = 22;

// "  -q, --quality N     JPEG quality ...", continuation lines under the text.
std::string HelpEntry(const OptionEntry& option) {
  std::string label = "  ";
  if (option.short_name) label += std::string("-") + option.short_name;
  // The comma appears only between two names, so "-o OUT.jpg" and "--type T" carry none.
  if (option.short_name && option.long_name) label += ", ";
  if (option.long_name) label += std::string("--") + option.long_name;
  if (option.value) label += std::string(" ") + option.value;
  std::string text;
  // Keeps at least two blanks between label and text. "  --max-megapixels N" has 20 characters and
  // just fits; "  --target-distance D" has 21, so its text starts on the next line. The test also
  // guards the subtraction below, which is unsigned and would wrap to a huge padding for a label
  // longer than the column.
  if (label.size() + 2 > kHelpColumn) {
    text = label + "\n" + std::string(kHelpColumn, ' ');
  } else {
    text = label + std::string(kHelpColumn - label.size(), ' ');
  }
  for (const char* c = option.help; *c; ++c) {
    text += *c;
    // Indents after every newline, so a help text ending in "\n" would leave a line of blanks
    // behind it.
    if (*c == '\n') text += std::string(kHelpColumn, ' ');
  }
  // The closing newline lets Section join entries without a separator.
  return text + "\n";
}

std::string Section(OptionSection section) {
  std::string text;
  for (const OptionEntry& option : kOptions) {
    // An exact match: options marked Both appear in their own list only and are not repeated under
    // Open or Compress.
    if (option.section == section) text += HelpEntry(option);
  }
  return text;
}

}  // namespace

// The option lists follow the table, but the synopsis at the top is typed by hand, so a new or
// renamed option has to be edited there as well.
std::string UsageText() {
  // Neighbouring literals merge before any + is applied, so each + has a std::string from Section
  // on one side. Two literals joined by + would not compile.
  return "usage: zentrik-cli [--type T] [--bitmap OUT.bmp] [--max-megapixels N]\n"
         "                   [--max-file-size MB] [--json] FILE...\n"
         "       zentrik-cli [open options] [-q N] [--mode M] [--progressive]\n"
         "                   [--optimize-size] [--tables standard|tuned|perceptual]\n"
         "                   [--strip-profile] [--keep-metadata] [--keep-gps]\n"
         "                   [--fill L] [--rect X0,Y0,X1,Y1=L]...\n"
         "                   [--line X0,Y0,X1,Y1=L]... [--freehand X,Y;X,Y;...=L]...\n"
         "                   [--levels IN.pgm] [--levels-out OUT.pgm] [--low-color]\n"
         "                   [--preview OUT.bmp] [--target-size N[K|M] | --target-ssim S |\n"
         "                   --target-look S | --target-distance D]\n"
         "                   [--no-larger] [--metrics] [-p] (-o OUT.jpg | -d DIR)\n"
         "                   [--overwrite] [--json] FILE...\n"
         "       zentrik-cli --help | --version\n"
         "Both forms also take [-j N] [-r] [--files-from F] [-0] [--keep-tree]\n"
         "[--skip-existing] [-n] [--quiet] [-v]. An option's value may follow it\n"
         "(-q 50, --quality 50) or be joined to it (-q50, --quality=50).\n"
         "\n"
         "First form: opens each FILE as the window's Open does and prints its caption and "
         "size.\n" +
         Section(OptionSection::Open) +
         "\n"
         "Second form: compresses each FILE as the window does and saves the result.\n" +
         Section(OptionSection::Compress) +
         "\n"
         "Both forms:\n"
         "  -                   as FILE: read the picture from standard input (named stdin)\n" +
         Section(OptionSection::Both) +
         "Reports go to standard output as files finish, failures to standard error; a\n"
         "progress bar goes to standard error when it is a terminal (not with --quiet or "
         "--json).\n"
         "Regions apply in the order given. An empty --files-from list is an empty run.\n"
         "Exit status: 0 all done, 1 a file failed or the report could not be written, 2 "
         "usage.\n";
}

}  // namespace zentrik::cli
