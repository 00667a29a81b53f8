/*
 * Keeps the bytes in one vector and the position apart from it, so the position may lie past the
 * end. Read clamps to what is left, while Write grows the vector through SetSize, whose resize
 * adds zero bytes and so fills a gap left by Seek.
 */
#include "base/memory_stream.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>

namespace zentrik {

std::size_t MemoryStream::Read(void* buffer, std::size_t n) {
  if (position_ >= Size() || n == 0) return 0;
  // The test above keeps this difference positive, so the cast to an unsigned type cannot wrap.
  const std::size_t available = static_cast<std::size_t>(Size() - position_);
  const std::size_t count = std::min(n, available);
  std::memcpy(buffer, bytes_.data() + position_, count);
  position_ += static_cast<std::int64_t>(count);
  return count;
}

void MemoryStream::Write(const void* buffer, std::size_t n) {
  if (n == 0) return;
  // With 4 bytes stored and the position at 10, writing 3 bytes gives end 13: bytes 4 to 9 become
  // zero and the data lands in 10 to 12.
  const std::int64_t end = position_ + static_cast<std::int64_t>(n);
  if (end > Size()) SetSize(end);
  std::memcpy(bytes_.data() + position_, buffer, n);
  position_ = end;
}

void MemoryStream::Seek(std::int64_t position) {
  if (position < 0) throw StreamError("Stream seek error");
  position_ = position;
}

// Leaves the position alone, so after shrinking it may lie past the end, where Read returns 0.
void MemoryStream::SetSize(std::int64_t size) {
  if (size < 0) throw StreamError("Stream size error");
  try {
    bytes_.resize(static_cast<std::size_t>(size));
  } catch (const std::bad_alloc&) {
    throw StreamError("Out of memory while expanding memory stream");
  } catch (const std::length_error&) {
    throw StreamError("Out of memory while expanding memory stream");
  }
}

void MemoryStream::Reserve(std::int64_t size) {
  if (size <= Size()) return;
  try {
    bytes_.reserve(static_cast<std::size_t>(size));
  } catch (const std::exception&) {
    throw StreamError("Out of memory while expanding memory stream");
  }
}

void MemoryStream::Clear() {
  bytes_.clear();
  // clear() alone keeps the capacity; this asks the vector to give the storage back.
  bytes_.shrink_to_fit();
  position_ = 0;
}

std::unique_ptr<MemoryStream> MemoryStream::LoadFromFile(const std::string& path) {
  // Only plain files: a folder has no bytes to give, and a pipe or device would
  // block or never end.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    throw StreamError("Cannot open file \"" + path + "\"");
  }
  std::ifstream file(path, std::ios::binary);
  if (!file) throw StreamError("Cannot open file \"" + path + "\"");
  file.seekg(0, std::ios::end);
  const std::streamoff size = file.tellg();
  if (size < 0) throw StreamError("Cannot read file \"" + path + "\"");
  file.seekg(0, std::ios::beg);
  auto stream = std::make_unique<MemoryStream>();
  stream->SetSize(size);
  // Fills the buffer directly instead of through Write, so the position stays 0 and the caller
  // reads from the first byte.
  if (size > 0 && !file.read(reinterpret_cast<char*>(stream->Data()), size)) {
    throw StreamError("Cannot read file \"" + path + "\"");
  }
  return stream;
}

}  // namespace zentrik
