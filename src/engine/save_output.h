// SaveOutput: writes OutputJpeg (or its progressive form) to a file without ever
// losing data. The bytes go to a temporary file in the target's folder, which is
// flushed to disk and then renamed over the target: a failed or interrupted save
// leaves an existing file as it was and no partial file behind.
//
// Saves the output of the last pass that succeeded (WorkStream holds OutputJpeg);
// without one it refuses with StreamError "No compressed picture to save". Failures
// to create or write the file throw StreamError; library failures FatalLibraryError.
#pragma once

#include <string>

#include "import/memory_stream.h"

namespace zentrik {

struct PictureState;

void SaveOutput(PictureState& state, const std::string& file_name, bool progressive);

// The atomic file write SaveOutput uses, for other whole-file outputs.
void WriteFileAtomically(const std::string& file_name, const MemoryStream& stream);

}  // namespace zentrik
