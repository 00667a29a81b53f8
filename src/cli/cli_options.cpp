#include "cli/cli_options.h"

#include <cstdlib>

namespace zentrik::cli {

const char* const kUsage =
    "usage: zentrik-cli [--type auto|bmp|jpeg|tiff|targa] [--bitmap OUT.bmp]\n"
    "                   [--max-megapixels N] [--json] FILE...\n"
    "\n"
    "Opens each FILE as the window's Open does and prints its caption and size.\n"
    "  --type T            reader to use (auto detects it from the first byte)\n"
    "  --bitmap OUT.bmp    write the decoded 24-bit working bitmap (one FILE only)\n"
    "  --max-megapixels N  refuse larger pictures (default 256, or ZENTRIK_MAX_MEGAPIXELS)\n"
    "  --json              one JSON object per file on standard output\n";

namespace {

bool ParseType(const std::string& text, ImageFileType& type) {
  if (text == "auto") type = ImageFileType::AutoDetect;
  else if (text == "bmp") type = ImageFileType::Bmp;
  else if (text == "jpeg") type = ImageFileType::Jpeg;
  else if (text == "tiff") type = ImageFileType::Tiff;
  else if (text == "targa") type = ImageFileType::Targa;
  else return false;
  return true;
}

bool ParsePositive(const std::string& text, std::int64_t& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  if (*end != '\0' || v <= 0 || v > 1000000) return false;
  value = v;
  return true;
}

}  // namespace

ParseResult ParseCommandLine(const std::vector<std::string>& args) {
  ParseResult result;
  CliOptions& o = result.options;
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
    std::string v;
    if (a == "-h" || a == "--help") {
      result.help = true;
    } else if (a == "--type") {
      if (!value(v)) return result;
      if (!ParseType(v, o.type)) { result.error = "unknown type: " + v; return result; }
    } else if (a == "--bitmap") {
      if (!value(o.bitmap_out)) return result;
    } else if (a == "--max-megapixels") {
      std::int64_t n;
      if (!value(v)) return result;
      if (!ParsePositive(v, n)) { result.error = "bad --max-megapixels value: " + v; return result; }
      o.max_megapixels = n;
    } else if (a == "--json") {
      o.json = true;
    } else if (a == "--") {
      for (++i; i < args.size(); ++i) o.files.push_back(args[i]);
    } else if (a.size() > 1 && a[0] == '-') {
      result.error = "unknown option: " + a;
      return result;
    } else {
      o.files.push_back(a);
    }
  }
  if (result.help) return result;
  if (o.files.empty()) result.error = "no input file";
  else if (!o.bitmap_out.empty() && o.files.size() != 1) result.error = "--bitmap takes one input file";
  return result;
}

}  // namespace zentrik::cli
