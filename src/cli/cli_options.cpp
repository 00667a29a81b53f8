#include "cli/cli_options.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>

namespace zentrik::cli {

const char* const kUsage =
    "usage: zentrik-cli [--type auto|bmp|jpeg|tiff|targa] [--bitmap OUT.bmp]\n"
    "                   [--max-megapixels N] [--json] FILE...\n"
    "       zentrik-cli [import options] [-q N] [--mode auto|standard|extra-color|grayscale]\n"
    "                   [--progressive] [--strip-profile] [--keep-metadata] [--keep-gps]\n"
    "                   [--fill L] [--rect X0,Y0,X1,Y1=L]...\n"
    "                   [--line X0,Y0,X1,Y1=L]... [--freehand X,Y;X,Y;...=L]...\n"
    "                   [--levels IN.pgm] [--levels-out OUT.pgm] [--low-color]\n"
    "                   [--preview OUT.bmp] (-o OUT.jpg | -d DIR) [--overwrite] [--json] FILE...\n"
    "\n"
    "First form: opens each FILE as the window's Open does and prints its caption and size.\n"
    "  --type T            reader to use (auto detects it from the first byte)\n"
    "  --bitmap OUT.bmp    write the decoded 24-bit working bitmap (one FILE only)\n"
    "  --max-megapixels N  refuse larger pictures (default 256, or ZENTRIK_MAX_MEGAPIXELS)\n"
    "  --json              one JSON object per file on standard output\n"
    "\n"
    "Second form: compresses each FILE as the window does and saves the result.\n"
    "  -q N                JPEG quality 1..100 (default 70)\n"
    "  --mode M            colour mode; auto is Grayscale for a one-component JPEG,\n"
    "                      otherwise Standard\n"
    "  --progressive       save as a progressive JPEG\n"
    "  --strip-profile     leave the source's colour profile out of the output\n"
    "  --keep-metadata     copy the source's EXIF (orientation reset) and XMP\n"
    "  --keep-gps          with --keep-metadata, keep the EXIF's GPS tags too\n"
    "  --fill L            set the whole picture to level L (0..3)\n"
    "  --rect, --line      a rectangle or line stroke between two pixel positions, level L\n"
    "  --freehand P;P;...  a freehand stroke through the pointer positions, level L\n"
    "  --levels IN.pgm     the block levels from a PGM of (W/8+1) x (H/8+1) cells, 0..3\n"
    "  --levels-out F.pgm  write the block levels the pass used (one FILE only)\n"
    "  --low-color         use the 256-colour display path\n"
    "  --preview OUT.bmp   write the image the compressed window shows (one FILE only)\n"
    "  -o OUT.jpg          the output file (one FILE only)\n"
    "  -d DIR              write DIR/<source name without extension>.jpg\n"
    "  --overwrite         allow the output to replace the input file itself\n"
    "Regions apply in the order given. Exit status: 0 all done, 1 a file failed, 2 usage.\n";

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
                                               {"targa", ImageFileType::Targa}};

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

}  // namespace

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
    if (a == "-h" || a == "--help") {
      result.help = true;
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
    } else if (a == "--json") {
      o.json = true;
    } else if (a == "-q") {
      second();
      long long q = 0;
      if (!value(v)) return result;
      if (!ParseInteger(v, 1, 100, q)) return fail("bad -q value (1..100): " + v);
      o.quality = static_cast<int>(q);
    } else if (a == "--mode") {
      second();
      if (!value(v)) return result;
      if (!ParseName(v, kModeNames, o.mode)) return fail("unknown mode: " + v);
    } else if (a == "--progressive") {
      second();
      o.progressive = true;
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
    } else if (a == "--") {
      for (++i; i < args.size(); ++i) o.files.push_back(args[i]);
    } else if (a.size() > 1 && a[0] == '-') {
      return fail("unknown option: " + a);
    } else {
      o.files.push_back(a);
    }
  }
  if (result.help) return result;
  if (o.files.empty()) {
    result.error = "no input file";
  } else if (!o.bitmap_out.empty() && o.files.size() != 1) {
    result.error = "--bitmap takes one input file";
  } else if (second_form_option && !o.compress) {
    result.error = second_form_name + " needs -o OUT.jpg or -d DIR";
  } else if (!o.output.empty() && !o.output_dir.empty()) {
    result.error = "-o and -d exclude each other";
  } else if (o.compress && o.files.size() != 1 &&
             (!o.output.empty() || !o.preview_out.empty() || !o.levels_out.empty())) {
    result.error = "-o, --preview and --levels-out take one input file";
  }
  return result;
}

}  // namespace zentrik::cli
