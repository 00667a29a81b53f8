// SaveOutput: writes OutputJpeg (or its progressive form) to a file without ever
// losing data, through the program's one writer (base/safe_file.h, which this
// header brings along for the front ends): a failed or interrupted save leaves an
// existing file as it was and no partial file behind, and only a regular file is
// ever replaced.
//
// Saves the output of the last pass that succeeded (WorkStream holds OutputJpeg);
// without one it refuses with StreamError "No compressed picture to save". Failures
// to create or write the file throw StreamError; library failures FatalLibraryError.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "base/memory_stream.h"
#include "base/safe_file.h"

namespace zentrik {

struct PictureState;

void SaveOutput(PictureState& state, const std::string& file_name, bool progressive);

// The size SaveOutput would write with progressive on: the transcode is made and
// measured, nothing is written.
std::int64_t ProgressiveOutputSize(PictureState& state);

// Writes a lossless copy of a JPEG file's coefficients (EncodeLosslessCopy) to the
// file, as SaveOutput writes. A source the library cannot read throws
// FatalLibraryError.
void SaveLosslessCopy(PictureState& state, const MemoryStream& source, const std::string& file_name,
                      bool progressive);

// The bytes SaveOutput would write, handed to write instead (standard output, say).
void EmitOutput(PictureState& state, bool progressive,
                const std::function<void(const MemoryStream&)>& write);

}  // namespace zentrik
