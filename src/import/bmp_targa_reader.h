// The two decoders behind the BMP and Targa reader (MakeBmpTargaReader in
// picture_reader.h), which picks one by the first bytes of the input stream: "BM"
// is BMP, a plausible Targa header (or a first byte of 0) is Targa.
//
// A decoder reads the host's input stream through the stream access functions and raises
// every error through its ReaderHost. Its buffers come from the host's image pool
// and live exactly as long as the host.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

// JSAMPARRAY with what jpeglib.h needs declared first.
#include "base/jpeg_error.h"

namespace zentrik {

class ReaderHost;

class PixelDecoder {
 public:
  virtual ~PixelDecoder() = default;
  // Reads the header (and colour map) with the format's checks in their order and
  // tells the host the picture's size. Sizes nothing from the header.
  virtual void ReadHeader(ReaderHost& host) = 0;
  // Called once the host has accepted the dimensions and the picture is within the
  // pixel limit: refuses a file that plainly cannot hold its pixels, then takes
  // the decoder's buffers from the host.
  virtual void AllocateBuffers(ReaderHost& host) = 0;
  // The next picture row, top row first, as width triplets red, green, blue.
  virtual std::uint8_t* NextRow(ReaderHost& host) = 0;
};

// A colour map of up to 256 entries. Only the Size() entries from First() on are
// the file's; an index outside them has no colour.
class ColorMap {
 public:
  // Reads count entries of entry_size bytes each, from index first on: blue,
  // green, red, then any further bytes of the entry, which are dropped.
  // first + count is at most 256.
  void Read(ReaderHost& host, int count, int entry_size, int first = 0);
  // Declares entries first to first + count - 1 the file's, their colours set
  // one by one with Set.
  void SetRange(int first, int count);
  void Set(std::uint8_t index, const std::array<std::uint8_t, 3>& rgb) { rgb_[index] = rgb; }
  int Size() const { return size_; }
  bool Holds(std::uint8_t index) const { return index >= first_ && index < first_ + size_; }
  const std::array<std::uint8_t, 3>& operator[](std::uint8_t index) const { return rgb_[index]; }

 private:
  std::array<std::array<std::uint8_t, 3>, 256> rgb_{};  // red, green, blue
  int first_ = 0;
  int size_ = 0;
};

// The whole pixel area of a file stored bottom row first, kept in file order
// (row 0 is the bottom picture row) in the host's image pool and handed out top
// row first.
class BottomUpRows {
 public:
  void Allocate(ReaderHost& host, std::size_t row_bytes, std::uint32_t height);
  std::uint8_t* FileRow(std::uint32_t row) const { return rows_[row]; }
  std::uint32_t Height() const { return height_; }
  // Filled once by the decoder on the first NextRow.
  bool filled = false;
  // The next picture row from the top; null once every row has been handed out.
  std::uint8_t* TakeTopRow();

 private:
  JSAMPARRAY rows_ = nullptr;
  std::uint32_t height_ = 0;
  std::uint32_t delivered_ = 0;
};

std::unique_ptr<PixelDecoder> MakeBmpDecoder();
std::unique_ptr<PixelDecoder> MakeTargaDecoder();

// Messages for files the formats' own checks let through but that cannot be
// read safely.
inline constexpr const char* kBmpNegativeSizeMessage =
    "Unsupported BMP file: negative width or height";
inline constexpr const char* kBmpIndexMessage = "Invalid BMP file: colormap index out of range";
inline constexpr const char* kBmpDepthMessage =
    "Unsupported BMP file: only 1, 2, 4, 8, 16, 24 and 32 bits per pixel are read";
// The OS/2 1.x header has no 16 or 32-bit pixels.
inline constexpr const char* kBmpOs2DepthMessage =
    "Unsupported BMP file: with an OS/2 1.x header only 1, 2, 4, 8 and 24 bits per pixel are read";
inline constexpr const char* kBmpRleDepthMessage =
    "Invalid BMP file: run-length compression does not match the bits per pixel";
inline constexpr const char* kBmpRleTopDownMessage =
    "Invalid BMP file: run-length rows cannot be stored top row first";
inline constexpr const char* kBmpRleOverrunMessage =
    "Invalid BMP file: run-length data goes beyond the picture";
inline constexpr const char* kBmpBitFieldsDepthMessage =
    "Invalid BMP file: bit fields need 16 or 32 bits per pixel";
inline constexpr const char* kBmpBitFieldsMessage =
    "Invalid BMP file: bit fields that are empty, not contiguous, overlapping or too wide";
inline constexpr const char* kTargaIndexMessage = "Invalid Targa file: colormap index out of range";

}  // namespace zentrik
