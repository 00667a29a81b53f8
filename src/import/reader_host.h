// ReaderHost: the libjpeg compression object that hosts the BMP and Targa
// decoders for one import. It never compresses anything. It lends the decoders
// its error manager (with the readers' message table, so their errors reach
// ReportError like the library's own), its image pool (every decoder buffer lives
// there and goes when the host is destroyed) and the dimension checks of
// jpeg_start_compress. Its destination only discards the few marker bytes that
// starting the compressor writes; no scanline is ever passed to it.
//
// Every libjpeg call runs under the error bridge; a failure has been shown
// through ReportError when the member returns by throwing ImportAbort (during an
// import) or FatalLibraryError.
#pragma once

#include <cstddef>
#include <cstdint>

// Brings in jpeglib.h with what it needs declared first.
#include "engine/jpeg_error.h"

namespace zentrik {

struct PictureState;

class ReaderHost {
 public:
  // Creates the compression object (input colour space RGB, library defaults).
  explicit ReaderHost(PictureState& state);
  ~ReaderHost();
  ReaderHost(const ReaderHost&) = delete;
  ReaderHost& operator=(const ReaderHost&) = delete;

  PictureState& State() { return state_; }

  // Shows the message of a reader or library code with its integer parameters
  // and ends the import. Formatting runs outside any library frame.
  [[noreturn]] void Fail(int code, int first = 0, int second = 0);
  // An information message at trace level 1: formatted by the library only if
  // its trace level asks for it, which it never does here.
  void Trace(int code, unsigned first, unsigned second);

  // InputStream through the stream access functions; the stream ending first is
  // "Premature end of input file".
  void ReadExact(std::uint8_t* data, std::size_t size);
  std::uint8_t ReadByte();

  // What the decoder found in the header.
  void SetImage(std::uint32_t width, std::uint32_t height);
  void SetDensity(std::int32_t x_pixels_per_metre, std::int32_t y_pixels_per_metre);

  // Starts the compressor, which refuses an empty picture or one wider or taller
  // than the library supports.
  void Start();

  std::uint32_t ImageWidth() const { return cinfo_.image_width; }
  std::uint32_t ImageHeight() const { return cinfo_.image_height; }

  // Image-pool buffers, released with the host. Only after Start and the pixel
  // limit check, so that no size reaches the pool unchecked.
  JSAMPARRAY AllocateRows(std::size_t row_bytes, std::uint32_t rows);
  std::uint8_t* AllocateRow(std::size_t row_bytes);

 private:
  struct Sink {
    jpeg_destination_mgr pub;  // first member: libjpeg sees only this
    JOCTET bytes[64];
  };

  PictureState& state_;
  JpegErrorManager error_;
  jpeg_compress_struct cinfo_{};
  Sink sink_{};
};

}  // namespace zentrik
