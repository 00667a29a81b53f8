// The bridge between libjpeg's error handling and C++.
//
// libjpeg requires that error_exit never returns. We leave the library with
// longjmp, and only here: CallGuarded runs a body of libjpeg calls and returns
// false when the library failed; RunGuarded then throws from an ordinary C++ frame.
// Rule for guarded bodies: neither the body nor any frame between it and the
// library holds an object with a non-trivial destructor (keep owners, buffers and
// strings in a context struct of the caller).
//
// The message output routine sees every message the library decides to show (an
// error, or the first warning of an object). What it does with one follows the
// manager's plain values: during an import a shown warning ends the import just
// like an error, and a message that ends the operation is left to whoever catches
// the failure; any other message, and every message of a manager that shows its
// own failures, goes to the manager's sink under its caption.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <type_traits>

#include <jpeglib.h>

#include "base/errors.h"

namespace zentrik {

class MessageSink;

// Where a manager's messages go and what a failure means.
struct JpegReporting {
  // Not owned; null shows nothing.
  MessageSink* sink = nullptr;
  // The caption of the message boxes and of the failures raised.
  std::string caption = kFatalErrorCaption;
  // During an import a shown warning ends the operation, and failures are ImportAbort
  // (else FatalLibraryError).
  bool import = false;
  // Whether a message that ends the operation is shown here as well, before the
  // failure is raised; an import shows its failure once, where it ends.
  bool shows_failures = false;
};

struct JpegErrorManager {
  jpeg_error_mgr pub;  // first member: libjpeg sees only this
  JpegReporting reporting;
  void* active_jump = nullptr;  // the innermost CallGuarded frame
  bool exiting = false;         // inside error_exit: the message ends the operation
  bool failed = false;
  char message[JMSG_LENGTH_MAX] = {};
};

// Sets up the standard error manager with our message output and error exit, and
// attaches the readers' add-on message table. Returns &manager.pub.
jpeg_error_mgr* InitJpegErrorManager(JpegErrorManager& manager, JpegReporting reporting);

// The text of the last message the manager reported.
std::string LastJpegMessage(const JpegErrorManager& manager);

// Runs body(context) under the error bridge; false when libjpeg failed inside.
bool CallGuardedRaw(JpegErrorManager& manager, void (*body)(void*), void* context) noexcept;

template <typename Body>
bool CallGuarded(JpegErrorManager& manager, Body&& body) noexcept {
  using Fn = std::remove_reference_t<Body>;
  return CallGuardedRaw(
      manager, [](void* p) { (*static_cast<Fn*>(p))(); }, const_cast<void*>(static_cast<const void*>(&body)));
}

// CallGuarded, then on failure throws ImportAbort (during an import) or
// FatalLibraryError with the manager's caption and the library's message.
template <typename Body>
void RunGuarded(JpegErrorManager& manager, Body&& body);

[[noreturn]] void ThrowJpegFailure(JpegErrorManager& manager);

template <typename Body>
void RunGuarded(JpegErrorManager& manager, Body&& body) {
  if (!CallGuarded(manager, body)) ThrowJpegFailure(manager);
}

}  // namespace zentrik
