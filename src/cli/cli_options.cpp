/*
 * Turns the words of a command line and three environment variables into the options of a run.
 * ParseCommandLine scans the words and refuses what it can judge from them alone. ExpandInputs
 * then reads the list of names, walks folders and repeats the file-count checks on the whole list,
 * so it has to come after the parse. ReadEnvironment fills limits that no option has set, so it
 * needs the parsed options too. The small number parsers share one rule: on bad text they return
 * false and leave the caller's value as it was. The scan uses getopt's global variables, so two
 * parses must not run at once.
 */
#include "cli/cli_options.h"

#include <fcntl.h>
#include <getopt.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/option_table.h"

namespace zentrik::cli {

namespace {

// Pairs a command-line word with the value it stands for. The tables are plain arrays whose length
// ParseName deduces, so a new word takes one more row and no other change.
template <typename Value>
struct Named {
  const char* name;
  Value value;
};

// The value the table gives the text; false for a name it does not hold.
template <typename Value, std::size_t N>
bool ParseName(const std::string& text, const Named<Value> (&names)[N], Value& value) {
  // The comparison is exact, case included: "PNG" does not match "png". The value is written on a
  // match only, so a default set by the caller survives a failure.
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

// Takes a whole decimal number in low..high, both ends included. The text must be used up: "12x"
// leaves end at the x and is refused.
bool ParseInteger(const std::string& text, long long low, long long high, long long& value) {
  // For empty text strtoll returns 0 with end at the terminator, which would pass for a good 0
  // wherever the range holds it.
  if (text.empty()) return false;
  char* end = nullptr;
  // strtoll sets errno on overflow but does not clear it on success, so a value left from an
  // earlier call would look like an overflow here.
  errno = 0;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  if (*end != '\0' || errno != 0 || v < low || v > high) return false;
  value = v;
  return true;
}

// The shared range of the megapixel and megabyte limits, for options and environment variables
// alike.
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
  // One letter is taken off, no more: "5MK" becomes "5M", which ParseInteger then refuses.
  if (unit != 1) text.pop_back();
  long long v = 0;
  // The limit is divided by the unit, so the product below stays at or under 2^40 bytes and cannot
  // overflow. With K the number may go up to 2^30. "300K" gives 300 * 1024 = 307200.
  if (!ParseInteger(text, 1, (1LL << 40) / unit, v)) return false;
  bytes = v * unit;
  return true;
}

bool ParseFraction(const std::string& text, double& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  // The range test is written as a negated "inside", because a NaN fails both comparisons and is
  // refused that way. "v <= 0 || v > 1" would let it through.
  if (*end != '\0' || !(v > 0 && v <= 1)) return false;
  value = v;
  return true;
}

// A look target: above 0, at most most.
bool ParseLookTarget(const std::string& text, double most, double& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  // NaN and infinity, which strtod accepts as words, both end here: the first fails each
  // comparison, the second exceeds most.
  if (*end != '\0' || !(v > 0 && v <= most)) return false;
  value = v;
  return true;
}

// The four levels 0..3 are the range that the region options and ParseStroke accept, so code that
// gets a RegionOp from the parser can count on it.
bool ParseLevel(const std::string& text, int& level) {
  long long v = 0;
  if (!ParseInteger(text, 0, 3, v)) return false;
  level = static_cast<int>(v);
  return true;
}

// Positions are pixels and may lie outside the picture, as a drag can.
constexpr long long kCoordinateLimit = 1000000000;

// Splits at the commas and appends to values, which the caller passes in empty. The count is the
// caller's to check. Numbers read before a bad one stay in values, so the result is of use only
// when true is returned.
bool ParseCoordinates(const std::string& text, std::vector<long long>& values) {
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = text.find(',', start);
    long long v = 0;
    // Without a further comma, comma - start is a huge count and substr cuts it to the end of the
    // text. A trailing or doubled comma gives an empty piece, which ParseInteger refuses.
    if (!ParseInteger(text.substr(start, comma - start), -kCoordinateLimit, kCoordinateLimit, v))
      return false;
    values.push_back(v);
    if (comma == std::string::npos) return true;
    start = comma + 1;
  }
}

// "X0,Y0,X1,Y1=L" (two points) or "X,Y;X,Y;...=L" (a point list).
bool ParseStroke(const std::string& text, bool point_list, RegionOp& op) {
  // The last "=" separates the level from the points. "10,20,30,40=2" gives the body "10,20,30,40"
  // and level 2.
  const std::size_t equals = text.rfind('=');
  if (equals == std::string::npos || !ParseLevel(text.substr(equals + 1), op.level)) return false;
  const std::string body = text.substr(0, equals);
  if (!point_list) {
    std::vector<long long> v;
    // Exactly four numbers make the two points. ApplyRegions indexes points[0] and points[1] for
    // these kinds and relies on this check.
    if (!ParseCoordinates(body, v) || v.size() != 4) return false;
    // The narrowing to int loses nothing, since ParseCoordinates keeps each number within
    // kCoordinateLimit, which fits in 32 bits.
    op.points = {{int(v[0]), int(v[1])}, {int(v[2]), int(v[3])}};
    return true;
  }
  std::size_t start = 0;
  while (true) {
    const std::size_t semicolon = body.find(';', start);
    std::vector<long long> v;
    // Each piece between semicolons must hold one X,Y pair, so a semicolon at the end of the list
    // is refused as an empty piece.
    if (!ParseCoordinates(body.substr(start, semicolon - start), v) || v.size() != 2) return false;
    op.points.emplace_back(int(v[0]), int(v[1]));
    // Bounds the memory and work one stroke can ask for. The test follows the append, so 100000
    // points are still accepted.
    if (op.points.size() > 100000) return false;
    if (semicolon == std::string::npos) return true;
    start = semicolon + 1;
  }
}

constexpr int kMaxJobs = 256;

// The extensions -r takes in a folder (compared without case).
constexpr const char* kPictureExtensions[] = {
    ".bmp", ".jpg",  ".jpeg", ".jpe",  ".tif", ".tiff", ".tga", ".png",
    ".webp", ".heic", ".heif", ".avif", ".ppm", ".pgm",  ".pbm", ".pnm"};

// Goes by the last extension of the name alone and does not open the file: "a.PNG" counts, "png"
// without a dot does not.
bool IsPictureName(const std::filesystem::path& path) {
  std::string extension = path.extension().string();
  // The cast to unsigned char is needed because tolower is undefined for negative values, which
  // bytes of a non-ASCII name can have where char is signed.
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const char* known : kPictureExtensions) {
    if (extension == known) return true;
  }
  return false;
}

bool SameFolder(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::error_code ec;
  // Compares what the paths lead to and not their spelling, so "out" and "./out/" are one folder.
  // A path that cannot be examined counts as different.
  return std::filesystem::equivalent(a, b, ec) && !ec;
}

// A link whose target cannot be found: it leads nowhere or round in a loop.
bool LeadsNowhere(const std::filesystem::directory_entry& entry) {
  std::error_code ec;
  // is_symlink looks at the link itself, while status follows it. A link that is there but whose
  // status names no existing file is the case wanted.
  return entry.is_symlink(ec) && !std::filesystem::exists(entry.status(ec));
}

// The pictures below folder, sorted by path; hidden files and folders (a save's
// temporary file among them) and the output folder are left out. A link of a
// picture's name that leads nowhere is kept: opening it fails, as when it is named.
std::string WalkFolder(const std::string& folder, const std::string& output_dir,
                       std::vector<std::string>& files, std::vector<std::string>& subfolders) {
  namespace fs = std::filesystem;
  // Paths are gathered first and turned into the two output lists after sorting, so that files and
  // subfolders can be filled side by side.
  std::vector<fs::path> found;
  std::error_code ec;
  fs::recursive_directory_iterator it(folder, ec), end;
  if (ec) return "cannot read the folder " + folder + ": " + ec.message();
  for (; it != end; it.increment(ec)) {
    if (ec) return "cannot read the folder " + folder + ": " + ec.message();
    const fs::path& path = it->path();
    // Just the last part of the path is tested. A picture below a hidden folder is left out
    // because the walk does not enter that folder.
    const bool hidden = path.filename().string().starts_with(".");
    std::error_code kind_error;
    // This test follows links, so a folder whose name ends in ".jpg" is never taken for a picture.
    // The iterator, with its default options, does not descend into a linked folder.
    if (it->is_directory(kind_error)) {
      // Leaving out the output folder keeps the results of an earlier run from being taken as
      // inputs when it lies inside the walked folder.
      if (hidden || (!output_dir.empty() && SameFolder(path, output_dir)))
        it.disable_recursion_pending();
      continue;
    }
    if (!hidden && IsPictureName(path) && (it->is_regular_file(kind_error) || LeadsNowhere(*it)))
      found.push_back(path);
  }
  // A directory is listed in no fixed order. Sorting makes the order of files, and with it which
  // of two clashing outputs comes first, the same from run to run.
  std::sort(found.begin(), found.end());
  for (const fs::path& path : found) {
    files.push_back(path.string());
    // For the folder "photos", "photos/a/b/x.jpg" gives "a/b", and "photos/x.jpg" gives ".", which
    // is stored below as an empty string.
    const fs::path below = path.parent_path().lexically_relative(folder).lexically_normal();
    // One entry goes in for each file pushed above. OutputPlan pairs the two lists by index.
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
    // The last name may lack its separator. Moving stop to the end of the text lets the same steps
    // handle it and then ends the loop.
    if (stop == std::string::npos) stop = text.size();
    std::string name = text.substr(start, stop - start);
    // Lists with CRLF line ends would otherwise give names ending in a carriage return. With NUL
    // separators the name is taken byte for byte.
    if (separator == '\n' && !name.empty() && name.back() == '\r') name.pop_back();
    if (!name.empty()) names.push_back(std::move(name));
    start = stop + 1;
  }
}

// Reads the whole of the file (standard input for "-") into text; why it could
// not, or empty. A folder is refused by the read ("Is a directory").
std::string ReadNames(const std::string& file, std::string& text) {
  // The name "-" maps to descriptor 0, which is not opened here and is therefore not closed at the
  // end.
  const int fd = file == "-" ? 0 : ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::strerror(errno);
  std::string error;
  char buffer[65536];
  while (true) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      // A read may return fewer bytes than asked for, as from a pipe, so pieces are appended until
      // a read returns 0.
      text.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      // The reason is turned into text at once, before close can change errno. EINTR does not come
      // here: the loop simply reads again.
      error = std::strerror(errno);
      break;
    }
  }
  if (fd != 0) ::close(fd);
  return error;
}

// With --keep-tree every output goes to the folder of its input's name below -d
// ("a/x.jpg" to DIR/a/x.jpg, "./a/x.jpg" too). A name that is absolute or leads
// out of the current folder has no such place: it is refused.
Refusal KeepTree(CliOptions& o) {
  // Starts afresh with one empty entry per file. After a -r walk this replaces the folders
  // WalkFolder found: for "photos/a/x.jpg" the entry becomes "photos/a" where the walk had given
  // "a".
  o.subfolders.assign(o.files.size(), std::string());
  for (std::size_t i = 0; i < o.files.size(); ++i) {
    const std::string& file = o.files[i];
    // Standard input has no folder; its entry stays empty and its output goes straight into the -d
    // folder.
    if (file == "-") continue;
    const std::filesystem::path folder =
        std::filesystem::path(file).parent_path().lexically_normal();
    // Normalizing moves any ".." that cannot be resolved to the front, so the first part tells.
    // "a/../b/x.jpg" becomes "b" and is accepted, "a/../../x.jpg" becomes ".." and is refused.
    const bool outside = !folder.empty() && *folder.begin() == "..";
    if (folder.is_absolute() || outside) {
      return {"--keep-tree keeps the folders of names below the current folder, not of " + file +
                  " (cd to the top folder and name the files from there)",
              false};
    }
    if (folder != ".") o.subfolders[i] = folder.string();
  }
  return {};
}

}  // namespace

// Works in a set order: names from the list, the check on standard input, the folder walk, the
// folders to keep, then the counts. Each step reads the files as the one before left them.
Refusal ExpandInputs(CliOptions& o) {
  if (!o.files_from.empty()) {
    std::string text;
    if (std::string error = ReadNames(o.files_from, text); !error.empty())
      return {"cannot read --files-from " + o.files_from + ": " + error, false};
    // Names from the list are added behind those given on the command line, and from here on both
    // are treated alike.
    SplitNames(text, o.null_separated ? '\0' : '\n', o.files);
  }
  const long stdin_inputs = std::count(o.files.begin(), o.files.end(), std::string("-"));
  // The list of names and a picture cannot both come from standard input, nor can two pictures,
  // because the first reader uses it up.
  if (stdin_inputs > 1 || (stdin_inputs == 1 && o.files_from == "-"))
    return {"standard input can be read only once"};
  bool walked = false;
  if (o.recursive) {
    std::vector<std::string> files, subfolders;
    for (const std::string& file : o.files) {
      std::error_code ec;
      // A name that cannot be examined counts as no folder and stays in the list as given.
      if (file != "-" && std::filesystem::is_directory(file, ec)) {
        walked = true;
        if (std::string error = WalkFolder(file, o.output_dir, files, subfolders); !error.empty())
          return {error, false};
      } else {
        // A plain file gets an empty subfolder entry to keep both lists the same length, so that
        // an index means the same file in each.
        files.push_back(file);
        subfolders.emplace_back();
      }
    }
    // Folders are replaced in place by their pictures, so the order of the command line holds
    // between the arguments.
    o.files = std::move(files);
    o.subfolders = std::move(subfolders);
  }
  if (o.keep_tree) {
    if (Refusal refusal = KeepTree(o); !refusal.empty()) return refusal;
  }
  // A list or folder with no picture in it is an empty run.
  if (o.files.empty() && o.files_from.empty() && !walked) return {"no input file"};
  // ParseCommandLine skips this count when -r or --files-from is given, since the number of files
  // is not known then. It is made here on the final list.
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
  // Unset and empty both leave n as it was, so the caller's default holds and no refusal is given.
  if (text == nullptr || *text == '\0') return {};
  std::int64_t value = 0;
  if (!ParsePositive(text, value)) {
    // The false drops the pointer to --help: the command line itself is well formed.
    return {std::string("bad ") + name + " value (" + what + ", 1..1000000): " + text, false};
  }
  n = value;
  return {};
}

}  // namespace

Refusal ReadEnvironment(CliOptions& o) {
  // The option wins, and the variable is then not even read, so a bad value in it cannot stop a
  // run that gives --max-megapixels.
  if (!o.max_megapixels) {
    Refusal refusal =
        ReadVariable("ZENTRIK_MAX_MEGAPIXELS", "a whole number of megapixels", o.max_megapixels);
    if (!refusal.empty()) return refusal;
  }
  // A separate flag is needed because max_file_megabytes holds a default and cannot itself show
  // whether the option was given.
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
  // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole source is the
  // name.
  std::string name = source.substr(source.find_last_of('/') + 1);
  const std::size_t dot = name.rfind('.');
  // Only the last extension goes: "a/b.tar.png" in the folder "out" becomes "out/b.tar.jpg".
  if (dot != std::string::npos) name.erase(dot);
  return (std::filesystem::path(folder) / (name + ".jpg")).string();
}

namespace {

// The getopt_long table and option string made from the option table.
struct GetoptTable {
  // Each row has a null flag, which makes getopt_long return the option's id as its code.
  std::vector<option> longs;
  std::string shorts = "-:";  // names in order as code 1; a missing value as ':'
  GetoptTable() {
    for (std::size_t i = 0; i < kOptionCount; ++i) {
      const OptionEntry& option = kOptions[i];
      const int has_arg = option.value ? required_argument : no_argument;
      if (option.long_name) longs.push_back({option.long_name, has_arg, nullptr, option.id});
      if (option.short_name) {
        shorts += option.short_name;
        if (option.value) shorts += ':';
      }
    }
    // getopt_long has no length argument. It stops at this row of zeros, so the row must stay
    // last.
    longs.push_back({nullptr, 0, nullptr, 0});
  }
};

// Why getopt_long refused the argument it stopped at.
std::string GetoptRefusal(const std::string& arg, int code, int opt) {
  // getopt's own messages are turned off, so this builds them from what it leaves behind: the
  // word, the code and optopt, which names the option when it was recognized.
  const bool spelled_long = arg.starts_with("--");
  const OptionEntry* option = FindOption(opt);
  if (code == ':' && option) return "option " + OptionName(*option, spelled_long) + " needs a value";
  // A known long option with a code other than ':' was refused for a value it does not take, as in
  // "--name=value".
  if (spelled_long && option) return "option " + OptionName(*option, true) + " takes no value";
  if (!spelled_long) return "unknown option: -" + std::string(1, static_cast<char>(opt));
  // Cuts between the dashes and any "=": for "--abc=1" the "=" is at 5, so 3 characters remain.
  // Without "=" the count is huge and substr takes the rest.
  const std::string name = arg.substr(2, arg.find('=') - 2);
  std::string matches;
  for (std::size_t i = 0; i < kOptionCount; ++i) {
    const OptionEntry& other = kOptions[i];
    if (other.long_name && std::string(other.long_name).starts_with(name))
      matches += (matches.empty() ? "" : ", ") + std::string("--") + other.long_name;
  }
  // A comma in the list means at least two matches. For "--target-s", for example, both
  // --target-size and --target-ssim would be named.
  if (!name.empty() && matches.find(',') != std::string::npos)
    return "ambiguous option: --" + name + " (" + matches + ")";
  return "unknown option: --" + name;
}

}  // namespace

// Scans all words first and checks combinations afterwards, so the order of options does not
// matter to those checks. A bad value ends the scan at once. On an error the options may be half
// filled and must not be used.
ParseResult ParseCommandLine(const std::vector<std::string>& args) {
  ParseResult result;
  CliOptions& o = result.options;
  bool quality_given = false;
  std::string second_form_name;
  // Built on the first call and kept, since the option table does not change.
  static const GetoptTable table;
  std::vector<std::string> words;
  // words owns the text that argv points into. It must not grow once the pointers are taken, or
  // they would dangle.
  words.reserve(args.size() + 1);
  // getopt expects the program's name at index 0 and starts at 1; args does not hold it.
  words.push_back("zentrik-cli");
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(words.size());
  optind = 0;  // a fresh scan
  // Keeps getopt from printing its own messages; GetoptRefusal supplies the text.
  opterr = 0;
  auto fail = [&](const std::string& what) {
    result.error = what;
    return result;
  };
  while (true) {
    // The index is noted before the call because optind does not move while letters joined in one
    // word, such as "-rn", are taken one by one.
    const int before = optind == 0 ? 1 : optind;
    const int code =
        getopt_long(argc, argv.data(), table.shorts.c_str(), table.longs.data(), nullptr);
    if (code == -1) break;
    // The word the option was found in (the one before optind once it is used up).
    const std::string word = argv[std::min(std::max(optind - 1, before), argc - 1)];
    if (code == 1) {
      // With the leading "-" in the option string, plain words arrive in their place among the
      // options. A lone "-" is such a word and stands for standard input.
      o.files.push_back(optarg);
      continue;
    }
    if (code == '?' || code == ':') return fail(GetoptRefusal(word, code, optopt));
    const OptionEntry* option = FindOption(code);
    const std::string name = OptionName(*option, word.starts_with("--"));
    // Remembers the first option that makes sense only when compressing, as the user spelled it,
    // for the message after the scan. -o or -d may still follow.
    if (option->second_form && second_form_name.empty()) second_form_name = name;
    const std::string v = optarg ? optarg : "";
    switch (code) {
      case kOptHelp:
        result.help = true;
        break;
      case kOptVersion:
        result.version = true;
        break;
      case kOptType:
        if (!ParseName(v, kTypeNames, o.type)) return fail("unknown type: " + v);
        break;
      case kOptBitmap:
        o.bitmap_out = v;
        break;
      case kOptMaxMegapixels: {
        std::int64_t n = 0;
        if (!ParsePositive(v, n)) return fail("bad --max-megapixels value: " + v);
        o.max_megapixels = n;
        break;
      }
      case kOptMaxFileSize:
        // The parser writes straight into the option, which is fine because it does so only for a
        // good value.
        if (!ParsePositive(v, o.max_file_megabytes))
          return fail("bad --max-file-size value (megabytes, 1..1000000): " + v);
        o.max_file_size_given = true;
        break;
      case kOptJson:
        o.json = true;
        break;
      case kOptQuality: {
        long long q = 0;
        if (!ParseInteger(v, 1, 100, q)) return fail("bad " + name + " value (1..100): " + v);
        o.quality = static_cast<int>(q);
        // quality has a default, so this flag alone tells a given -q from none, which matters once
        // a target is set.
        quality_given = true;
        break;
      }
      case kOptMode:
        if (!ParseName(v, kModeNames, o.mode)) return fail("unknown mode: " + v);
        break;
      case kOptProgressive:
        o.progressive = true;
        break;
      case kOptOptimizeSize:
        o.optimize_size = true;
        break;
      case kOptTables:
        if (v == "standard") {
          o.tables = QuantTableSet::Standard;
        } else if (v == "tuned") {
          o.tables = QuantTableSet::Tuned;
        } else if (v == "perceptual") {
          o.tables = QuantTableSet::Perceptual;
        } else {
          return fail("unknown tables: " + v);
        }
        break;
      case kOptStripProfile:
        o.keep.profile = false;
        break;
      case kOptKeepMetadata:
        o.keep.metadata = true;
        break;
      case kOptKeepGps:
        o.keep.gps = true;
        break;
      case kOptFill: {
        RegionOp op;
        if (!ParseLevel(v, op.level)) return fail("bad --fill level (0..3): " + v);
        o.regions.push_back(op);
        break;
      }
      case kOptRect:
      case kOptLine:
      case kOptFreehand: {
        RegionOp op;
        // The three strokes differ in kind and in the form of their points: freehand takes a list,
        // the other two exactly two points.
        op.kind = code == kOptRect   ? RegionOp::Kind::Rectangle
                  : code == kOptLine ? RegionOp::Kind::Line
                                     : RegionOp::Kind::Freehand;
        const bool freehand = op.kind == RegionOp::Kind::Freehand;
        if (!ParseStroke(v, freehand, op))
          return fail("bad " + name + " value: " + v +
                      (freehand ? " (want X,Y;X,Y;...=L)" : " (want X0,Y0,X1,Y1=L)"));
        o.regions.push_back(op);
        break;
      }
      case kOptLevels: {
        RegionOp op;
        // The file is named here but read only when the regions are applied, because its size has
        // to match the picture.
        op.kind = RegionOp::Kind::LevelsFile;
        op.path = v;
        o.regions.push_back(op);
        break;
      }
      case kOptLevelsOut:
        o.levels_out = v;
        break;
      case kOptLowColor:
        o.low_color = true;
        break;
      case kOptPreview:
        o.preview_out = v;
        break;
      case kOptOutput:
        if (v.empty()) return fail("-o needs a file name");
        o.output = v;
        // Either of -o and -d chooses the second form; giving both is refused after the scan.
        o.compress = true;
        break;
      case kOptOutputDir:
        if (v.empty()) return fail("-d needs a folder");
        o.output_dir = v;
        o.compress = true;
        break;
      case kOptOverwrite:
        o.overwrite = true;
        break;
      case kOptPreserve:
        o.preserve = true;
        break;
      case kOptTargetSize: {
        std::int64_t n = 0;
        if (!ParseByteCount(v, n)) return fail("bad --target-size value (N, NK or NM): " + v);
        o.target_size = n;
        break;
      }
      case kOptTargetSsim: {
        double s = 0;
        if (!ParseFraction(v, s)) return fail("bad --target-ssim value (above 0, at most 1): " + v);
        o.target_ssim = s;
        break;
      }
      case kOptTargetLook:
      case kOptTargetDistance: {
        // Both options share one path. They differ in the upper limit, 100 or 1000, and in the
        // field that is set.
        const bool look = code == kOptTargetLook;
        double s = 0;
        if (!ParseLookTarget(v, look ? 100.0 : 1000.0, s))
          return fail("bad " + name +
                      (look ? " value (above 0, at most 100): " : " value (above 0, at most 1000): ") +
                      v);
        (look ? o.target_look : o.target_distance) = s;
        break;
      }
      case kOptNoLarger:
        o.no_larger = true;
        break;
      case kOptMetrics:
        o.metrics = true;
        break;
      case kOptJobs: {
        long long n = 0;
        if (!ParseInteger(v, 1, kMaxJobs, n))
          return fail("bad -j value (1.." + std::to_string(kMaxJobs) + "): " + v);
        o.jobs = static_cast<int>(n);
        break;
      }
      case kOptRecursive:
        o.recursive = true;
        break;
      case kOptFilesFrom:
        if (v.empty()) return fail("--files-from needs a file name");
        o.files_from = v;
        break;
      case kOptNullSeparated:
        o.null_separated = true;
        break;
      case kOptKeepTree:
        o.keep_tree = true;
        break;
      case kOptSkipExisting:
        o.skip_existing = true;
        break;
      case kOptDryRun:
        o.dry_run = true;
        break;
      case kOptQuiet:
        o.quiet = true;
        break;
      case kOptVerbose:
        o.verbose = true;
        break;
      default:
        return fail("unknown option: " + word);
    }
  }
  // After "--" every word is a FILE.
  for (int i = optind; i < argc; ++i) o.files.push_back(argv[i]);
  // Help and version need no input, so the checks below are skipped. A bad option still fails, as
  // the scan above runs first.
  if (result.help || result.version) return result;
  // Filled in a fixed order, so the message names the same pair however the options were ordered.
  std::vector<std::string> targets;
  if (o.target_size) targets.push_back("--target-size");
  if (o.target_ssim) targets.push_back("--target-ssim");
  if (o.target_look) targets.push_back("--target-look");
  if (o.target_distance) targets.push_back("--target-distance");
  // Further names can still come from the list or a folder, so the count checks are left to
  // ExpandInputs.
  const bool more_files = !o.files_from.empty() || o.recursive;
  // The first check that fails gives the message. Later ones may therefore count on the earlier
  // ones having passed.
  if (o.files.empty() && !more_files) {
    result.error = "no input file";
  } else if (!o.bitmap_out.empty() && o.files.size() != 1 && !more_files) {
    result.error = "--bitmap takes one input file";
  } else if (!second_form_name.empty() && !o.compress) {
    result.error = second_form_name + " needs -o OUT.jpg or -d DIR";
  } else if (!o.output.empty() && !o.output_dir.empty()) {
    result.error = "-o and -d exclude each other";
  } else if (o.keep_tree && o.output_dir.empty()) {
    result.error = "--keep-tree needs -d DIR";
  } else if (targets.size() > 1) {
    result.error = targets[0] + " and " + targets[1] + " exclude each other";
  } else if (quality_given && !targets.empty()) {
    // A target chooses the quality itself: a given one would be silently dropped.
    result.error = "-q and " + targets[0] + " exclude each other: a target chooses the quality";
  } else if (o.compress && o.files.size() != 1 && !more_files &&
             (!o.output.empty() || !o.preview_out.empty() || !o.levels_out.empty())) {
    result.error = "-o, --preview and --levels-out take one input file";
  }
  return result;
}

}  // namespace zentrik::cli
