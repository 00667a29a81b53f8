#include "engine/block_requantizer.h"

#include "engine/picture_state.h"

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
}  // namespace

void MakeDivisorTable(const std::uint16_t* table, DivisorTable& out) {
  for (int k = 0; k < DCTSIZE2; ++k) {
    const std::uint64_t q = table[k] ? table[k] : 1;
    out.q[k] = static_cast<std::uint16_t>(q);
    out.reciprocal[k] = ((std::uint64_t{1} << kReciprocalShift) + q - 1) / q;
  }
}

void RequantizeBlockFast(JCOEF* block, const DivisorTable& t) {
  for (int k = 0; k < DCTSIZE2; ++k) {
    const int v = block[k];
    if (v == 0) continue;
    const std::uint64_t half = t.q[k] >> 1;
    const std::uint64_t magnitude = v > 0 ? std::uint64_t(v) : std::uint64_t(-v);
    const int quotient = static_cast<int>(((magnitude + half) * t.reciprocal[k]) >> kReciprocalShift);
    block[k] = static_cast<JCOEF>(v > 0 ? quotient : -quotient);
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
