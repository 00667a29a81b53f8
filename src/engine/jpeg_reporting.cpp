/*
 * Takes the error settings and the stream for a libjpeg object from the picture state and passes
 * them to the overloads of the same names that know nothing of that state. Streams are handed over
 * as bare pointers, so the state still owns them and they must outlive their use by the library.
 */
#include "engine/jpeg_reporting.h"

#include "engine/picture_state.h"

namespace zentrik {

JpegReporting EngineJpegReporting(const PictureState& state) {
  JpegReporting reporting;
  reporting.sink = state.views;
  reporting.caption = kFatalErrorCaption;
  reporting.import = false;
  // A failure goes to the caller as FatalLibraryError, and the front end shows it.
  reporting.shows_failures = false;
  return reporting;
}

jpeg_error_mgr* InitJpegErrorManager(JpegErrorManager& manager, PictureState& state) {
  return InitJpegErrorManager(manager, EngineJpegReporting(state));
}

void AttachStreamSource(j_decompress_ptr cinfo, PictureState& state, SourceBinding binding) {
  AttachStreamSource(cinfo, binding == SourceBinding::Input ? state.InputStream.get()
                                                            : state.Master.MasterStream.get());
}

void AttachStreamDestination(j_compress_ptr cinfo, PictureState& state,
                             DestinationBinding binding) {
  // Stays null for a value outside the enumeration or a stream the state does not hold.
  MemoryStream* stream = nullptr;
  switch (binding) {
    case DestinationBinding::Work:
      stream = state.WorkStream.get();
      break;
    case DestinationBinding::Save:
      stream = state.SaveStream.get();
      break;
    case DestinationBinding::Master:
      stream = state.Master.MasterStream.get();
      break;
  }
  AttachStreamDestination(cinfo, stream);
}

}  // namespace zentrik
