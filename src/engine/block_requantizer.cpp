#include "engine/block_requantizer.h"

#include <algorithm>

#include "engine/picture_state.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace zentrik {

void RequantizeBlock(JCOEF* block, const std::uint16_t* table) {
  for (int k = 0; k < DCTSIZE2; ++k) {
    const int q = table[k];
    const int v = block[k];
    block[k] = static_cast<JCOEF>(v >= 0 ? (v + q / 2) / q : -((-v + q / 2) / q));
  }
}

// For x = |v| + q / 2 < 2^16 and q >= 2, (x * ceil(2^32 / q)) >> 32 is x / q exactly:
// the reciprocal's rounding error (below q) times x stays below 2^32. A divisor of
// 1 has no 32-bit reciprocal and passes x through instead. The loop is branch-free
// so that the compiler can vectorise it.
void MakeDivisorTable(const std::uint16_t* table, DivisorTable& out) {
  for (int k = 0; k < DCTSIZE2; ++k) {
    const std::uint64_t q = table[k] ? table[k] : 1;
    out.q[k] = static_cast<std::uint16_t>(q);
    out.half[k] = static_cast<std::uint32_t>(q / 2);
    out.reciprocal[k] =
        q == 1 ? 0 : static_cast<std::uint32_t>(((std::uint64_t{1} << 32) + q - 1) / q);
    out.unit[k] = q == 1 ? 0xFFFFFFFFu : 0u;
  }
  out.vector_divisors = true;
  for (int k = 0; k < DCTSIZE2; ++k) {
    const std::uint32_t q = out.q[k];
    out.half16[k] = static_cast<std::uint16_t>(q / 2);
    out.inverse16[k] = static_cast<std::uint16_t>(std::min<std::uint32_t>(65535, 65536 / q));
    if (q > 255) out.vector_divisors = false;
  }
}

namespace {

// Coefficient v divided by divisor k of the table, through its reciprocal.
inline std::int32_t DivideRounded(std::int32_t v, const DivisorTable& t, int k) {
  const std::uint32_t magnitude = static_cast<std::uint32_t>(v < 0 ? -v : v);
  const std::uint32_t x = magnitude + t.half[k];
  const std::uint32_t quotient =
      static_cast<std::uint32_t>((std::uint64_t{x} * t.reciprocal[k]) >> 32) + (x & t.unit[k]);
  const std::int32_t signed_quotient = static_cast<std::int32_t>(quotient);
  return v < 0 ? -signed_quotient : signed_quotient;
}

}  // namespace

void RequantizeBlockFast(JCOEF* block, const DivisorTable& t) {
  for (int k = 0; k < DCTSIZE2; ++k) block[k] = static_cast<JCOEF>(DivideRounded(block[k], t, k));
}

namespace {

#if defined(__SSE2__)
// Eight values at a time in 16-bit lanes. With x = |v| + q / 2 (at most 32895 for
// q <= 255) and m = min(65535, 2^16 / q), n = (x * m) >> 16 is x / q or one less
// (x * m / 2^16 falls short of x / q by less than x / 2^16 < 1), so one remainder
// test makes it exact; n * q <= x keeps every product inside 16 bits. Results wrap
// to 16 bits exactly as the scalar path's conversions do.
void RequantizeBlockVector(const JCOEF* master, JCOEF* quantized, JCOEF* dequantized,
                           const DivisorTable& t) {
  const __m128i one = _mm_set1_epi16(1);
  for (int k = 0; k < DCTSIZE2; k += 8) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(master + k));
    const __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t.q + k));
    const __m128i sign = _mm_srai_epi16(v, 15);
    const __m128i magnitude = _mm_sub_epi16(_mm_xor_si128(v, sign), sign);
    const __m128i x =
        _mm_add_epi16(magnitude, _mm_load_si128(reinterpret_cast<const __m128i*>(t.half16 + k)));
    __m128i n =
        _mm_mulhi_epu16(x, _mm_load_si128(reinterpret_cast<const __m128i*>(t.inverse16 + k)));
    const __m128i remainder = _mm_sub_epi16(x, _mm_mullo_epi16(n, q));
    n = _mm_sub_epi16(n, _mm_cmpgt_epi16(remainder, _mm_sub_epi16(q, one)));
    const __m128i result = _mm_sub_epi16(_mm_xor_si128(n, sign), sign);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(quantized + k), result);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dequantized + k), _mm_mullo_epi16(result, q));
  }
}
#endif

#if defined(__x86_64__) || defined(__i386__)
#define ZENTRIK_HAS_AVX2_PATH 1
// The same steps sixteen values at a time, for processors that have AVX2.
__attribute__((target("avx2"))) void RequantizeBlockAvx2(const JCOEF* master, JCOEF* quantized,
                                                         JCOEF* dequantized,
                                                         const DivisorTable& t) {
  const __m256i one = _mm256_set1_epi16(1);
  for (int k = 0; k < DCTSIZE2; k += 16) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(master + k));
    const __m256i q = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t.q + k));
    const __m256i sign = _mm256_srai_epi16(v, 15);
    const __m256i magnitude = _mm256_sub_epi16(_mm256_xor_si256(v, sign), sign);
    const __m256i x = _mm256_add_epi16(
        magnitude, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t.half16 + k)));
    __m256i n = _mm256_mulhi_epu16(
        x, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t.inverse16 + k)));
    const __m256i remainder = _mm256_sub_epi16(x, _mm256_mullo_epi16(n, q));
    n = _mm256_sub_epi16(n, _mm256_cmpgt_epi16(remainder, _mm256_sub_epi16(q, one)));
    const __m256i result = _mm256_sub_epi16(_mm256_xor_si256(n, sign), sign);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(quantized + k), result);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dequantized + k), _mm256_mullo_epi16(result, q));
  }
}
#endif

void RequantizeBlockScalar(const JCOEF* master, JCOEF* quantized, JCOEF* dequantized,
                           const DivisorTable& t) {
  for (int k = 0; k < DCTSIZE2; ++k) {
    const std::int32_t result = DivideRounded(master[k], t, k);
    quantized[k] = static_cast<JCOEF>(result);
    dequantized[k] = static_cast<JCOEF>(result * static_cast<std::int32_t>(t.q[k]));
  }
}

RequantizePath BestRequantizePath() {
#if defined(ZENTRIK_HAS_AVX2_PATH)
  if (__builtin_cpu_supports("avx2")) return RequantizePath::Avx2;
#endif
#if defined(__SSE2__)
  return RequantizePath::Sse2;
#else
  return RequantizePath::Plain;
#endif
}

const RequantizePath kBestPath = BestRequantizePath();

}  // namespace

bool RequantizePathAvailable(RequantizePath path) {
  switch (path) {
    case RequantizePath::Plain:
      return true;
    case RequantizePath::Sse2:
      return kBestPath != RequantizePath::Plain;
    case RequantizePath::Avx2:
      return kBestPath == RequantizePath::Avx2;
  }
  return false;
}

void RequantizeBlockInto(const JCOEF* master, JCOEF* quantized, JCOEF* dequantized,
                         const DivisorTable& t) {
  RequantizeBlockInto(master, quantized, dequantized, t, kBestPath);
}

void RequantizeBlockInto(const JCOEF* master, JCOEF* quantized, JCOEF* dequantized,
                         const DivisorTable& t, RequantizePath path) {
  if (t.vector_divisors) {
    switch (path) {
#if defined(ZENTRIK_HAS_AVX2_PATH)
      case RequantizePath::Avx2:
        RequantizeBlockAvx2(master, quantized, dequantized, t);
        return;
#endif
#if defined(__SSE2__)
      case RequantizePath::Sse2:
        RequantizeBlockVector(master, quantized, dequantized, t);
        return;
#endif
      default:
        break;
    }
  }
  RequantizeBlockScalar(master, quantized, dequantized, t);
}

namespace {

void ApplyLevelThresholdPlain(JCOEF* block, int level) {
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

#if defined(__SSE2__)
// The same rule eight values at a time. Magnitudes are compared as unsigned 16-bit
// values, so that the magnitude 32768 of -32768 stays as the scalar rule keeps it.
void ApplyLevelThresholdVector(JCOEF* block, int level) {
  const __m128i limit = _mm_set1_epi16(static_cast<short>(level));
  const __m128i zero = _mm_setzero_si128();
  const bool snap = level >= 2;
  for (int k = 0; k < DCTSIZE2; k += 8) {
    __m128i* at = reinterpret_cast<__m128i*>(block + k);
    const __m128i h = _mm_loadu_si128(at);
    const __m128i sign = _mm_srai_epi16(h, 15);
    __m128i magnitude = _mm_sub_epi16(_mm_xor_si128(h, sign), sign);
    if (snap) {
      // 4 -> 3, 8 and 9 -> 7, 16..18 -> 15: the top of the next lower category.
      const __m128i is4 = _mm_cmpeq_epi16(magnitude, _mm_set1_epi16(4));
      const __m128i is8or9 = _mm_or_si128(_mm_cmpeq_epi16(magnitude, _mm_set1_epi16(8)),
                                          _mm_cmpeq_epi16(magnitude, _mm_set1_epi16(9)));
      const __m128i from16 = _mm_sub_epi16(magnitude, _mm_set1_epi16(16));
      const __m128i is16to18 = _mm_cmpeq_epi16(_mm_subs_epu16(from16, _mm_set1_epi16(2)), zero);
      magnitude = _mm_sub_epi16(magnitude, _mm_and_si128(is4, _mm_set1_epi16(1)));
      magnitude = _mm_sub_epi16(magnitude,
                                _mm_and_si128(is8or9, _mm_sub_epi16(magnitude, _mm_set1_epi16(7))));
      magnitude = _mm_sub_epi16(
          magnitude, _mm_and_si128(is16to18, _mm_sub_epi16(magnitude, _mm_set1_epi16(15))));
    }
    // Dropped where the magnitude is at most the level.
    const __m128i drop = _mm_cmpeq_epi16(_mm_subs_epu16(magnitude, limit), zero);
    __m128i result = _mm_andnot_si128(drop, _mm_sub_epi16(_mm_xor_si128(magnitude, sign), sign));
    if (k == 0) {
      // The DC stays as it is.
      const __m128i dc = _mm_cvtsi32_si128(0xFFFF);
      result = _mm_or_si128(_mm_andnot_si128(dc, result), _mm_and_si128(dc, h));
    }
    _mm_storeu_si128(at, result);
  }
}
#endif

}  // namespace

void ApplyLevelThreshold(JCOEF* block, int level) { ApplyLevelThreshold(block, level, kBestPath); }

void ApplyLevelThreshold(JCOEF* block, int level, RequantizePath path) {
  if (level <= 0) return;
#if defined(__SSE2__)
  if (path != RequantizePath::Plain && level <= 32767) {
    ApplyLevelThresholdVector(block, level);
    return;
  }
#endif
  ApplyLevelThresholdPlain(block, level);
}

void DequantizeBlock(const JCOEF* quantized, JCOEF* dequantized, const DivisorTable& t) {
#if defined(__SSE2__)
  for (int k = 0; k < DCTSIZE2; k += 8) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(quantized + k));
    const __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t.q + k));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dequantized + k), _mm_mullo_epi16(v, q));
  }
#else
  for (int k = 0; k < DCTSIZE2; ++k)
    dequantized[k] = static_cast<JCOEF>(quantized[k] * static_cast<int>(t.q[k]));
#endif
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
    return index < state.Levels.BlockLevelGrid.size() ? state.Levels.BlockLevelGrid[index] : 0;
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
        return index < state.Levels.ChromaLevelGrid.size() ? state.Levels.ChromaLevelGrid[index]
                                                           : 0;
      }
  }
  return 0;
}

}  // namespace zentrik
