// What a run over many files shares between the threads that work on them: the
// reports and the progress bar on the terminal, and the pixel budget that bounds
// how many pictures are compressed at once.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

#include "cli/cli_options.h"

namespace zentrik::cli {

// Prints the per-file reports, whole lines at a time from any thread, and keeps
// the progress bar (on standard error, only when it is a terminal) below them.
// A report that cannot be written (a full disk, a closed stream, a reader that
// has gone) ends the run: it is said once on standard error, no further report
// is written and no further file is started.
class Reporter {
 public:
  // Sets up the run's reporter for files of input_bytes in all.
  static void Begin(const CliOptions& options, std::size_t files, std::int64_t input_bytes);
  // A file's report line (no newline) for standard output; with -o - (the picture
  // on standard output) it goes to standard error. Nothing with --quiet, except
  // the JSON lines asked for with --json.
  static void Report(const std::string& line);
  // A failure's line for standard error.
  static void Error(const std::string& line);
  // A file has ended: its input bytes and what it saved.
  static void Done(std::int64_t input_bytes, std::int64_t saved_bytes);
  // Takes the bar off the terminal.
  static void End();
  // A report could not be written: the run starts no further file and fails.
  static bool Failed();

 private:
  void DrawLocked();
  void ClearLocked();

  std::mutex mutex_;
  std::atomic<bool> failed_{false};
  bool json_ = false;
  bool quiet_ = false;
  bool picture_on_stdout_ = false;
  bool bar_ = false;
  bool bar_shown_ = false;
  std::size_t files_ = 0;
  std::size_t done_ = 0;
  std::int64_t input_bytes_ = 0;
  std::int64_t done_bytes_ = 0;
  std::int64_t saved_bytes_ = 0;
  std::chrono::steady_clock::time_point start_;
};

// Writes what is left in standard output's buffer and closes it; false, said on
// standard error as "cannot write <what> to standard output: <reason>", when
// that or an earlier write to it failed.
bool CloseStandardOutput(const char* what);
// Prints text on standard output and closes it, as CloseStandardOutput.
bool PrintAndCloseStandardOutput(const std::string& text, const char* what);

// The pixels worked on at once: a picture holds its pixels from before its
// decoding (the size its header declares) until its file is done, and waits while
// others hold the rest. A picture larger than the whole budget, or one whose
// header does not tell its size, runs alone until its size is known.
class PixelBudget {
 public:
  // The run's budget in pixels: ZENTRIK_MEMORY_BUDGET megapixels, else the
  // pixel limit of one picture.
  static void Begin(std::int64_t pixels);

  class Hold {
   public:
    explicit Hold(std::int64_t pixels);
    ~Hold();
    // Holds pixels from now on: gives back what is no longer needed, or waits
    // for more.
    void Resize(std::int64_t pixels);
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

   private:
    std::int64_t pixels_;
  };

 private:
  std::mutex mutex_;
  std::condition_variable freed_;
  std::int64_t budget_ = 0;  // 0: no limit
  std::int64_t held_ = 0;
};

}  // namespace zentrik::cli
