// libFuzzer target: arbitrary bytes opened as a WebP file, exactly as Open does.
#include <cstddef>
#include <cstdint>

#include "fuzz_import.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zentrik::fuzz::ImportBytes(zentrik::ImageFileType::Webp, data, size);
  return 0;
}
