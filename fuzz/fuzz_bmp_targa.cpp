// Feeds arbitrary bytes to the BMP and Targa reader through the import pipeline.
#include "fuzz_import.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zentrik::fuzz::ImportBytes(zentrik::ImageFileType::Bmp, data, size);
  return 0;
}
