// ReaderHost: the libjpeg compression object that hosts the BMP and Targa
// decoders for one import. It never compresses anything. It lends the decoders
// the input stream, its error manager (with the readers' message table, so their
// errors are formatted like the library's own), its image pool (every decoder buffer lives
// there and goes when the host is destroyed) and the dimension checks of
// jpeg_start_compress. Its destination only discards the few marker bytes that
// starting the compressor writes; no scanline is ever passed to it.
//
// Every libjpeg call runs under the error bridge; a member fails by throwing
// ImportAbort with the import's caption and the message; the import hands it
// back for the front end to show.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Brings in jpeglib.h with what it needs declared first.
#include "base/jpeg_error.h"
#include "base/memory_stream.h"
#include "import/import_context.h"

namespace zentrik {

class ReaderHost {
 public:
  // Creates the compression object (input colour space RGB, library defaults).
  // Both arguments must outlive the host.
  ReaderHost(MemoryStream& input, const ImportContext& context);
  ~ReaderHost();
  ReaderHost(const ReaderHost&) = delete;
  ReaderHost& operator=(const ReaderHost&) = delete;

  MemoryStream& Input() { return input_; }
  const ImportContext& Context() const { return context_; }

  // Ends the import with the message of a reader or library code with its integer
  // parameters. Formatting runs outside any library frame.
  [[noreturn]] void Fail(int code, int first = 0, int second = 0);
  // Ends the import with a message of the program's own.
  [[noreturn]] void Refuse(const std::string& message);
  // An information message at trace level 1: formatted by the library only if
  // its trace level asks for it, which it never does here.
  void Trace(int code, unsigned first, unsigned second);

  // The input stream through the stream access functions; the stream ending first
  // is "Premature end of input file".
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

  MemoryStream& input_;
  const ImportContext& context_;
  JpegErrorManager error_;
  jpeg_compress_struct cinfo_{};
  Sink sink_{};
};

}  // namespace zentrik
