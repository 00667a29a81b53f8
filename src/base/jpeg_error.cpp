#include "base/jpeg_error.h"

#include <csetjmp>
#include <cstring>

#include "engine/picture_state.h"
#include "base/reader_messages.h"
#include "import/report_error.h"

namespace zentrik {
namespace {

JpegErrorManager& ManagerOf(j_common_ptr cinfo) {
  return *reinterpret_cast<JpegErrorManager*>(cinfo->err);
}

[[noreturn]] void JumpOut(JpegErrorManager& manager) {
  manager.failed = true;
  std::longjmp(*static_cast<std::jmp_buf*>(manager.active_jump), 1);
}

void OutputMessage(j_common_ptr cinfo) noexcept {
  JpegErrorManager& manager = ManagerOf(cinfo);
  (*cinfo->err->format_message)(cinfo, manager.message);
  if (manager.state) ReportError(*manager.state, manager.message);
  // A warning shown during an import ends the import, like an error.
  if (manager.state && manager.state->ImportInProgress && manager.active_jump) JumpOut(manager);
}

void ErrorExit(j_common_ptr cinfo) noexcept {
  JpegErrorManager& manager = ManagerOf(cinfo);
  (*cinfo->err->output_message)(cinfo);
  if (manager.active_jump) JumpOut(manager);
  // No guarded frame: the library's contract leaves only ending the process.
  jpeg_destroy(cinfo);
  std::exit(1);
}

}  // namespace

jpeg_error_mgr* InitJpegErrorManager(JpegErrorManager& manager, PictureState& state) {
  jpeg_std_error(&manager.pub);
  manager.pub.output_message = OutputMessage;
  manager.pub.error_exit = ErrorExit;
  manager.pub.addon_message_table = kReaderMessages;
  manager.pub.first_addon_message = kReaderMessageFirst;
  manager.pub.last_addon_message = kReaderMessageLast;
  manager.state = &state;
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
    return false;
  }
  body(context);
  manager.active_jump = outer;
  return true;
}

void ThrowJpegFailure(JpegErrorManager& manager) {
  const std::string message = manager.message;
  if (manager.state && manager.state->ImportInProgress) throw ImportAbort(message);
  throw FatalLibraryError(message);
}

}  // namespace zentrik
