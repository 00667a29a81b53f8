/*
 * Turns a libjpeg error into a C++ exception without letting one cross the library's frames. The
 * library calls ErrorExit, which has OutputMessage format and perhaps show the text, then jumps to
 * the innermost CallGuardedRaw; that returns false, and ThrowJpegFailure builds the exception from
 * the stored message. The manager carries the state between these steps, so InitJpegErrorManager
 * has to run before the first guarded call.
 */
#include "base/jpeg_error.h"

#include <csetjmp>
#include <cstring>
#include <utility>

#include "base/ports.h"
#include "base/reader_messages.h"

namespace zentrik {
namespace {

// Valid while pub stays the first member: the address libjpeg keeps in cinfo->err is then also the
// address of the manager.
JpegErrorManager& ManagerOf(j_common_ptr cinfo) {
  return *reinterpret_cast<JpegErrorManager*>(cinfo->err);
}

[[noreturn]] void JumpOut(JpegErrorManager& manager) {
  manager.failed = true;
  std::longjmp(*static_cast<std::jmp_buf*>(manager.active_jump), 1);
}

void Show(const JpegErrorManager& manager) noexcept {
  if (!manager.reporting.sink) return;
  try {
    manager.reporting.sink->ShowMessage(manager.reporting.caption, manager.message,
                                        MessageIcon::Exclamation);
  } catch (...) {
    // A message that cannot be shown must not take the library down with it.
  }
}

void OutputMessage(j_common_ptr cinfo) noexcept {
  JpegErrorManager& manager = ManagerOf(cinfo);
  (*cinfo->err->format_message)(cinfo, manager.message);
  // A warning shown during an import ends the import, like an error.
  const bool warning_ends = manager.reporting.import && manager.active_jump;
  // exiting tells an error from a warning here, since both arrive through the same callback.
  const bool ends = warning_ends || (manager.exiting && manager.active_jump);
  if (!ends || manager.reporting.shows_failures) Show(manager);
  if (warning_ends) JumpOut(manager);
}

void ErrorExit(j_common_ptr cinfo) noexcept {
  JpegErrorManager& manager = ManagerOf(cinfo);
  // Set before the message goes out, so that OutputMessage knows this one ends the operation.
  manager.exiting = true;
  (*cinfo->err->output_message)(cinfo);
  manager.exiting = false;
  if (manager.active_jump) JumpOut(manager);
  // No guarded frame: the library's contract leaves only ending the process.
  jpeg_destroy(cinfo);
  std::exit(1);
}

}  // namespace

jpeg_error_mgr* InitJpegErrorManager(JpegErrorManager& manager, JpegReporting reporting) {
  // Fills in the whole of pub, so our own callbacks and table must be set after it.
  jpeg_std_error(&manager.pub);
  manager.pub.output_message = OutputMessage;
  manager.pub.error_exit = ErrorExit;
  manager.pub.addon_message_table = kReaderMessages;
  manager.pub.first_addon_message = kReaderMessageFirst;
  manager.pub.last_addon_message = kReaderMessageLast;
  manager.reporting = std::move(reporting);
  manager.exiting = false;
  manager.failed = false;
  manager.message[0] = '\0';
  return &manager.pub;
}

std::string LastJpegMessage(const JpegErrorManager& manager) { return manager.message; }

bool CallGuardedRaw(JpegErrorManager& manager, void (*body)(void*), void* context) noexcept {
  std::jmp_buf jump;
  void* outer = manager.active_jump;
  manager.active_jump = &jump;
  if (setjmp(jump) != 0) {
    manager.active_jump = outer;
    // An import jumps straight out of OutputMessage, past the line in ErrorExit that clears this
    // flag.
    manager.exiting = false;
    return false;
  }
  body(context);
  manager.active_jump = outer;
  return true;
}

void ThrowJpegFailure(JpegErrorManager& manager) {
  const std::string message = manager.message;
  if (manager.reporting.import) throw ImportAbort(message, manager.reporting.caption);
  throw FatalLibraryError(message, manager.reporting.caption);
}

}  // namespace zentrik
