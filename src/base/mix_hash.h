// MixHash: a 32-bit integer mixer (every input bit moves about half the output
// bits). Generated pictures draw their noise and patterns from it, so the
// benchmarks and the tests that build pictures in code give the same pixels on
// every run and machine.
#pragma once

#include <cstdint>

namespace zentrik {

constexpr std::uint32_t MixHash(std::uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352dU;
  x ^= x >> 15;
  x *= 0x846ca68bU;
  x ^= x >> 16;
  return x;
}

}  // namespace zentrik
