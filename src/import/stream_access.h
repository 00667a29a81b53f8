// Byte access to the picture state's streams for the readers, the JPEG stream
// managers and the BMP writer. Each works on the named stream at its position. A
// missing stream reads as empty; writing to a missing stream throws StreamError.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zentrik {

struct PictureState;

// Next byte of InputStream as 0..255, or -1 at the end.
int ReadInputByte(PictureState& state);
// -1 when already at position 0; otherwise steps back one byte and returns the new position.
std::int64_t UnreadInputByte(PictureState& state);
// True only when all n bytes were read.
bool ReadInputExact(PictureState& state, void* buffer, std::size_t n);
// Number of bytes read, 0 at the end.
std::size_t ReadInput(PictureState& state, void* buffer, std::size_t n);
std::size_t ReadMaster(PictureState& state, void* buffer, std::size_t n);

void WriteWork(PictureState& state, const void* buffer, std::size_t n);
void WriteSave(PictureState& state, const void* buffer, std::size_t n);
void WriteMaster(PictureState& state, const void* buffer, std::size_t n);

// Bytes of InputStream not yet read (0 without a stream).
std::int64_t InputRemaining(const PictureState& state);

}  // namespace zentrik
