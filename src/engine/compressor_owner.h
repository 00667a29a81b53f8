// A compression or decompression object made for one operation, with its own
// error bridge; the owner destroys it however the operation ends.
#pragma once

#include "engine/jpeg_reporting.h"
#include "import/jpeg_stream.h"

namespace zentrik {

struct CompressorOwner {
  JpegErrorManager error;
  jpeg_compress_struct cinfo{};
  bool created = false;
  CompressorOwner() = default;
  CompressorOwner(const CompressorOwner&) = delete;
  CompressorOwner& operator=(const CompressorOwner&) = delete;
  ~CompressorOwner() {
    if (created) jpeg_destroy_compress(&cinfo);
  }
};

struct DecompressorOwner {
  JpegErrorManager error;
  jpeg_decompress_struct cinfo{};
  bool created = false;
  DecompressorOwner() = default;
  DecompressorOwner(const DecompressorOwner&) = delete;
  DecompressorOwner& operator=(const DecompressorOwner&) = delete;
  ~DecompressorOwner() {
    if (created) jpeg_destroy_decompress(&cinfo);
  }
};

// Inside a guarded body: creates the decompressor (noting it in created) on the
// stream and reads the stream's header.
inline void ReadHeaderFrom(jpeg_decompress_struct& cinfo, bool& created, MemoryStream* stream) {
  jpeg_create_decompress(&cinfo);
  created = true;
  AttachStreamSource(&cinfo, stream);
  jpeg_read_header(&cinfo, TRUE);
}

}  // namespace zentrik
