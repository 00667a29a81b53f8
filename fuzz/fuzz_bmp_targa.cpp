// Feeds arbitrary bytes to the BMP and Targa reader through the import pipeline.
// A small pixel limit keeps each run fast; the limit's own path stays reachable.
#include "fuzz_import.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zentrik::fuzz::ImportBytes(zentrik::ImageFileType::Bmp, data, size, /*max_megapixels=*/4);
  return 0;
}
