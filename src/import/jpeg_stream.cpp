#include "import/jpeg_stream.h"

#include <exception>

#include <jerror.h>

#include "engine/picture_state.h"
#include "import/stream_access.h"

namespace zentrik {
namespace {

struct StreamSource {
  jpeg_source_mgr pub;  // first member: libjpeg sees only this
  PictureState* state;
  SourceBinding binding;
  JOCTET* buffer;
  bool start_of_file;
};

struct StreamDestination {
  jpeg_destination_mgr pub;
  PictureState* state;
  DestinationBinding binding;
  JOCTET* buffer;
};

void InitSource(j_decompress_ptr cinfo) noexcept {
  reinterpret_cast<StreamSource*>(cinfo->src)->start_of_file = true;
}

boolean FillInputBuffer(j_decompress_ptr cinfo) noexcept {
  auto* src = reinterpret_cast<StreamSource*>(cinfo->src);
  std::size_t count = 0;
  bool failed = false;
  try {
    count = src->binding == SourceBinding::Input
                ? ReadInput(*src->state, src->buffer, kStreamBufferSize)
                : ReadMaster(*src->state, src->buffer, kStreamBufferSize);
  } catch (...) {
    failed = true;
  }
  // Leave the library only after the handler has finished.
  if (failed) ERREXIT(cinfo, JERR_FILE_READ);
  if (count == 0) {
    if (src->start_of_file) ERREXIT(cinfo, JERR_INPUT_EMPTY);
    WARNMS(cinfo, JWRN_JPEG_EOF);
    src->buffer[0] = 0xFF;
    src->buffer[1] = JPEG_EOI;
    count = 2;
  }
  src->pub.next_input_byte = src->buffer;
  src->pub.bytes_in_buffer = count;
  src->start_of_file = false;
  return TRUE;
}

void SkipInputData(j_decompress_ptr cinfo, long num_bytes) noexcept {
  if (num_bytes <= 0) return;
  jpeg_source_mgr* src = cinfo->src;
  while (num_bytes > static_cast<long>(src->bytes_in_buffer)) {
    num_bytes -= static_cast<long>(src->bytes_in_buffer);
    FillInputBuffer(cinfo);
  }
  src->next_input_byte += num_bytes;
  src->bytes_in_buffer -= static_cast<std::size_t>(num_bytes);
}

void TermSource(j_decompress_ptr) noexcept {}

void Flush(j_compress_ptr cinfo, std::size_t count) noexcept {
  auto* dest = reinterpret_cast<StreamDestination*>(cinfo->dest);
  bool failed = false;
  try {
    switch (dest->binding) {
      case DestinationBinding::Work:
        WriteWork(*dest->state, dest->buffer, count);
        break;
      case DestinationBinding::Save:
        WriteSave(*dest->state, dest->buffer, count);
        break;
      case DestinationBinding::Master:
        WriteMaster(*dest->state, dest->buffer, count);
        break;
    }
  } catch (...) {
    failed = true;
  }
  if (failed) ERREXIT(cinfo, JERR_FILE_WRITE);
}

void InitDestination(j_compress_ptr cinfo) noexcept {
  auto* dest = reinterpret_cast<StreamDestination*>(cinfo->dest);
  dest->buffer = static_cast<JOCTET*>((*cinfo->mem->alloc_small)(
      reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, kStreamBufferSize));
  dest->pub.next_output_byte = dest->buffer;
  dest->pub.free_in_buffer = kStreamBufferSize;
}

boolean EmptyOutputBuffer(j_compress_ptr cinfo) noexcept {
  auto* dest = reinterpret_cast<StreamDestination*>(cinfo->dest);
  Flush(cinfo, kStreamBufferSize);
  dest->pub.next_output_byte = dest->buffer;
  dest->pub.free_in_buffer = kStreamBufferSize;
  return TRUE;
}

void TermDestination(j_compress_ptr cinfo) noexcept {
  const std::size_t used = kStreamBufferSize - cinfo->dest->free_in_buffer;
  if (used > 0) Flush(cinfo, used);
}

}  // namespace

void AttachStreamSource(j_decompress_ptr cinfo, PictureState& state, SourceBinding binding) {
  if (!cinfo->src) {
    auto* src = static_cast<StreamSource*>((*cinfo->mem->alloc_small)(
        reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(StreamSource)));
    src->buffer = static_cast<JOCTET*>((*cinfo->mem->alloc_small)(
        reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, kStreamBufferSize));
    cinfo->src = &src->pub;
  }
  auto* src = reinterpret_cast<StreamSource*>(cinfo->src);
  src->state = &state;
  src->binding = binding;
  src->pub.init_source = InitSource;
  src->pub.fill_input_buffer = FillInputBuffer;
  src->pub.skip_input_data = SkipInputData;
  src->pub.resync_to_restart = jpeg_resync_to_restart;
  src->pub.term_source = TermSource;
  src->pub.bytes_in_buffer = 0;
  src->pub.next_input_byte = nullptr;
}

void AttachStreamDestination(j_compress_ptr cinfo, PictureState& state,
                             DestinationBinding binding) {
  if (!cinfo->dest) {
    cinfo->dest = static_cast<jpeg_destination_mgr*>((*cinfo->mem->alloc_small)(
        reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(StreamDestination)));
  }
  auto* dest = reinterpret_cast<StreamDestination*>(cinfo->dest);
  dest->state = &state;
  dest->binding = binding;
  dest->pub.init_destination = InitDestination;
  dest->pub.empty_output_buffer = EmptyOutputBuffer;
  dest->pub.term_destination = TermDestination;
}

}  // namespace zentrik
