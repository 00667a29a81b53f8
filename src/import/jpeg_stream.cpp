/*
 * Connects libjpeg's input and output callbacks to a memory stream. Attaching comes first: it
 * creates or reuses the manager struct, binds the stream and installs the callbacks, which libjpeg
 * then calls while it decodes or encodes. Each callback casts the library's src or dest pointer
 * back to the larger struct to reach the stream and its block buffer. Stream exceptions are caught
 * inside the callback and raised again through libjpeg's error exit.
 */
#include "import/jpeg_stream.h"

#include <jerror.h>

#include <exception>

#include "import/stream_access.h"

namespace zentrik {
namespace {

struct StreamSource {
  jpeg_source_mgr pub;  // first member: libjpeg sees only this
  MemoryStream* stream;
  JOCTET* buffer;
  // True until the first fill succeeds; tells an empty stream, which is an error, from one that
  // merely ends early.
  bool start_of_file;
};

struct StreamDestination {
  jpeg_destination_mgr pub;
  MemoryStream* stream;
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
    count = ReadBoundStream(src->stream, src->buffer, kStreamBufferSize);
  } catch (...) {
    failed = true;
  }
  // Leave the library only after the handler has finished.
  if (failed) ERREXIT(cinfo, JERR_FILE_READ);
  if (count == 0) {
    if (src->start_of_file) ERREXIT(cinfo, JERR_INPUT_EMPTY);
    WARNMS(cinfo, JWRN_JPEG_EOF);
    // A made-up end marker lets the decoder finish with the data it has instead of asking for
    // input forever.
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
  // Skipping 5000 with 1000 bytes buffered leaves 4000; a full refill of 4096 then ends the loop
  // with 96 unread. Past the stream's end each fill still yields two bytes, so the loop
  // terminates.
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
    WriteBoundStream(dest->stream, dest->buffer, count);
  } catch (...) {
    failed = true;
  }
  if (failed) ERREXIT(cinfo, JERR_FILE_WRITE);
}

void InitDestination(j_compress_ptr cinfo) noexcept {
  auto* dest = reinterpret_cast<StreamDestination*>(cinfo->dest);
  // The image pool is freed after each picture, so the buffer is allocated anew for every
  // compression.
  dest->buffer = static_cast<JOCTET*>((*cinfo->mem->alloc_small)(
      reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, kStreamBufferSize));
  dest->pub.next_output_byte = dest->buffer;
  dest->pub.free_in_buffer = kStreamBufferSize;
}

boolean EmptyOutputBuffer(j_compress_ptr cinfo) noexcept {
  auto* dest = reinterpret_cast<StreamDestination*>(cinfo->dest);
  // libjpeg calls this with the buffer full and its free count not dependable, so the whole block
  // is written.
  Flush(cinfo, kStreamBufferSize);
  dest->pub.next_output_byte = dest->buffer;
  dest->pub.free_in_buffer = kStreamBufferSize;
  return TRUE;
}

void TermDestination(j_compress_ptr cinfo) noexcept {
  // With 96 bytes still free, the last 4000 are written.
  const std::size_t used = kStreamBufferSize - cinfo->dest->free_in_buffer;
  if (used > 0) Flush(cinfo, used);
}

// The manager behind libjpeg's source or destination pointer: made in the
// permanent pool on the first call (zeroed, so that nothing in it is stale),
// bound to the stream on every call.
template <class Manager, class Public>
Manager& BindManager(j_common_ptr cinfo, Public*& slot, MemoryStream* stream) {
  // A slot already filled must hold a manager of this same type, since it is cast without a check.
  if (!slot) {
    auto* made =
        static_cast<Manager*>((*cinfo->mem->alloc_small)(cinfo, JPOOL_PERMANENT, sizeof(Manager)));
    *made = Manager{};
    slot = &made->pub;
  }
  auto& manager = *reinterpret_cast<Manager*>(slot);
  manager.stream = stream;
  return manager;
}

}  // namespace

void AttachStreamSource(j_decompress_ptr cinfo, MemoryStream* stream) {
  auto* common = reinterpret_cast<j_common_ptr>(cinfo);
  StreamSource& src = BindManager<StreamSource>(common, cinfo->src, stream);
  if (!src.buffer) {
    src.buffer = static_cast<JOCTET*>(
        (*cinfo->mem->alloc_small)(common, JPOOL_PERMANENT, kStreamBufferSize));
  }
  src.pub.init_source = InitSource;
  src.pub.fill_input_buffer = FillInputBuffer;
  src.pub.skip_input_data = SkipInputData;
  src.pub.resync_to_restart = jpeg_resync_to_restart;
  src.pub.term_source = TermSource;
  // A zero count forces a fill on the first read and drops bytes left from an earlier stream.
  src.pub.bytes_in_buffer = 0;
  src.pub.next_input_byte = nullptr;
}

void AttachStreamDestination(j_compress_ptr cinfo, MemoryStream* stream) {
  StreamDestination& dest =
      BindManager<StreamDestination>(reinterpret_cast<j_common_ptr>(cinfo), cinfo->dest, stream);
  dest.pub.init_destination = InitDestination;
  dest.pub.empty_output_buffer = EmptyOutputBuffer;
  dest.pub.term_destination = TermDestination;
}

}  // namespace zentrik
