// The engine's libjpeg objects report to the picture's window: their error manager
// takes the shell, the caption and the import flag of the picture state when it is
// set up, and shows every message it outputs (failures included) itself. Their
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
