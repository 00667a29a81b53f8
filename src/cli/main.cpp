// zentrik-cli: opens pictures exactly as the window's Open does and reports them
// or, in the second form, compresses and saves them as the window does.
#include <cstdio>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "cli/compress_file.h"
#include "cli/json.h"
#include "engine/headless.h"
#include "engine/picture_state.h"
#include "engine/save_output.h"
#include "engine/picture_import.h"
#include "import/report_error.h"

namespace zentrik::cli {
namespace {

std::string FullPath(const std::string& file) {
  std::error_code ec;
  auto path = std::filesystem::absolute(file, ec);
  return ec ? file : path.lexically_normal().string();
}

// Opens one file as Open does; a failure is thrown with the reason as its
// caption and text.
void OpenFile(PictureState& state, HeadlessShell& shell, const CliOptions& options,
              OutputPlan& plan, std::size_t index) {
  const std::string& file = options.files[index];
  const std::string path = FullPath(file);
  if (options.compress) {
    CompressFile(state, shell, options, plan, index, path);
    return;
  }
  const ImportedFile imported = ImportFile(state, options.type, path, 24);
  const std::string& caption = imported.result.source_caption;
  if (!options.bitmap_out.empty()) {
    MemoryStream image;
    shell.Source()->SaveBitmap(image);
    try {
      WriteFileAtomically(options.bitmap_out, image);
    } catch (const std::exception& e) {
      throw CoreError("Error Writing File - " + options.bitmap_out, e.what());
    }
  }
  if (options.json) {
    JsonObject o;
    o.Add("input", path)
        .Add("width", std::int64_t{state.PictureWidth})
        .Add("height", std::int64_t{state.PictureHeight})
        .Add("input_bytes", imported.input_bytes)
        .Add("caption", caption);
    std::printf("%s\n", o.Text().c_str());
  } else {
    std::printf("%s %dx%d\n", caption.c_str(), state.PictureWidth, state.PictureHeight);
  }
}

// Prints why the file failed: the caption and text of the message box the window
// would show.
void ReportFailure(const CliOptions& options, const std::string& file, const std::string& caption,
                   const std::string& text) {
  const std::string path = FullPath(file);
  if (options.json) {
    std::printf(
        "%s\n",
        JsonObject().Add("input", path).Add("error", text).Add("caption", caption).Text().c_str());
  } else {
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
  }
}

int Run(const CliOptions& options) {
  HeadlessShell shell;
  PictureState state;
  state.views = &shell;
  state.MaxMegapixels = options.max_megapixels.value_or(MaxMegapixelsFromEnvironment());
  int status = 0;
  // Every output is named before the first is written.
  OutputPlan plan(options);
  for (std::size_t index = 0; index < options.files.size(); ++index) {
    const std::string& file = options.files[index];
    try {
      OpenFile(state, shell, options, plan, index);
      continue;
    } catch (const CoreError& failure) {
      ReportFailure(options, file, failure.caption, failure.what());
    } catch (const std::bad_alloc&) {
      ReportFailure(options, file, kFatalErrorCaption, "Out of memory");
    } catch (const std::exception& e) {
      ReportFailure(options, file, kFatalErrorCaption, e.what());
    } catch (...) {
      ReportFailure(options, file, kImportErrorCaption + FullPath(file), "Unknown error");
    }
    status = 1;
  }
  return status;
}

}  // namespace
}  // namespace zentrik::cli

int main(int argc, char** argv) {
  using namespace zentrik::cli;
  const ParseResult parsed = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  if (parsed.help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "zentrik-cli: %s\n%s", parsed.error.c_str(), kUsage);
    return 2;
  }
  zentrik::RemoveSaveTempFileOnSignals();
  return Run(parsed.options);
}
