/*
 * Thin helpers over MemoryStream that turn its byte counts into the results readers test for: a
 * byte or -1, success or failure, or a count.
 */
#include "import/stream_access.h"

namespace zentrik {

int ReadStreamByte(MemoryStream& stream) {
  std::uint8_t byte;
  // The byte is unset when nothing was read, so the count is tested first.
  if (stream.Read(&byte, 1) != 1) return -1;
  return byte;
}

std::int64_t UnreadStreamByte(MemoryStream& stream) {
  if (stream.Position() <= 0) return -1;
  stream.Seek(stream.Position() - 1);
  return stream.Position();
}

bool ReadStreamExact(MemoryStream& stream, void* buffer, std::size_t n) {
  return stream.Read(buffer, n) == n;
}

std::int64_t StreamBytesLeft(const MemoryStream& stream) {
  const std::int64_t left = stream.Size() - stream.Position();
  // A position past the end counts as nothing left: size 10 at position 12 gives 0, not -2.
  return left > 0 ? left : 0;
}

std::size_t ReadBoundStream(MemoryStream* stream, void* buffer, std::size_t n) {
  return stream ? stream->Read(buffer, n) : 0;
}

void WriteBoundStream(MemoryStream* stream, const void* buffer, std::size_t n) {
  if (!stream) throw StreamError("Stream write error");
  stream->Write(buffer, n);
}

}  // namespace zentrik
