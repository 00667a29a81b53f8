// SaveOutput: writes OutputJpeg (or its progressive form) to a file without ever
// losing data. The bytes go to a temporary file in the target's folder, which is
// flushed to disk and then renamed over the target: a failed or interrupted save
// leaves an existing file as it was and no partial file behind. Only a regular
// file is ever replaced (or written through a link to one); a device, pipe,
// socket or folder of that name is refused and left alone.
//
// Saves the output of the last pass that succeeded (WorkStream holds OutputJpeg);
// without one it refuses with StreamError "No compressed picture to save". Failures
// to create or write the file throw StreamError; library failures FatalLibraryError.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "base/memory_stream.h"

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

// The atomic file write SaveOutput uses, for other whole-file outputs.
void WriteFileAtomically(const std::string& file_name, const MemoryStream& stream);

// Makes SIGINT, SIGTERM and SIGHUP remove the temporary file of a save in flight
// before they end the program as they would have; a signal that is ignored or
// already handled is left as it is. Saves running at once on several threads are
// all covered.
void RemoveSaveTempFileOnSignals();

// Which file a name stands for, so that two spellings of one file (a link, "./",
// a relative name) compare equal: the device and inode of the file a save would
// write where it exists, else the normalised absolute path with links resolved.
struct FileIdentity {
  bool exists = false;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::string path;
  bool operator==(const FileIdentity& other) const;
};
FileIdentity IdentityOf(const std::string& file_name);

}  // namespace zentrik
