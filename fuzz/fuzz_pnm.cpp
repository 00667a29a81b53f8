// libFuzzer target: arbitrary bytes opened as a PNM (PBM, PGM or PPM) file, exactly as Open does.
#include <cstddef>
#include <cstdint>

#include "fuzz_import.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zentrik::fuzz::ImportBytes(zentrik::ImageFileType::Pnm, data, size);
  return 0;
}
