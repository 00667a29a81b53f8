/*
 * Keeps one libjpeg compressor alive so that decoders can use its error texts, memory pool and
 * size checks. The constructor installs the error manager first, because jpeg_create_compress
 * already reports through it. A decoder reads its header with ReadExact and ReadByte, stores the
 * size with SetImage, calls Start and only then asks for row buffers. Failures inside the library
 * and those raised by a decoder through Fail or Refuse both leave as exceptions.
 */
#include "import/reader_host.h"

#include <jerror.h>

#include "import/report_error.h"
#include "import/stream_access.h"

namespace zentrik {

ReaderHost::ReaderHost(MemoryStream& input, const ImportContext& context)
    : input_(input), context_(context) {
  cinfo_.err = InitJpegErrorManager(error_, ImportJpegReporting(context_));
  // The sink's bytes go nowhere: starting the compressor writes a file header
  // that nobody reads.
  sink_.pub.init_destination = [](j_compress_ptr cinfo) noexcept {
    auto* sink = reinterpret_cast<Sink*>(cinfo->dest);
    sink->pub.next_output_byte = sink->bytes;
    sink->pub.free_in_buffer = sizeof(sink->bytes);
  };
  // Rewinding overwrites the same 64 bytes again and again. TRUE tells libjpeg that the buffer was
  // emptied; FALSE would suspend its output.
  sink_.pub.empty_output_buffer = [](j_compress_ptr cinfo) noexcept -> boolean {
    auto* sink = reinterpret_cast<Sink*>(cinfo->dest);
    sink->pub.next_output_byte = sink->bytes;
    sink->pub.free_in_buffer = sizeof(sink->bytes);
    return TRUE;
  };
  sink_.pub.term_destination = [](j_compress_ptr) noexcept {};
  // CallGuarded reports failure as false, which leaves room to destroy the half-built compressor
  // before the error is thrown.
  const bool created = CallGuarded(error_, [this] {
    jpeg_create_compress(&cinfo_);
    // Creation clears the structure, so this has to follow it, and jpeg_set_defaults derives its
    // settings from the colour space, so it has to come last.
    cinfo_.in_color_space = JCS_RGB;
    cinfo_.input_components = 3;
    jpeg_set_defaults(&cinfo_);
  });
  if (!created) {
    // The destructor does not run for a constructor that throws.
    jpeg_destroy_compress(&cinfo_);
    ThrowJpegFailure(error_);
  }
}

ReaderHost::~ReaderHost() {
  // Safe in every state, also after a failed creation; frees the image pool.
  jpeg_destroy_compress(&cinfo_);
}

// The code and parameters go where format_message looks for them; a text with fewer than two
// placeholders ignores the rest.
void ReaderHost::Fail(int code, int first, int second) {
  error_.pub.msg_code = code;
  error_.pub.msg_parm.i[0] = first;
  error_.pub.msg_parm.i[1] = second;
  (*error_.pub.format_message)(reinterpret_cast<j_common_ptr>(&cinfo_), error_.message);
  Refuse(error_.message);
}

void ReaderHost::Refuse(const std::string& message) { RaiseImportError(context_, message); }

void ReaderHost::Trace(int code, unsigned first, unsigned second) {
  error_.pub.msg_code = code;
  error_.pub.msg_parm.i[0] = static_cast<int>(first);
  error_.pub.msg_parm.i[1] = static_cast<int>(second);
  RunGuarded(error_,
             [this] { (*cinfo_.err->emit_message)(reinterpret_cast<j_common_ptr>(&cinfo_), 1); });
}

void ReaderHost::ReadExact(std::uint8_t* data, std::size_t size) {
  if (!ReadStreamExact(input_, data, size)) Fail(JERR_INPUT_EOF);
}

std::uint8_t ReaderHost::ReadByte() {
  const int byte = ReadStreamByte(input_);
  // Fail does not return, so the cast below sees only 0..255.
  if (byte < 0) Fail(JERR_INPUT_EOF);
  return static_cast<std::uint8_t>(byte);
}

// Nothing is checked here; the size is judged when Start passes it to jpeg_start_compress.
void ReaderHost::SetImage(std::uint32_t width, std::uint32_t height) {
  cinfo_.image_width = width;
  cinfo_.image_height = height;
  cinfo_.input_components = 3;
  cinfo_.data_precision = 8;
}

void ReaderHost::SetDensity(std::int32_t x_pixels_per_metre, std::int32_t y_pixels_per_metre) {
  // One non-positive axis leaves both densities as they were. The divisions below truncate: 2835
  // pixels per metre becomes 28 dots per centimetre.
  if (x_pixels_per_metre <= 0 || y_pixels_per_metre <= 0) return;
  cinfo_.X_density = static_cast<UINT16>(x_pixels_per_metre / 100);
  cinfo_.Y_density = static_cast<UINT16>(y_pixels_per_metre / 100);
  cinfo_.density_unit = 2;  // dots per centimetre
}

void ReaderHost::Start() {
  // Creation leaves dest null, and jpeg_start_compress calls init_destination through it.
  cinfo_.dest = &sink_.pub;
  RunGuarded(error_, [this] {
    jpeg_default_colorspace(&cinfo_);
    jpeg_start_compress(&cinfo_, TRUE);
  });
}

// alloc_sarray may spread the rows over several blocks, so reach each row through the returned
// pointers, not by offset from the first.
JSAMPARRAY ReaderHost::AllocateRows(std::size_t row_bytes, std::uint32_t rows) {
  JSAMPARRAY result = nullptr;
  const auto width = static_cast<JDIMENSION>(row_bytes);
  RunGuarded(error_, [&] {
    result = (*cinfo_.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo_), JPOOL_IMAGE,
                                         width, rows);
  });
  return result;
}

// One contiguous block; it cannot be freed on its own.
std::uint8_t* ReaderHost::AllocateRow(std::size_t row_bytes) {
  void* result = nullptr;
  RunGuarded(error_, [&] {
    result =
        (*cinfo_.mem->alloc_large)(reinterpret_cast<j_common_ptr>(&cinfo_), JPOOL_IMAGE, row_bytes);
  });
  return static_cast<std::uint8_t*>(result);
}

}  // namespace zentrik
