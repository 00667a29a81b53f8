// The two decoders behind the BMP and Targa reader (MakeBmpTargaReader in
// picture_reader.h), which picks one by the first byte of InputStream.
//
// A decoder reads InputStream through the stream access functions and raises
// every error through its ReaderHost. Its buffers come from the host's image pool
// and live exactly as long as the host.
#pragma once

#include <cstdint>
#include <memory>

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

std::unique_ptr<PixelDecoder> MakeBmpDecoder();
std::unique_ptr<PixelDecoder> MakeTargaDecoder();

// Messages for files the formats' own checks let through but that cannot be
// read safely.
inline constexpr const char* kBmpNegativeSizeMessage =
    "Unsupported BMP file: negative width or height";
inline constexpr const char* kBmpIndexMessage = "Invalid BMP file: colormap index out of range";
inline constexpr const char* kTargaIndexMessage = "Invalid Targa file: colormap index out of range";

}  // namespace zentrik
