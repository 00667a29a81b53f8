// MemoryStream: a growable byte buffer with a read/write position, the carrier of
// every picture stage (file bytes, working bitmap, master, output). Positions and
// sizes are 64-bit; a write past the end grows the stream and zero-fills any gap.
// A failed allocation throws StreamError, which callers treat like any other
// stream failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace zentrik {

class StreamError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class MemoryStream {
 public:
  MemoryStream() = default;
  explicit MemoryStream(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

  // Reads up to n bytes from the position; returns the number read (0 at the end).
  std::size_t Read(void* buffer, std::size_t n);
  // Writes n bytes at the position, growing the stream as needed.
  void Write(const void* buffer, std::size_t n);
  // Moves the position; positions beyond the end are allowed (a later write fills the gap).
  void Seek(std::int64_t position);
  std::int64_t Position() const { return position_; }
  std::int64_t Size() const { return static_cast<std::int64_t>(bytes_.size()); }
  // Grows or shrinks the stream; reserves the final size once for writers that know it.
  void SetSize(std::int64_t size);
  void Reserve(std::int64_t size);
  void Clear();

  const std::uint8_t* Data() const { return bytes_.data(); }
  std::uint8_t* Data() { return bytes_.data(); }
  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

  // Reads a whole file (writing one is WriteFileAtomically's, base/safe_file.h).
  static std::unique_ptr<MemoryStream> LoadFromFile(const std::string& path);

 private:
  std::vector<std::uint8_t> bytes_;
  std::int64_t position_ = 0;
};

using StreamPtr = std::unique_ptr<MemoryStream>;

// Releases the stream (if any) and puts a new empty one in its place.
inline MemoryStream& ReplaceStream(StreamPtr& stream) {
  stream = std::make_unique<MemoryStream>();
  return *stream;
}

}  // namespace zentrik
