// StreamSource and StreamDestination: the libjpeg source and destination managers
// bound to a memory stream, moving data in 4096-byte blocks. The source never
// suspends; at the end of a stream it warns once and supplies an end-of-image
// marker. A stream failure inside a callback becomes a libjpeg error (the
// callbacks never throw through the library). A null stream stands for a missing
// one: it reads as empty and refuses every write. The stream must outlive the
// object's use of it.
#pragma once

#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include "base/memory_stream.h"

namespace zentrik {

inline constexpr std::size_t kStreamBufferSize = 4096;

// Before jpeg_read_header: installs the object's StreamSource (created once, in the
// permanent pool) and empties its buffer.
void AttachStreamSource(j_decompress_ptr cinfo, MemoryStream* stream);

// Before jpeg_start_compress or jpeg_write_coefficients.
void AttachStreamDestination(j_compress_ptr cinfo, MemoryStream* stream);

}  // namespace zentrik
