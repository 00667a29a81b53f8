// Byte access to a stream at its position, for the readers and the JPEG stream
// managers. The two functions on a stream pointer serve managers bound to a stream
// that may be missing: a missing stream reads as empty, and writing to it throws
// StreamError.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/memory_stream.h"

namespace zentrik {

// Next byte as 0..255, or -1 at the end.
int ReadStreamByte(MemoryStream& stream);
// -1 when already at position 0; otherwise steps back one byte and returns the new position.
std::int64_t UnreadStreamByte(MemoryStream& stream);
// True only when all n bytes were read.
bool ReadStreamExact(MemoryStream& stream, void* buffer, std::size_t n);
// Bytes not yet read.
std::int64_t StreamBytesLeft(const MemoryStream& stream);

// Number of bytes read, 0 at the end or without a stream.
std::size_t ReadBoundStream(MemoryStream* stream, void* buffer, std::size_t n);
void WriteBoundStream(MemoryStream* stream, const void* buffer, std::size_t n);

}  // namespace zentrik
