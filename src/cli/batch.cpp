/*
 * Static calls from the worker threads reach one shared reporter and one shared pixel budget, each
 * guarded by its own mutex. Each printing call erases the bar, writes its line and redraws the
 * bar, so the bar stays the last thing on the terminal. The budget is a counted pool: a Hold
 * blocks on a condition variable until its pixels fit, and wakes the other waiters when it shrinks
 * or ends. Both Begin calls come before the work they cover, and standard output is closed last,
 * since buffered data can still fail to be written then.
 */
#include "cli/batch.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace zentrik::cli {
namespace {

// Built on the first call; the language makes that first call exclusive even when several threads
// arrive together.
Reporter& TheReporter() {
  static Reporter reporter;
  return reporter;
}

PixelBudget& TheBudget() {
  static PixelBudget budget;
  return budget;
}

std::string Megabytes(std::int64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
  return text;
}

constexpr int kBarWidth = 30;

// The terminal's width in columns: standard error's window size, else COLUMNS,
// else 80.
int TerminalColumns() {
  winsize size{};
  if (::ioctl(2, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  if (const char* columns = std::getenv("COLUMNS")) {
    const int n = std::atoi(columns);
    if (n > 0) return n;
  }
  return 80;
}

// Rounds to the nearest second before splitting, so 59.6 becomes 60 and prints as "1:00", never as
// "0:60".
std::string Duration(double seconds) {
  const long s = static_cast<long>(seconds + 0.5);
  char text[32];
  std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
  return text;
}

// "zentrik-cli: cannot write the report to standard output: No space left on device".
void SayUnwritable(const char* what, std::FILE* stream, int error) {
  std::fprintf(stderr, "zentrik-cli: cannot write %s to %s: %s\n", what,
               stream == stdout ? "standard output" : "standard error",
               error != 0 ? std::strerror(error) : "write error");
  std::fflush(stderr);
}

}  // namespace

void Reporter::Begin(const CliOptions& options, std::size_t files, std::int64_t input_bytes) {
  Reporter& r = TheReporter();
  std::lock_guard<std::mutex> lock(r.mutex_);
  r.json_ = options.json;
  r.quiet_ = options.quiet;
  r.picture_on_stdout_ = options.output == "-";
  r.bar_ = !options.quiet && !options.json && ::isatty(2) == 1;
  r.files_ = files;
  r.input_bytes_ = input_bytes;
  r.start_ = std::chrono::steady_clock::now();
  if (r.bar_) r.DrawLocked();
}

void Reporter::Report(const std::string& line) {
  Reporter& r = TheReporter();
  std::lock_guard<std::mutex> lock(r.mutex_);
  if ((r.quiet_ && !r.json_) || r.failed_) return;
  r.ClearLocked();
  std::FILE* out = r.picture_on_stdout_ ? stderr : stdout;
  // Cleared first so that a failure that sets no errno is reported as "write error" and not with a
  // stale reason. The flush makes a full disk show up at this line instead of at a later one.
  errno = 0;
  if (std::fprintf(out, "%s\n", line.c_str()) < 0 || std::fflush(out) != 0) {
    const int error = errno;
    r.failed_ = true;
    SayUnwritable("the report", out, error);
  }
  if (r.bar_) r.DrawLocked();
}

void Reporter::Error(const std::string& line) {
  Reporter& r = TheReporter();
  std::lock_guard<std::mutex> lock(r.mutex_);
  r.ClearLocked();
  std::fprintf(stderr, "%s\n", line.c_str());
  if (r.bar_) r.DrawLocked();
}

void Reporter::Done(std::int64_t input_bytes, std::int64_t saved_bytes) {
  Reporter& r = TheReporter();
  std::lock_guard<std::mutex> lock(r.mutex_);
  ++r.done_;
  r.done_bytes_ += input_bytes;
  r.saved_bytes_ += saved_bytes;
  if (r.bar_) r.DrawLocked();
}

void Reporter::End() {
  Reporter& r = TheReporter();
  std::lock_guard<std::mutex> lock(r.mutex_);
  r.ClearLocked();
  // A file that grew has negative savings, so the output exceeds the input and the percentage gets
  // a plus sign. With no input bytes the saving stays "-", which avoids dividing by zero.
  if (r.bar_) {
    // "3 files, 12.4 MB in, 2.1 MB out, -83.1 %, 0:04" where the bar was.
    const std::int64_t out_bytes = r.done_bytes_ - r.saved_bytes_;
    char saving[32] = "-";
    if (r.done_bytes_ > 0) {
      std::snprintf(saving, sizeof saving, "%+.1f %%",
                    -100.0 * double(r.saved_bytes_) / double(r.done_bytes_));
    }
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - r.start_).count();
    std::fprintf(stderr, "%zu %s, %s in, %s out, %s, %s\n", r.done_,
                 r.done_ == 1 ? "file" : "files", Megabytes(r.done_bytes_).c_str(),
                 Megabytes(out_bytes).c_str(), saving, Duration(elapsed).c_str());
    std::fflush(stderr);
  }
  r.bar_ = false;
}

// Read without the mutex, which is why failed_ is atomic.
bool Reporter::Failed() { return TheReporter().failed_; }

bool CloseStandardOutput(const char* what) {
  // Asked before fclose, because the stream may not be touched afterwards. A close can succeed
  // although an earlier write was lost.
  const bool failed_before = std::ferror(stdout) != 0;
  errno = 0;
  const bool closed = std::fclose(stdout) == 0;
  const int error = errno;
  if (closed && !failed_before) return true;
  // A failed report has been said already.
  if (!Reporter::Failed()) SayUnwritable(what, stdout, error);
  return false;
}

bool PrintAndCloseStandardOutput(const std::string& text, const char* what) {
  errno = 0;
  if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
    SayUnwritable(what, stdout, errno);
    // Closed directly, not through CloseStandardOutput, which would report the same failure a
    // second time.
    std::fclose(stdout);
    return false;
  }
  return CloseStandardOutput(what);
}

void Reporter::ClearLocked() {
  if (!bar_shown_) return;
  std::fputs("\r\033[K", stderr);
  bar_shown_ = false;
}

// "[#########           ] 45/200 files, 12.3 MB saved, 0:31 left": the time
// left from the input bytes done so far. The line fits the terminal: the bar
// shrinks (and goes, below 5 columns), then the text is cut.
void Reporter::DrawLocked() {
  // Progress goes by bytes, or by file count when the input has no bytes; with no files either it
  // counts as complete.
  const double part = input_bytes_ > 0 ? std::min(1.0, double(done_bytes_) / double(input_bytes_))
                                       : (files_ > 0 ? double(done_) / double(files_) : 1.0);
  std::string text = std::to_string(done_) + "/" + std::to_string(files_) + " files, " +
                     Megabytes(saved_bytes_) + " saved";
  if (part > 0 && done_ < files_) {
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    // Assumes a steady rate: a quarter done after 10 seconds gives 10 * 0.75 / 0.25, so "0:30
    // left".
    text += ", " + Duration(elapsed * (1 - part) / part) + " left";
  }
  // The last column is left free: a line that fills it wraps on some terminals.
  const int room = TerminalColumns() - 1;
  // The 3 covers the two brackets and the space. With 38 characters of text, 60 columns leave 59 -
  // 38 - 3 = 18 for the bar; 45 columns leave 3, so the bar is dropped.
  const int bar_width = std::min(kBarWidth, room - static_cast<int>(text.size()) - 3);
  std::string line;
  if (bar_width >= 5) {
    const int filled = static_cast<int>(part * bar_width);
    line = "[" + std::string(filled, '#') + std::string(bar_width - filled, ' ') + "] ";
  }
  line += text;
  if (static_cast<int>(line.size()) > room)
    line.resize(static_cast<std::size_t>(std::max(room, 0)));
  std::fputs(("\r" + line + "\033[K").c_str(), stderr);
  std::fflush(stderr);
  bar_shown_ = true;
}

// No Hold may be alive here: held_ restarts at zero, and an older Hold would later subtract pixels
// that are no longer counted.
void PixelBudget::Begin(std::int64_t pixels) {
  PixelBudget& b = TheBudget();
  std::lock_guard<std::mutex> lock(b.mutex_);
  b.budget_ = pixels;
  b.held_ = 0;
}

PixelBudget::Hold::Hold(std::int64_t pixels) : pixels_(pixels) {
  PixelBudget& b = TheBudget();
  std::unique_lock<std::mutex> lock(b.mutex_);
  if (b.budget_ <= 0) return;
  // A picture over the whole budget waits until it is alone.
  pixels_ = std::min(pixels, b.budget_);
  b.freed_.wait(lock, [&] { return b.held_ == 0 || b.held_ + pixels_ <= b.budget_; });
  b.held_ += pixels_;
}

void PixelBudget::Hold::Resize(std::int64_t pixels) {
  PixelBudget& b = TheBudget();
  {
    std::unique_lock<std::mutex> lock(b.mutex_);
    if (b.budget_ <= 0) return;
    pixels = std::min(pixels, b.budget_);
    if (pixels > pixels_) {
      // Its own share is given back before waiting. Otherwise a lone Hold growing from 40 to 90 in
      // a budget of 100 would see 40 + 90 and wait for itself forever.
      b.held_ -= pixels_;
      b.freed_.wait(lock, [&] { return b.held_ == 0 || b.held_ + pixels <= b.budget_; });
      b.held_ += pixels;
      pixels_ = pixels;
      return;
    }
    b.held_ -= pixels_ - pixels;
    pixels_ = pixels;
  }
  b.freed_.notify_all();
}

PixelBudget::Hold::~Hold() {
  PixelBudget& b = TheBudget();
  {
    std::lock_guard<std::mutex> lock(b.mutex_);
    if (b.budget_ <= 0) return;
    b.held_ -= pixels_;
  }
  // Wakes all waiters because they need different amounts; a single wake could go to one that
  // still does not fit while another would.
  b.freed_.notify_all();
}

}  // namespace zentrik::cli
