#include "engine/block_requantizer.h"

#include <cstring>

#include "engine/picture_state.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zentrik {

void RequantizeBlock(JCOEF* block, const std::uint16_t* table) {
  for (int k = 0; k < DCTSIZE2; ++k) {
    const int q = table[k];
    const int v = block[k];
    block[k] = static_cast<JCOEF>(v >= 0 ? (v + q / 2) / q : -((-v + q / 2) / q));
  }
}

namespace {
// (x * reciprocal) >> 40 equals x / q for x < 2^17 and every 16-bit q, because the
// reciprocal's rounding error times x stays below 2^40.
constexpr int kReciprocalShift = 40;

// The vector path divides in single precision: for |v| <= 4095 and q <= 255 the
// quotient (|v| + q / 2) / q is below 4223 and at least 1 / 255 away from the next
// integer unless exact, while the float error stays below 8e-4; adding 1 / 512
// before truncating lands every case on the right integer (checked for every value
// and divisor in the tests).
constexpr int kMaxVectorDivisor = 255;
constexpr int kMaxVectorMagnitude = 4095;
constexpr float kTruncationBias = 1.0f / 512;
}  // namespace

void MakeDivisorTable(const std::uint16_t* table, DivisorTable& out) {
  for (int k = 0; k < DCTSIZE2; ++k) {
    const std::uint64_t q = table[k] ? table[k] : 1;
    out.q[k] = static_cast<std::uint16_t>(q);
    out.reciprocal[k] = ((std::uint64_t{1} << kReciprocalShift) + q - 1) / q;
  }
  out.vector_divisors = true;
  for (int k = 0; k < DCTSIZE2; ++k) {
    out.half[k] = static_cast<std::uint16_t>(out.q[k] >> 1);
    out.inverse[k] = 1.0f / static_cast<float>(out.q[k]);
    if (out.q[k] > kMaxVectorDivisor) out.vector_divisors = false;
  }
}

void RequantizeBlockFast(JCOEF* block, const DivisorTable& t) {
  for (int k = 0; k < DCTSIZE2; ++k) {
    const int v = block[k];
    if (v == 0) continue;
    const std::uint64_t half = t.q[k] >> 1;
    const std::uint64_t magnitude = v > 0 ? std::uint64_t(v) : std::uint64_t(-v);
    const int quotient =
        static_cast<int>(((magnitude + half) * t.reciprocal[k]) >> kReciprocalShift);
    block[k] = static_cast<JCOEF>(v > 0 ? quotient : -quotient);
  }
}

void RequantizeBlockInto(const JCOEF* master, JCOEF* quantized, JCOEF* dequantized,
                         const DivisorTable& t) {
#if defined(__SSE2__)
  if (t.vector_divisors) {
    const __m128i zero = _mm_setzero_si128();
    const __m128 bias = _mm_set1_ps(kTruncationBias);
    __m128i excess = zero;
    for (int k = 0; k < DCTSIZE2; k += 8) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(master + k));
      const __m128i sign = _mm_srai_epi16(v, 15);
      const __m128i magnitude = _mm_sub_epi16(_mm_xor_si128(v, sign), sign);
      excess = _mm_or_si128(excess, _mm_subs_epu16(magnitude, _mm_set1_epi16(kMaxVectorMagnitude)));
      const __m128i top =
          _mm_add_epi16(magnitude, _mm_load_si128(reinterpret_cast<const __m128i*>(t.half + k)));
      const __m128 low = _mm_add_ps(
          _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(top, zero)), _mm_load_ps(t.inverse + k)),
          bias);
      const __m128 high = _mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(_mm_unpackhi_epi16(top, zero)),
                                                _mm_load_ps(t.inverse + k + 4)),
                                     bias);
      const __m128i quotient = _mm_packs_epi32(_mm_cvttps_epi32(low), _mm_cvttps_epi32(high));
      const __m128i result = _mm_sub_epi16(_mm_xor_si128(quotient, sign), sign);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(quantized + k), result);
      _mm_storeu_si128(
          reinterpret_cast<__m128i*>(dequantized + k),
          _mm_mullo_epi16(result, _mm_loadu_si128(reinterpret_cast<const __m128i*>(t.q + k))));
    }
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(excess, zero)) == 0xFFFF) return;
  }
#endif
  JCOEF block[DCTSIZE2];
  std::memcpy(block, master, sizeof(block));
  RequantizeBlockFast(block, t);
  for (int k = 0; k < DCTSIZE2; ++k) {
    quantized[k] = block[k];
    dequantized[k] = static_cast<JCOEF>(block[k] * t.q[k]);
  }
}

void ApplyLevelThreshold(JCOEF* block, int level) {
  if (level <= 0) return;
  for (int k = 1; k < DCTSIZE2; ++k) {
    int h = block[k];
    if (h == 0) continue;
    int magnitude = h < 0 ? -h : h;
    if (level >= 2) {
      // Snapping to the top of the next lower magnitude category saves a bit per
      // coefficient at almost no visible cost.
      if (magnitude == 4) {
        magnitude = 3;
      } else if (magnitude == 8 || magnitude == 9) {
        magnitude = 7;
      } else if (magnitude >= 16 && magnitude <= 18) {
        magnitude = 15;
      }
    }
    if (magnitude <= level) magnitude = 0;
    block[k] = static_cast<JCOEF>(h < 0 ? -magnitude : magnitude);
  }
}

int BlockLevel(const PictureState& state, int component, int bx, int by) {
  if (bx < 0 || by < 0) return 0;
  const std::int64_t width = state.PictureWidth;
  const std::int64_t height = state.PictureHeight;
  const std::int64_t s8 = width / 8 + 1;
  const std::int64_t s16 = width / 16 + 1;
  const auto cell8 = [&](std::int64_t x, std::int64_t y) -> int {
    if (x >= (width + 7) / 8 || y >= (height + 7) / 8) return 0;
    const std::size_t index = static_cast<std::size_t>(y * s8 + x);
    return index < state.BlockLevelGrid.size() ? state.BlockLevelGrid[index] : 0;
  };
  switch (state.ColorMode) {
    case ColorModeValue::Grayscale:
      return component == 0 ? cell8(bx, by) : 0;
    case ColorModeValue::ExtraColor: {
      const int g = cell8(bx, by);
      return component == 0 ? (g > 0 ? g - 1 : 0) : g;
    }
    case ColorModeValue::Standard:
      if (component == 0) return cell8(bx, by);
      if (bx >= (width + 15) / 16 || by >= (height + 15) / 16) return 0;
      {
        const std::size_t index = static_cast<std::size_t>(by * s16 + bx);
        return index < state.ChromaLevelGrid.size() ? state.ChromaLevelGrid[index] : 0;
      }
  }
  return 0;
}

}  // namespace zentrik
