// zentrik-cli: opens pictures exactly as the window's Open does and reports them
// or, in the second form, compresses and saves them as the window does.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "cli/compress_file.h"
#include "cli/json.h"
#include "engine/headless.h"
#include "engine/picture_state.h"
#include "engine/save_output.h"
#include "import/import_picture.h"
#include "import/report_error.h"

namespace zentrik::cli {
namespace {

std::string FullPath(const std::string& file) {
  std::error_code ec;
  auto path = std::filesystem::absolute(file, ec);
  return ec ? file : path.lexically_normal().string();
}

// Opens one file as Open does; false when it failed (the message is in the shell).
bool OpenFile(PictureState& state, HeadlessShell& shell, const CliOptions& options,
              OutputPlan& plan, std::size_t index) {
  const std::string& file = options.files[index];
  const std::string path = FullPath(file);
  shell.SetOpenFileName(path);
  if (options.compress) return CompressFile(state, shell, options, plan, index, path);
  const std::optional<std::int64_t> input_bytes = ImportFile(state, shell, options.type, path);
  if (!input_bytes) return false;
  const std::string caption = shell.Source()->Caption();
  if (!options.bitmap_out.empty()) {
    MemoryStream image;
    shell.Source()->SaveBitmap(image);
    try {
      WriteFileAtomically(options.bitmap_out, image);
    } catch (const std::exception& e) {
      shell.ShowMessage("Error Writing File - " + options.bitmap_out, e.what(),
                        MessageIcon::Exclamation);
      return false;
    }
  }
  if (options.json) {
    JsonObject o;
    o.Add("input", path)
        .Add("width", std::int64_t{state.PictureWidth})
        .Add("height", std::int64_t{state.PictureHeight})
        .Add("input_bytes", *input_bytes)
        .Add("caption", caption);
    std::printf("%s\n", o.Text().c_str());
  } else {
    std::printf("%s %dx%d\n", caption.c_str(), state.PictureWidth, state.PictureHeight);
  }
  return true;
}

void ReportFailure(const HeadlessShell& shell, std::size_t first_message, const CliOptions& options,
                   const std::string& file) {
  const std::string path = FullPath(file);
  std::string caption = kImportErrorCaption + path;
  std::string text = "Unknown error";
  // The error box is the reason; a warning box shown before it (a TIFF tag the
  // library does not know, say) is not.
  const ShownMessage* reason = nullptr;
  for (std::size_t i = first_message; i < shell.messages.size(); ++i) {
    if (shell.messages[i].icon == MessageIcon::Exclamation) {
      reason = &shell.messages[i];
      break;
    }
  }
  if (!reason && shell.messages.size() > first_message) reason = &shell.messages[first_message];
  if (reason) {
    caption = reason->caption;
    text = reason->text;
  }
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
  state.shell = &shell;
  state.MaxMegapixels = options.max_megapixels.value_or(MaxMegapixelsFromEnvironment());
  int status = 0;
  // Every output is named before the first is written.
  OutputPlan plan(options);
  for (std::size_t index = 0; index < options.files.size(); ++index) {
    const std::string& file = options.files[index];
    const std::size_t first_message = shell.messages.size();
    bool ok = false;
    try {
      ok = OpenFile(state, shell, options, plan, index);
    } catch (const std::exception& e) {
      shell.ShowMessage(kFatalErrorCaption, e.what(), MessageIcon::Exclamation);
    }
    if (!ok) {
      ReportFailure(shell, first_message, options, file);
      status = 1;
    }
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
