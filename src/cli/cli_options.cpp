#include "cli/cli_options.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace zentrik::cli {

const char* const kUsage =
    "usage: zentrik-cli [--type auto|bmp|jpeg|tiff|targa|png|webp|heif|pnm] [--bitmap OUT.bmp]\n"
    "                   [--max-megapixels N] [--max-file-size MB] [--json] FILE...\n"
    "       zentrik-cli [import options] [-q N] [--mode auto|standard|extra-color|grayscale]\n"
    "                   [--progressive] [--optimize-size] [--tables standard|tuned|perceptual]\n"
    "                   [--strip-profile] [--keep-metadata] [--keep-gps]\n"
    "                   [--fill L] [--rect X0,Y0,X1,Y1=L]...\n"
    "                   [--line X0,Y0,X1,Y1=L]... [--freehand X,Y;X,Y;...=L]...\n"
    "                   [--levels IN.pgm] [--levels-out OUT.pgm] [--low-color]\n"
    "                   [--preview OUT.bmp] [--target-size N[K|M] | --target-ssim S]\n"
    "                   [--no-larger] [--metrics] (-o OUT.jpg | -d DIR) [--overwrite] [--json] "
    "FILE...\n"
    "       zentrik-cli --help | --version\n"
    "\n"
    "First form: opens each FILE as the window's Open does and prints its caption and size.\n"
    "  --type T            reader to use (auto detects it from the first bytes)\n"
    "  --bitmap OUT.bmp    write the decoded 24-bit working bitmap (one FILE only)\n"
    "  --max-megapixels N  refuse larger pictures (default 256, or ZENTRIK_MAX_MEGAPIXELS);\n"
    "                      a header declaring more is refused before the file is read\n"
    "  --max-file-size MB  refuse input files larger than MB megabytes (1 MB = 1048576\n"
    "                      bytes; default 4096, or ZENTRIK_MAX_FILE_SIZE), standard\n"
    "                      input as soon as it passes the limit\n"
    "  --json              one JSON object per file on standard output\n"
    "\n"
    "Second form: compresses each FILE as the window does and saves the result.\n"
    "  -q N                JPEG quality 1..100 (default 70); not with a target\n"
    "  --mode M            colour mode; auto is Grayscale for a one-component JPEG,\n"
    "                      otherwise Standard\n"
    "  --progressive       save as a progressive JPEG\n"
    "  --optimize-size     the smallest file at about the same look (Optimise for\n"
    "                      Size): perceptual tables, each block's values chosen by a\n"
    "                      search, the smallest scan order when progressive, and an\n"
    "                      sRGB colour profile left out\n"
    "  --tables T          quantization tables: standard, tuned or perceptual\n"
    "                      (default: perceptual with --optimize-size, else standard)\n"
    "  --strip-profile     leave the source's colour profile out of the output\n"
    "  --keep-metadata     copy the source's EXIF (orientation reset) and XMP\n"
    "  --keep-gps          with --keep-metadata, keep the GPS position (EXIF and XMP)\n"
    "  --fill L            set the whole picture to level L (0..3)\n"
    "  --rect, --line      a rectangle or line stroke between two pixel positions, level L\n"
    "  --freehand P;P;...  a freehand stroke through the pointer positions, level L\n"
    "  --levels IN.pgm     the block levels from a PGM of (W/8+1) x (H/8+1) cells, 0..3\n"
    "                      (a file over 64 KB + 8 bytes a cell is refused)\n"
    "  --levels-out F.pgm  write the block levels the pass used (one FILE only)\n"
    "  --low-color         use the 256-colour display path\n"
    "  --preview OUT.bmp   write the image the compressed window shows (one FILE only)\n"
    "  -o OUT.jpg          the output file (one FILE only)\n"
    "  -d DIR              write DIR/<source name without extension>.jpg\n"
    "  --overwrite         allow the output to replace the input file itself\n"
    "  --target-size N     the highest quality whose saved file is at most N bytes\n"
    "                      (K = 1024 bytes, M = 1024 K), with the regions and mode given\n"
    "  --target-ssim S     the lowest quality whose SSIM (of the unmarked area when\n"
    "                      regions are given) is at least S (0..1)\n"
    "                      (a target chooses the quality itself: not with -q)\n"
    "  --no-larger         for a JPEG source, write a lossless copy of it instead of an\n"
    "                      output that would be larger than the source file\n"
    "  --metrics           print PSNR and SSIM of the result against the source\n"
    "  -o -                write the JPEG to standard output (one FILE only)\n"
    "\n"
    "Both forms:\n"
    "  -                   as FILE: read the picture from standard input (named stdin)\n"
    "  -j N, --jobs N      work on N files at once (default: one per core); the outputs\n"
    "                      are the same for any N; a picture takes the pixels its\n"
    "                      header declares from the budget (ZENTRIK_MEMORY_BUDGET\n"
    "                      megapixels, default the pixel limit) before it is decoded\n"
    "  -r                  a FILE that is a folder stands for the pictures below it\n"
    "                      (.bmp .jpg .jpeg .jpe .tif .tiff .tga .png .webp .heic .heif\n"
    "                      .avif .ppm .pgm .pbm .pnm); -d DIR keeps their tree\n"
    "  --files-from F      read more FILE names from F, one a line (- for standard input)\n"
    "  -0                  the names of --files-from end with a NUL byte, not a newline\n"
    "  --skip-existing     skip a file whose output already exists (resumes a run)\n"
    "  --quiet             no report per file; failures still go to standard error\n"
    "  --json              one JSON object per line and file on standard output\n"
    "  --version           print the version and exit\n"
    "  -h, --help          print this help and exit\n"
    "Reports go to standard output as files finish, failures to standard error; a\n"
    "progress bar goes to standard error when it is a terminal (not with --quiet or --json).\n"
    "Regions apply in the order given. An empty --files-from list is an empty run.\n"
    "Exit status: 0 all done, 1 a file failed or the report could not be written, 2 usage.\n";

namespace {

template <typename Value>
struct Named {
  const char* name;
  Value value;
};

// The value the table gives the text; false for a name it does not hold.
template <typename Value, std::size_t N>
bool ParseName(const std::string& text, const Named<Value> (&names)[N], Value& value) {
  for (const Named<Value>& entry : names) {
    if (text == entry.name) {
      value = entry.value;
      return true;
    }
  }
  return false;
}

constexpr Named<ImageFileType> kTypeNames[] = {{"auto", ImageFileType::AutoDetect},
                                               {"bmp", ImageFileType::Bmp},
                                               {"jpeg", ImageFileType::Jpeg},
                                               {"tiff", ImageFileType::Tiff},
                                               {"targa", ImageFileType::Targa},
                                               {"png", ImageFileType::Png},
                                               {"webp", ImageFileType::Webp},
                                               {"heif", ImageFileType::Heif},
                                               {"pnm", ImageFileType::Pnm}};

constexpr Named<ModeOption> kModeNames[] = {{"auto", ModeOption::Auto},
                                            {"standard", ModeOption::Standard},
                                            {"extra-color", ModeOption::ExtraColor},
                                            {"grayscale", ModeOption::Grayscale}};

bool ParseInteger(const std::string& text, long long low, long long high, long long& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  if (*end != '\0' || errno != 0 || v < low || v > high) return false;
  value = v;
  return true;
}

bool ParsePositive(const std::string& text, std::int64_t& value) {
  long long v = 0;
  if (!ParseInteger(text, 1, 1000000, v)) return false;
  value = v;
  return true;
}

// "N", "NK" or "NM": bytes, K = 1024 bytes, M = 1024 K.
bool ParseByteCount(std::string text, std::int64_t& bytes) {
  std::int64_t unit = 1;
  if (!text.empty() && (text.back() == 'K' || text.back() == 'k')) unit = 1024;
  if (!text.empty() && (text.back() == 'M' || text.back() == 'm')) unit = 1024 * 1024;
  if (unit != 1) text.pop_back();
  long long v = 0;
  if (!ParseInteger(text, 1, (1LL << 40) / unit, v)) return false;
  bytes = v * unit;
  return true;
}

bool ParseFraction(const std::string& text, double& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (*end != '\0' || !(v > 0 && v <= 1)) return false;
  value = v;
  return true;
}

bool ParseLevel(const std::string& text, int& level) {
  long long v = 0;
  if (!ParseInteger(text, 0, 3, v)) return false;
  level = static_cast<int>(v);
  return true;
}

// Positions are pixels and may lie outside the picture, as a drag can.
constexpr long long kCoordinateLimit = 1000000000;

bool ParseCoordinates(const std::string& text, std::vector<long long>& values) {
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = text.find(',', start);
    long long v = 0;
    if (!ParseInteger(text.substr(start, comma - start), -kCoordinateLimit, kCoordinateLimit, v))
      return false;
    values.push_back(v);
    if (comma == std::string::npos) return true;
    start = comma + 1;
  }
}

// "X0,Y0,X1,Y1=L" (two points) or "X,Y;X,Y;...=L" (a point list).
bool ParseStroke(const std::string& text, bool point_list, RegionOp& op) {
  const std::size_t equals = text.rfind('=');
  if (equals == std::string::npos || !ParseLevel(text.substr(equals + 1), op.level)) return false;
  const std::string body = text.substr(0, equals);
  if (!point_list) {
    std::vector<long long> v;
    if (!ParseCoordinates(body, v) || v.size() != 4) return false;
    op.points = {{int(v[0]), int(v[1])}, {int(v[2]), int(v[3])}};
    return true;
  }
  std::size_t start = 0;
  while (true) {
    const std::size_t semicolon = body.find(';', start);
    std::vector<long long> v;
    if (!ParseCoordinates(body.substr(start, semicolon - start), v) || v.size() != 2) return false;
    op.points.emplace_back(int(v[0]), int(v[1]));
    if (op.points.size() > 100000) return false;
    if (semicolon == std::string::npos) return true;
    start = semicolon + 1;
  }
}

// The batch options: flags from a table, the rest by name. Sets handled when the
// argument is one of them; a bad value is returned as the usage error.
constexpr Named<bool CliOptions::*> kBatchFlags[] = {
    {"--quiet", &CliOptions::quiet},
    {"-r", &CliOptions::recursive},
    {"-0", &CliOptions::null_separated},
    {"--skip-existing", &CliOptions::skip_existing}};

constexpr int kMaxJobs = 256;

std::string ParseBatchOption(const std::vector<std::string>& args, std::size_t& i, CliOptions& o,
                             bool& handled) {
  const std::string& a = args[i];
  handled = true;
  bool CliOptions::*flag = nullptr;
  if (ParseName(a, kBatchFlags, flag)) {
    o.*flag = true;
    return {};
  }
  const bool jobs = a == "-j" || a == "--jobs";
  if (!jobs && a != "--files-from") {
    handled = false;
    return {};
  }
  if (i + 1 >= args.size()) return "option " + a + " needs a value";
  const std::string& v = args[++i];
  if (!jobs) {
    if (v.empty()) return "--files-from needs a file name";
    o.files_from = v;
    return {};
  }
  long long n = 0;
  if (!ParseInteger(v, 1, kMaxJobs, n))
    return "bad -j value (1.." + std::to_string(kMaxJobs) + "): " + v;
  o.jobs = static_cast<int>(n);
  return {};
}

// The extensions -r takes in a folder (compared without case).
constexpr const char* kPictureExtensions[] = {
    ".bmp", ".jpg",  ".jpeg", ".jpe",  ".tif", ".tiff", ".tga", ".png",
    ".webp", ".heic", ".heif", ".avif", ".ppm", ".pgm",  ".pbm", ".pnm"};

bool IsPictureName(const std::filesystem::path& path) {
  std::string extension = path.extension().string();
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const char* known : kPictureExtensions) {
    if (extension == known) return true;
  }
  return false;
}

bool SameFolder(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::error_code ec;
  return std::filesystem::equivalent(a, b, ec) && !ec;
}

// A link whose target cannot be found: it leads nowhere or round in a loop.
bool LeadsNowhere(const std::filesystem::directory_entry& entry) {
  std::error_code ec;
  return entry.is_symlink(ec) && !std::filesystem::exists(entry.status(ec));
}

// The pictures below folder, sorted by path; hidden files and folders (a save's
// temporary file among them) and the output folder are left out. A link of a
// picture's name that leads nowhere is kept: opening it fails, as when it is named.
std::string WalkFolder(const std::string& folder, const std::string& output_dir,
                       std::vector<std::string>& files, std::vector<std::string>& subfolders) {
  namespace fs = std::filesystem;
  std::vector<fs::path> found;
  std::error_code ec;
  fs::recursive_directory_iterator it(folder, ec), end;
  if (ec) return "cannot read the folder " + folder + ": " + ec.message();
  for (; it != end; it.increment(ec)) {
    if (ec) return "cannot read the folder " + folder + ": " + ec.message();
    const fs::path& path = it->path();
    const bool hidden = path.filename().string().starts_with(".");
    std::error_code kind_error;
    if (it->is_directory(kind_error)) {
      if (hidden || (!output_dir.empty() && SameFolder(path, output_dir)))
        it.disable_recursion_pending();
      continue;
    }
    if (!hidden && IsPictureName(path) && (it->is_regular_file(kind_error) || LeadsNowhere(*it)))
      found.push_back(path);
  }
  std::sort(found.begin(), found.end());
  for (const fs::path& path : found) {
    files.push_back(path.string());
    const fs::path below = path.parent_path().lexically_relative(folder).lexically_normal();
    subfolders.push_back(below == "." || below.empty() ? std::string() : below.string());
  }
  return {};
}

// The names in text, each ended by separator (the last may be unended); empty
// names are skipped.
void SplitNames(const std::string& text, char separator, std::vector<std::string>& names) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t stop = text.find(separator, start);
    if (stop == std::string::npos) stop = text.size();
    std::string name = text.substr(start, stop - start);
    if (separator == '\n' && !name.empty() && name.back() == '\r') name.pop_back();
    if (!name.empty()) names.push_back(std::move(name));
    start = stop + 1;
  }
}

// Reads the whole of the file (standard input for "-") into text; why it could
// not, or empty. A folder is refused by the read ("Is a directory").
std::string ReadNames(const std::string& file, std::string& text) {
  const int fd = file == "-" ? 0 : ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::strerror(errno);
  std::string error;
  char buffer[65536];
  while (true) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      text.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      error = std::strerror(errno);
      break;
    }
  }
  if (fd != 0) ::close(fd);
  return error;
}

}  // namespace

Refusal ExpandInputs(CliOptions& o) {
  if (!o.files_from.empty()) {
    std::string text;
    if (std::string error = ReadNames(o.files_from, text); !error.empty())
      return {"cannot read --files-from " + o.files_from + ": " + error, false};
    SplitNames(text, o.null_separated ? '\0' : '\n', o.files);
  }
  const long stdin_inputs = std::count(o.files.begin(), o.files.end(), std::string("-"));
  if (stdin_inputs > 1 || (stdin_inputs == 1 && o.files_from == "-"))
    return {"standard input can be read only once"};
  bool walked = false;
  if (o.recursive) {
    std::vector<std::string> files, subfolders;
    for (const std::string& file : o.files) {
      std::error_code ec;
      if (file != "-" && std::filesystem::is_directory(file, ec)) {
        walked = true;
        if (std::string error = WalkFolder(file, o.output_dir, files, subfolders); !error.empty())
          return {error, false};
      } else {
        files.push_back(file);
        subfolders.emplace_back();
      }
    }
    o.files = std::move(files);
    o.subfolders = std::move(subfolders);
  }
  // A list or folder with no picture in it is an empty run.
  if (o.files.empty() && o.files_from.empty() && !walked) return {"no input file"};
  if (o.compress && o.files.size() > 1 &&
      (!o.output.empty() || !o.preview_out.empty() || !o.levels_out.empty()))
    return {"-o, --preview and --levels-out take one input file"};
  if (!o.bitmap_out.empty() && o.files.size() > 1) return {"--bitmap takes one input file"};
  if (o.output == "-" && o.json)
    return {"-o - writes the picture to standard output; --json cannot"};
  return {};
}

namespace {

// The variable's value in n when it is set and not empty; a refusal when it is
// not a number in 1..1000000 of what says.
Refusal ReadVariable(const char* name, const char* what, std::optional<std::int64_t>& n) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return {};
  std::int64_t value = 0;
  if (!ParsePositive(text, value)) {
    return {std::string("bad ") + name + " value (" + what + ", 1..1000000): " + text, false};
  }
  n = value;
  return {};
}

}  // namespace

Refusal ReadEnvironment(CliOptions& o) {
  if (!o.max_megapixels) {
    Refusal refusal =
        ReadVariable("ZENTRIK_MAX_MEGAPIXELS", "a whole number of megapixels", o.max_megapixels);
    if (!refusal.empty()) return refusal;
  }
  if (!o.max_file_size_given) {
    std::optional<std::int64_t> megabytes;
    Refusal refusal = ReadVariable("ZENTRIK_MAX_FILE_SIZE", "megabytes", megabytes);
    if (!refusal.empty()) return refusal;
    if (megabytes) o.max_file_megabytes = *megabytes;
  }
  return ReadVariable("ZENTRIK_MEMORY_BUDGET", "a whole number of megapixels",
                      o.memory_budget_megapixels);
}

std::string OutputNameInFolder(const std::string& folder, const std::string& source) {
  std::string name = source.substr(source.find_last_of('/') + 1);
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(dot);
  return (std::filesystem::path(folder) / (name + ".jpg")).string();
}

ParseResult ParseCommandLine(const std::vector<std::string>& args) {
  ParseResult result;
  CliOptions& o = result.options;
  bool second_form_option = false;
  bool quality_given = false;
  std::string second_form_name;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) {
        result.error = "option " + a + " needs a value";
        return false;
      }
      out = args[++i];
      return true;
    };
    auto second = [&] {
      second_form_option = true;
      if (second_form_name.empty()) second_form_name = a;
    };
    auto fail = [&](const std::string& what) {
      result.error = what;
      return result;
    };
    std::string v;
    bool batch = false;
    if (std::string error = ParseBatchOption(args, i, o, batch); !error.empty()) return fail(error);
    if (batch) continue;
    if (a == "-h" || a == "--help") {
      result.help = true;
    } else if (a == "--version") {
      result.version = true;
    } else if (a == "--type") {
      if (!value(v)) return result;
      if (!ParseName(v, kTypeNames, o.type)) return fail("unknown type: " + v);
    } else if (a == "--bitmap") {
      if (!value(o.bitmap_out)) return result;
    } else if (a == "--max-megapixels") {
      std::int64_t n;
      if (!value(v)) return result;
      if (!ParsePositive(v, n)) return fail("bad --max-megapixels value: " + v);
      o.max_megapixels = n;
    } else if (a == "--max-file-size") {
      if (!value(v)) return result;
      if (!ParsePositive(v, o.max_file_megabytes))
        return fail("bad --max-file-size value (megabytes, 1..1000000): " + v);
      o.max_file_size_given = true;
    } else if (a == "--json") {
      o.json = true;
    } else if (a == "-q") {
      second();
      long long q = 0;
      if (!value(v)) return result;
      if (!ParseInteger(v, 1, 100, q)) return fail("bad -q value (1..100): " + v);
      o.quality = static_cast<int>(q);
      quality_given = true;
    } else if (a == "--mode") {
      second();
      if (!value(v)) return result;
      if (!ParseName(v, kModeNames, o.mode)) return fail("unknown mode: " + v);
    } else if (a == "--progressive") {
      second();
      o.progressive = true;
    } else if (a == "--optimize-size") {
      second();
      o.optimize_size = true;
    } else if (a == "--tables") {
      second();
      if (!value(v)) return result;
      if (v == "standard") {
        o.tables = QuantTableSet::Standard;
      } else if (v == "tuned") {
        o.tables = QuantTableSet::Tuned;
      } else if (v == "perceptual") {
        o.tables = QuantTableSet::Perceptual;
      } else {
        return fail("unknown tables: " + v);
      }
    } else if (a == "--strip-profile") {
      second();
      o.keep.profile = false;
    } else if (a == "--keep-metadata") {
      second();
      o.keep.metadata = true;
    } else if (a == "--keep-gps") {
      second();
      o.keep.gps = true;
    } else if (a == "--fill") {
      second();
      RegionOp op;
      if (!value(v)) return result;
      if (!ParseLevel(v, op.level)) return fail("bad --fill level (0..3): " + v);
      o.regions.push_back(op);
    } else if (a == "--rect" || a == "--line" || a == "--freehand") {
      second();
      RegionOp op;
      op.kind = a == "--rect"   ? RegionOp::Kind::Rectangle
                : a == "--line" ? RegionOp::Kind::Line
                                : RegionOp::Kind::Freehand;
      if (!value(v)) return result;
      if (!ParseStroke(v, op.kind == RegionOp::Kind::Freehand, op))
        return fail("bad " + a + " value: " + v +
                    (op.kind == RegionOp::Kind::Freehand ? " (want X,Y;X,Y;...=L)"
                                                         : " (want X0,Y0,X1,Y1=L)"));
      o.regions.push_back(op);
    } else if (a == "--levels") {
      second();
      RegionOp op;
      op.kind = RegionOp::Kind::LevelsFile;
      if (!value(op.path)) return result;
      o.regions.push_back(op);
    } else if (a == "--levels-out") {
      second();
      if (!value(o.levels_out)) return result;
    } else if (a == "--low-color") {
      second();
      o.low_color = true;
    } else if (a == "--preview") {
      second();
      if (!value(o.preview_out)) return result;
    } else if (a == "-o") {
      if (!value(o.output)) return result;
      if (o.output.empty()) return fail("-o needs a file name");
      o.compress = true;
    } else if (a == "-d") {
      if (!value(o.output_dir)) return result;
      if (o.output_dir.empty()) return fail("-d needs a folder");
      o.compress = true;
    } else if (a == "--overwrite") {
      second();
      o.overwrite = true;
    } else if (a == "--target-size") {
      second();
      std::int64_t n = 0;
      if (!value(v)) return result;
      if (!ParseByteCount(v, n)) return fail("bad --target-size value (N, NK or NM): " + v);
      o.target_size = n;
    } else if (a == "--target-ssim") {
      second();
      double s = 0;
      if (!value(v)) return result;
      if (!ParseFraction(v, s)) return fail("bad --target-ssim value (above 0, at most 1): " + v);
      o.target_ssim = s;
    } else if (a == "--no-larger" || a == "--metrics") {
      second();
      (a == "--no-larger" ? o.no_larger : o.metrics) = true;
    } else if (a == "--") {
      for (++i; i < args.size(); ++i) o.files.push_back(args[i]);
    } else if (a.size() > 1 && a[0] == '-') {
      return fail("unknown option: " + a);
    } else {
      o.files.push_back(a);
    }
  }
  if (result.help || result.version) return result;
  const bool more_files = !o.files_from.empty() || o.recursive;
  if (o.files.empty() && !more_files) {
    result.error = "no input file";
  } else if (!o.bitmap_out.empty() && o.files.size() != 1 && !more_files) {
    result.error = "--bitmap takes one input file";
  } else if (second_form_option && !o.compress) {
    result.error = second_form_name + " needs -o OUT.jpg or -d DIR";
  } else if (!o.output.empty() && !o.output_dir.empty()) {
    result.error = "-o and -d exclude each other";
  } else if (o.target_size && o.target_ssim) {
    result.error = "--target-size and --target-ssim exclude each other";
  } else if (quality_given && (o.target_size || o.target_ssim)) {
    // A target chooses the quality itself: a given one would be silently dropped.
    result.error = std::string("-q and ") + (o.target_size ? "--target-size" : "--target-ssim") +
                   " exclude each other: a target chooses the quality";
  } else if (o.compress && o.files.size() != 1 && !more_files &&
             (!o.output.empty() || !o.preview_out.empty() || !o.levels_out.empty())) {
    result.error = "-o, --preview and --levels-out take one input file";
  }
  return result;
}

}  // namespace zentrik::cli
