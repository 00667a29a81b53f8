// Fuzz target for the JPEG reader: any byte string opened as a JPEG either
// imports within the pixel limit or ends with exactly one message.
#include <cstddef>
#include <cstdint>

#include "fuzz_import.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr std::int64_t kLimit = 64;
  const zentrik::fuzz::ImportOutcome outcome =
      zentrik::fuzz::ImportBytes(zentrik::ImageFileType::Jpeg, data, size, kLimit);
  if (outcome.opened) {
    if (!outcome.messages.empty() || outcome.width <= 0 || outcome.height <= 0 ||
        std::int64_t{outcome.width} * outcome.height > kLimit * 1000000) {
      __builtin_trap();
    }
  } else if (outcome.messages.size() != 1) {
    __builtin_trap();
  }
  return 0;
}
