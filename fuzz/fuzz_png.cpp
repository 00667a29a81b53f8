// libFuzzer target: arbitrary bytes opened as a PNG file, exactly as Open does.
#include <cstddef>
#include <cstdint>

#include "fuzz_import.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zentrik::fuzz::ImportBytes(zentrik::ImageFileType::Png, data, size);
  return 0;
}
