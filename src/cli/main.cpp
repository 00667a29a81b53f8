// zentrik-cli: opens pictures exactly as the window's Open does and reports them
// or, in the second form, compresses and saves them as the window does.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "base/memory_policy.h"
#include "cli/batch.h"
#include "cli/cli_options.h"
#include "cli/compress_file.h"
#include "cli/json.h"
#include "cli/option_table.h"
#include "engine/headless.h"
#include "engine/picture_import.h"
#include "engine/picture_state.h"
#include "engine/save_output.h"
#include "engine/worker_pool.h"
#include "import/report_error.h"

namespace zentrik::cli {
namespace {

// The name a file is reported under: its absolute path, or the name as given
// when that cannot be had or is longer than a path may be. Files are opened by
// the name given, never by this one.
std::string FullPath(const std::string& file) {
  if (file == "-") return kStandardInputName;
  std::error_code ec;
  const auto path = std::filesystem::absolute(file, ec);
  if (ec) return file;
  std::string full = path.lexically_normal().string();
  return full.size() >= PATH_MAX ? file : full;
}

// With --skip-existing: reports the file as skipped when its output is there
// already (and is not the file itself).
bool SkipExisting(const CliOptions& options, OutputPlan& plan, std::size_t index) {
  const std::string& output = plan.Output(index);
  std::error_code ec;
  if (!options.skip_existing || !options.compress || output == "-" ||
      !std::filesystem::exists(output, ec))
    return false;
  const std::string& file = options.files[index];
  if (std::filesystem::equivalent(output, file, ec) && !ec) return false;
  const std::string path = FullPath(file);
  if (options.json) {
    Reporter::Report(JsonObject()
                         .Add("input", path)
                         .Add("output", output)
                         .Add("skipped", std::string("output exists"))
                         .Text());
  } else {
    Reporter::Report(file + " skipped: " + output + " exists");
  }
  return true;
}

// Opens one file as Open does; a failure is thrown with the reason as its
// caption and text. Returns the file's input bytes and the bytes it saved.
CompressedFile OpenFile(PictureState& state, HeadlessShell& shell, const CliOptions& options,
                        OutputPlan& plan, std::size_t index) {
  const std::string& file = options.files[index];
  const std::string path = FullPath(file);
  if (options.compress) {
    // -d and its parents are made when missing, and the tree below it that -r
    // and --keep-tree keep.
    if (!options.output_dir.empty() && !options.dry_run) {
      const std::filesystem::path folder = std::filesystem::path(plan.Output(index)).parent_path();
      std::error_code ec;
      std::filesystem::create_directories(folder, ec);
      if (ec) {
        throw CoreError("Error Writing File - " + plan.Output(index),
                        "Cannot make the folder \"" + folder.string() + "\". " + ec.message());
      }
    }
    return CompressFile(state, shell, options, plan, index, path);
  }
  const ImportedFile imported = ImportFile(state, options.type, file, path, 24);
  const std::string& caption = imported.result.source_caption;
  if (!options.bitmap_out.empty() && !options.dry_run) {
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
    Reporter::Report(o.Text());
  } else {
    Reporter::Report(caption + " " + std::to_string(state.PictureWidth) + "x" +
                     std::to_string(state.PictureHeight));
  }
  return {imported.input_bytes, imported.input_bytes};
}

// Prints why the file failed: the caption and text of the message box the window
// would show, on standard error (and with --json as the file's JSON line too).
// The fatal caption names no file (the window shows the picture): the file's
// name is added to it, as the other captions have theirs.
void ReportFailure(const CliOptions& options, const std::string& file, std::string caption,
                   const std::string& text) {
  const std::string path = FullPath(file);
  if (caption == kFatalErrorCaption) caption += " - " + path;
  if (options.json) {
    Reporter::Report(
        JsonObject().Add("input", path).Add("error", text).Add("caption", caption).Text());
  }
  Reporter::Error("zentrik-cli: " + caption + ": " + text);
}

// What the window would have shown in a box while the file was done (libtiff's
// notes on a file's odd tags, say), on standard error after the file's name.
void ReportShownMessages(const std::string& file, const HeadlessShell& shell) {
  for (const ShownMessage& message : shell.messages) {
    Reporter::Error(FullPath(file) + ": " + message.caption + ": " + message.text);
  }
}

// Works on files, taking the next from next until none is left: one thread of
// the run, with its own picture.
void WorkOnFiles(const CliOptions& options, OutputPlan& plan, std::atomic<std::size_t>& next,
                 std::atomic<int>& status) {
  HeadlessShell shell;
  PictureState state;
  state.views = &shell;
  state.MaxMegapixels = options.max_megapixels.value_or(MaxMegapixelsFromEnvironment());
  state.MaxFileMegabytes = options.max_file_megabytes;
  // A report that could not be written ends the run: the files begun finish.
  while (!Reporter::Failed()) {
    const std::size_t index = next.fetch_add(1);
    if (index >= options.files.size()) return;
    const std::string& file = options.files[index];
    std::int64_t input_bytes = 0, saved_bytes = 0;
    bool failed = true;
    shell.messages.clear();
    const auto start = std::chrono::steady_clock::now();
    try {
      if (SkipExisting(options, plan, index)) {
        failed = false;
      } else {
        const CompressedFile done = OpenFile(state, shell, options, plan, index);
        input_bytes = done.input_bytes;
        saved_bytes = done.input_bytes - done.output_bytes;
        failed = false;
        // A failed file is reported by its error alone.
        ReportShownMessages(file, shell);
      }
    } catch (const CoreError& failure) {
      ReportFailure(options, file, failure.caption, failure.what());
    } catch (const std::bad_alloc&) {
      ReportFailure(options, file, kFatalErrorCaption, "Out of memory");
    } catch (const std::exception& e) {
      ReportFailure(options, file, kFatalErrorCaption, e.what());
    } catch (...) {
      ReportFailure(options, file, kImportErrorCaption + FullPath(file), "Unknown error");
    }
    plan.Ended(index);
    if (options.verbose) {
      const double seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      char took[32];
      std::snprintf(took, sizeof took, "%.3f s", seconds);
      Reporter::Error("zentrik-cli: " + FullPath(file) + ": " + took + (failed ? " (failed)" : ""));
    }
    Reporter::Done(input_bytes, saved_bytes);
    if (failed) status.store(1);
  }
}

std::int64_t InputBytes(const std::vector<std::string>& files) {
  std::int64_t total = 0;
  for (const std::string& file : files) {
    std::error_code ec;
    // Standard input is read as its file comes to it.
    const auto size = file == "-" ? 0 : std::filesystem::file_size(file, ec);
    if (!ec) total += static_cast<std::int64_t>(size);
  }
  return total;
}

int Run(const CliOptions& options) {
  // Every output is named before the first is written.
  OutputPlan plan(options);
  Reporter::Begin(options, options.files.size(), InputBytes(options.files));
  const std::int64_t max_megapixels =
      options.max_megapixels.value_or(MaxMegapixelsFromEnvironment());
  PixelBudget::Begin(options.memory_budget_megapixels.value_or(max_megapixels) * 1000000);
  const int cores = PassThreadsFromEnvironment();
  const int jobs = static_cast<int>(
      std::min<std::size_t>(options.jobs > 0 ? options.jobs : cores, options.files.size()));
  if (options.verbose) {
    const std::int64_t budget = options.memory_budget_megapixels.value_or(max_megapixels);
    const std::size_t files = options.files.size();
    Reporter::Error(
        "zentrik-cli: " + std::to_string(files) + (files == 1 ? " file, " : " files, ") +
        std::to_string(std::max(jobs, 1)) + (jobs > 1 ? " jobs" : " job") + " of " +
        std::to_string(jobs > 1 ? std::max(1, cores / jobs) : cores) + " pass threads (" +
        std::to_string(cores) + " cores usable), pixel budget " + std::to_string(budget) +
        " megapixels" + (options.dry_run ? ", dry run: nothing is written" : ""));
  }
  std::atomic<std::size_t> next{0};
  std::atomic<int> status{0};
  if (jobs <= 1) {
    WorkOnFiles(options, plan, next, status);
  } else {
    // The threads of the passes are shared out so that the run uses about the
    // machine's cores; the output does not depend on how many a pass has.
    const int pass_threads = std::max(1, cores / jobs);
    std::vector<std::thread> threads;
    for (int t = 0; t < jobs; ++t) {
      threads.emplace_back([&] {
        WorkerPool pool(pass_threads);
        const PassPoolScope scope(pool);
        WorkOnFiles(options, plan, next, status);
      });
    }
    for (std::thread& thread : threads) thread.join();
  }
  Reporter::End();
  return Reporter::Failed() ? 1 : status.load();
}

// Refuses a terminal for the picture on standard input or output. A usage
// error, or empty.
std::string PrepareStandardStreams(const CliOptions& options) {
  if (options.output == "-" && ::isatty(1) == 1)
    return "-o - would write binary JPEG data to a terminal; redirect standard output";
  if (std::find(options.files.begin(), options.files.end(), "-") != options.files.end()) {
    if (::isatty(0) == 1) return "- reads the picture from standard input, which is a terminal";
  }
  return {};
}

// A standard stream the caller closed is held open on /dev/null, so that no file
// the run opens takes its number (a report would go into an output). Reading a
// closed standard input and writing a closed standard output still fail: each
// is opened the other way.
void HoldClosedStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int null = ::open("/dev/null", fd == 1 ? O_RDONLY : O_WRONLY);
    if (null >= 0 && null != fd) {
      ::dup2(null, fd);
      ::close(null);
    }
  }
}

}  // namespace
}  // namespace zentrik::cli

int main(int argc, char** argv) {
  using namespace zentrik::cli;
  HoldClosedStandardStreams();
  zentrik::ReturnLargeBuffersToTheSystem();
  ParseResult parsed = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  if (parsed.help) return PrintAndCloseStandardOutput(UsageText(), "the usage") ? 0 : 1;
  if (parsed.version)
    return PrintAndCloseStandardOutput("zentrik-cli " ZENTRIK_VERSION "\n", "the version") ? 0 : 1;
  Refusal refusal{parsed.error};
  if (refusal.empty()) refusal = ReadEnvironment(parsed.options);
  if (refusal.empty()) refusal = ExpandInputs(parsed.options);
  if (refusal.empty()) refusal.message = PrepareStandardStreams(parsed.options);
  if (!refusal.empty()) {
    std::fprintf(stderr, "zentrik-cli: %s\n%s", refusal.message.c_str(),
                 refusal.show_usage ? "Try 'zentrik-cli --help' for more information.\n" : "");
    return 2;
  }
  zentrik::RemoveSaveTempFileOnSignals();
  const int status = Run(parsed.options);
  return CloseStandardOutput("the report") ? status : 1;
}
