// The engine's libjpeg objects report to the picture's views: their error manager
// shows a warning that does not end the operation through the views' sink, and
// raises a failure as FatalLibraryError with the fatal caption, which the front
// end shows. Their
// stream managers are bound to the state's named streams as they are at the time
// of binding (a missing stream reads as empty and refuses writes).
#pragma once

#include "base/jpeg_error.h"
#include "import/jpeg_stream.h"

namespace zentrik {

struct PictureState;

JpegReporting EngineJpegReporting(const PictureState& state);

jpeg_error_mgr* InitJpegErrorManager(JpegErrorManager& manager, PictureState& state);

enum class SourceBinding { Input, Master };
enum class DestinationBinding { Work, Save, Master };

void AttachStreamSource(j_decompress_ptr cinfo, PictureState& state, SourceBinding binding);
void AttachStreamDestination(j_compress_ptr cinfo, PictureState& state, DestinationBinding binding);

}  // namespace zentrik
