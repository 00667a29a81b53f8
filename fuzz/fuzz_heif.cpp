// libFuzzer target: arbitrary bytes opened as a HEIF or AVIF file, exactly as Open does.
#include <cstddef>
#include <cstdint>

#include "fuzz_import.h"

// The system's AV1 decoder, as libheif drives it, leaks a few bytes on a file
// whose image item holds no data; that leak is not ours to fix.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdav1d.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zentrik::fuzz::ImportBytes(zentrik::ImageFileType::Heif, data, size);
  return 0;
}
