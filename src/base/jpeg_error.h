// The bridge between libjpeg's error handling and C++.
//
// libjpeg requires that error_exit never returns. We leave the library with
// longjmp, and only here: CallGuarded runs a body of libjpeg calls and returns
// false when the library failed; RunGuarded then throws from an ordinary C++ frame.
// Rule for guarded bodies: neither the body nor any frame between it and the
// library holds an object with a non-trivial destructor (keep owners, buffers and
// strings in a context struct of the caller).
//
// The message output routine hands every message the library decides to show (an
// error, or the first warning of an object) to ReportError. While an import runs,
// a shown warning ends the import just like an error.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <type_traits>

#include <jpeglib.h>

namespace zentrik {

struct PictureState;

struct JpegErrorManager {
  jpeg_error_mgr pub;  // first member: libjpeg sees only this
  PictureState* state = nullptr;
  void* active_jump = nullptr;  // the innermost CallGuarded frame
  bool failed = false;
  char message[JMSG_LENGTH_MAX] = {};
};

// Sets up the standard error manager with our message output and error exit, and
// attaches the readers' add-on message table. Returns &manager.pub.
jpeg_error_mgr* InitJpegErrorManager(JpegErrorManager& manager, PictureState& state);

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
// FatalLibraryError; the message has already been shown by then.
template <typename Body>
void RunGuarded(JpegErrorManager& manager, Body&& body);

[[noreturn]] void ThrowJpegFailure(JpegErrorManager& manager);

template <typename Body>
void RunGuarded(JpegErrorManager& manager, Body&& body) {
  if (!CallGuarded(manager, body)) ThrowJpegFailure(manager);
}

}  // namespace zentrik
