// StreamSource and StreamDestination: the libjpeg source and destination managers
// bound to the picture state's streams, moving data in 4096-byte blocks. The
// source never suspends; at the end of a stream it warns once and supplies an
// end-of-image marker. A stream failure inside a callback becomes a libjpeg error
// (the callbacks never throw through the library).
//
// Requires: the object's error manager is a JpegErrorManager whose state is the
// PictureState holding the bound stream.
#pragma once

#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

namespace zentrik {

struct PictureState;

enum class SourceBinding { Input, Master };
enum class DestinationBinding { Work, Save, Master };

inline constexpr std::size_t kStreamBufferSize = 4096;

// Before jpeg_read_header: installs the object's StreamSource (created once, in the
// permanent pool) and empties its buffer.
void AttachStreamSource(j_decompress_ptr cinfo, PictureState& state, SourceBinding binding);

// Before jpeg_start_compress or jpeg_write_coefficients.
void AttachStreamDestination(j_compress_ptr cinfo, PictureState& state,
                             DestinationBinding binding);

}  // namespace zentrik
