// libjpeg objects for work outside the pipeline (the benchmark's re-encode route and
// the tests that check the engine against the library): a compressor that writes to
// a memory buffer and a plain decompressor, each created at once with the error
// bridge and destroyed with its owner.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/jpeg_reporting.h"

namespace zentrik {

struct MemoryCompressor {
  explicit MemoryCompressor(PictureState& state) {
    cinfo.err = InitJpegErrorManager(errors, state);
    jpeg_create_compress(&cinfo);
  }
  ~MemoryCompressor() {
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
  }
  MemoryCompressor(const MemoryCompressor&) = delete;
  MemoryCompressor& operator=(const MemoryCompressor&) = delete;
  // The file written so far (after jpeg_mem_dest with &buffer and &size).
  std::vector<std::uint8_t> Bytes() const { return {buffer, buffer + size}; }

  JpegErrorManager errors;
  jpeg_compress_struct cinfo{};
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
};

struct Decompressor {
  explicit Decompressor(PictureState& state) {
    dinfo.err = InitJpegErrorManager(errors, state);
    jpeg_create_decompress(&dinfo);
  }
  ~Decompressor() { jpeg_destroy_decompress(&dinfo); }
  Decompressor(const Decompressor&) = delete;
  Decompressor& operator=(const Decompressor&) = delete;

  JpegErrorManager errors;
  jpeg_decompress_struct dinfo{};
};

}  // namespace zentrik
