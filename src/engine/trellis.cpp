#include "engine/trellis.h"

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/block_requantizer.h"
#include "engine/zigzag_order.h"

namespace zentrik {
namespace {

// Baseline AC magnitudes stay below 2^10.
constexpr int kMaxAcMagnitude = 1023;
constexpr int kEndOfBlock = 0x00;
constexpr int kSixteenZeros = 0xF0;

// The reference trade-off: one bit is worth (kEnergyFloor + mean AC square) /
// kEnergyScale of the weighted squared error below.
constexpr double kEnergyFloor = 5792.61875148;  // 2^12.5
constexpr double kEnergyScale = 275545.276705;  // 10 x 2^14.75
// A subsampled chroma value's error spreads over several pixels of every colour
// channel, so with the standard tables its lambda is smaller. The tuned tables give
// chroma steps as fine as luma's, which spend more on chroma than the eye (and any
// measure of luma detail) gains from it; there the chroma's lambda is larger.
constexpr double kSubsampledChromaStrength = 0.75;
constexpr double kTunedSubsampledChromaStrength = 1.05;
// The perceptual tables' search, tuned with them (bench/tune_tables.py): a
// stronger lambda that grows faster with the block's texture (so smooth blocks,
// where both metrics see every error, keep more), errors weighed nearer to their
// size in steps than to their squared size, and subsampled chroma, whose steps
// the tables already keep as fine as luma's, given up far less than luma. A
// strength that follows the quality, or a table of its own for Cr, saved nothing.
constexpr double kPerceptualStrength = 1.2;
constexpr double kPerceptualSubsampledChromaStrength = 0.4;
constexpr double kPerceptualStepWeightExponent = 0.375;
constexpr double kPerceptualEnergyFloor = 1.5;
constexpr double kPerceptualEnergyPower = 1.6;
constexpr double kInfinite = std::numeric_limits<double>::infinity();

// The standard AC tables.
constexpr std::uint8_t kLumaAcBits[17] = {0, 0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d};
constexpr std::uint8_t kLumaAcValues[162] = {
    0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61,
    0x07, 0x22, 0x71, 0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52,
    0xd1, 0xf0, 0x24, 0x33, 0x62, 0x72, 0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25,
    0x26, 0x27, 0x28, 0x29, 0x2a, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45,
    0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63, 0x64,
    0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x83,
    0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99,
    0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6,
    0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3,
    0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8,
    0xe9, 0xea, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa};
constexpr std::uint8_t kChromaAcBits[17] = {0, 0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77};
constexpr std::uint8_t kChromaAcValues[162] = {
    0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61,
    0x71, 0x13, 0x22, 0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xa1, 0xb1, 0xc1, 0x09, 0x23, 0x33,
    0x52, 0xf0, 0x15, 0x62, 0x72, 0xd1, 0x0a, 0x16, 0x24, 0x34, 0xe1, 0x25, 0xf1, 0x17, 0x18,
    0x19, 0x1a, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44,
    0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63,
    0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a,
    0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97,
    0x98, 0x99, 0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4,
    0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca,
    0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7,
    0xe8, 0xe9, 0xea, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa};

// The standard DC tables.
constexpr std::uint8_t kLumaDcBits[17] = {0, 0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
constexpr std::uint8_t kChromaDcBits[17] = {0, 0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0};
constexpr std::uint8_t kDcValues[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
// Baseline DC differences stay within 11 magnitude bits; the longest code.
constexpr int kMaxDcCategory = 11;
constexpr int kLongestCode = 16;

// The factor on each coefficient's squared error in steps: its step over the mean
// AC step of the table. The error counts as squared error / (step x mean step),
// between the step-relative error (which lets coarse steps lose too much) and the
// plain squared error (which spends too much on them).
inline void StepWeights(const std::uint16_t* q, double* weight, double exponent) {
  int sum = 0;
  for (int k = 1; k < DCTSIZE2; ++k) sum += q[k];
  const double inverse_mean = 63.0 / sum;
  if (exponent == 1.0) {
    for (int k = 0; k < DCTSIZE2; ++k) weight[k] = q[k] * inverse_mean;
    return;
  }
  // Every block of a component has its component's table, and the blocks of the
  // components come in turn: the weights of the last few tables are kept.
  struct Cached {
    std::uint16_t table[DCTSIZE2];
    double exponent = 0;
    double weight[DCTSIZE2];
  };
  constexpr int kCached = 4;
  thread_local Cached cache[kCached];
  thread_local int next = 0;
  for (const Cached& c : cache) {
    if (c.exponent == exponent && std::memcmp(q, c.table, sizeof(c.table)) == 0) {
      std::memcpy(weight, c.weight, sizeof(c.weight));
      return;
    }
  }
  Cached& c = cache[next];
  next = (next + 1) % kCached;
  for (int k = 0; k < DCTSIZE2; ++k) c.weight[k] = std::pow(q[k] * inverse_mean, exponent);
  std::memcpy(c.table, q, sizeof(c.table));
  c.exponent = exponent;
  std::memcpy(weight, c.weight, sizeof(c.weight));
}

inline int MagnitudeBits(int magnitude) {
  int bits = 0;
  while (magnitude) {
    magnitude >>= 1;
    ++bits;
  }
  return bits;
}

// Bits of the symbol (run << 4 | size) with its magnitude bits, or infinite.
inline double SymbolBits(const AcCodeLengths& codes, int run, int size) {
  const int length = codes.length[(run << 4) | size];
  return length ? length + size : kInfinite;
}

// Bits of the sixteen-zero runs in front of a run of zeros.
inline double LongRunBits(const AcCodeLengths& codes, int run) {
  if (run < 16) return 0;
  const int length = codes.length[kSixteenZeros];
  return length ? (run >> 4) * static_cast<double>(length) : kInfinite;
}

}  // namespace

AcCodeLengths AcCodeLengthsOf(const std::uint8_t* bits, const std::uint8_t* huffval) {
  AcCodeLengths codes;
  int index = 0;
  for (int length = 1; length <= 16; ++length)
    for (int n = 0; n < bits[length]; ++n)
      codes.length[huffval[index++]] = static_cast<std::uint8_t>(length);
  return codes;
}

AcCodeLengths StandardAcCodeLengths(int slot) {
  return slot == 0 ? AcCodeLengthsOf(kLumaAcBits, kLumaAcValues)
                   : AcCodeLengthsOf(kChromaAcBits, kChromaAcValues);
}

DcCodeLengths DcCodeLengthsOf(const std::uint8_t* bits, const std::uint8_t* huffval) {
  DcCodeLengths codes;
  int index = 0;
  for (int length = 1; length <= 16; ++length)
    for (int n = 0; n < bits[length]; ++n) {
      const int symbol = huffval[index++];
      if (symbol <= kMaxDcCategory) codes.length[symbol] = static_cast<std::uint8_t>(length);
    }
  return codes;
}

DcCodeLengths StandardDcCodeLengths(int slot) {
  return DcCodeLengthsOf(slot == 0 ? kLumaDcBits : kChromaDcBits, kDcValues);
}

namespace {

inline double DcDifferenceBits(const DcCodeLengths& codes, int difference) {
  int category = MagnitudeBits(difference < 0 ? -difference : difference);
  if (category > kMaxDcCategory) category = kMaxDcCategory;
  const int length = codes.length[category];
  return (length ? length : kLongestCode) + category;
}

inline int RoundedDc(int dc, int q) { return dc >= 0 ? (dc + q / 2) / q : -((-dc + q / 2) / q); }

}  // namespace

double DcRowRateDistortionCost(const int* master_dc, const JCOEF* dc, const double* lambda,
                               int count, int q, const DcCodeLengths& codes, int previous,
                               double weight) {
  double cost = 0;
  for (int i = 0; i < count; ++i) {
    const double error = (master_dc[i] - static_cast<double>(dc[i]) * q) / q;
    cost += weight * error * error + lambda[i] * DcDifferenceBits(codes, dc[i] - previous);
    previous = dc[i];
  }
  return cost;
}

void TrellisQuantizeDcRow(const int* master_dc, const double* lambda, int count, int q,
                          const DcCodeLengths& codes, int previous, JCOEF* dc, double weight) {
  if (count <= 0) return;
  // Candidate k of block i is rounded + k - 1; best[k] the least cost of the row
  // up to block i ending on it, from[i][k] the candidate of block i - 1 behind it.
  constexpr int kCandidates = 3;
  // Baseline DCs: the quantized DC stays within what 11 difference bits can reach.
  constexpr int kMaxDc = 2047;
  std::vector<std::array<std::uint8_t, kCandidates>> from(static_cast<std::size_t>(count));
  std::array<int, kCandidates> last_value{};
  std::array<double, kCandidates> best{};
  for (int i = 0; i < count; ++i) {
    const int rounded = RoundedDc(master_dc[i], q);
    const double scaled = static_cast<double>(master_dc[i]) / q;
    std::array<int, kCandidates> value{};
    std::array<double, kCandidates> next{};
    for (int k = 0; k < kCandidates; ++k) {
      value[k] = rounded + k - 1;
      next[k] = kInfinite;
      if (k != 1 && (value[k] > kMaxDc || value[k] < -kMaxDc)) continue;
      const double error = scaled - value[k];
      const double distortion = weight * error * error;
      if (i == 0) {
        next[k] = distortion + lambda[0] * DcDifferenceBits(codes, value[k] - previous);
        continue;
      }
      for (int j = 0; j < kCandidates; ++j) {
        if (best[j] == kInfinite) continue;
        const double cost =
            best[j] + distortion + lambda[i] * DcDifferenceBits(codes, value[k] - last_value[j]);
        if (cost < next[k]) {
          next[k] = cost;
          from[i][k] = static_cast<std::uint8_t>(j);
        }
      }
    }
    best = next;
    last_value = value;
  }
  int k = 0;
  for (int n = 1; n < kCandidates; ++n)
    if (best[n] < best[k]) k = n;
  for (int i = count - 1; i >= 0; --i) {
    dc[i] = static_cast<JCOEF>(RoundedDc(master_dc[i], q) + k - 1);
    k = from[i][k];
  }
}

double TrellisStrengthForQuality(int, QuantTableSet tables) {
  if (tables == QuantTableSet::Perceptual) return kPerceptualStrength;
  // The steps already follow the quality and the error is weighed by them: a
  // strength falling with the quality on top saved nothing at equal error, and
  // made the low qualities look worse than the rounding pass's.
  return 1.0;
}

double TrellisStepWeight(const std::uint16_t* table, int k, const TrellisShape& shape) {
  double weight[DCTSIZE2];
  StepWeights(table, weight, shape.step_weight_exponent);
  return weight[k];
}

TrellisShape TrellisShapeFor(QuantTableSet tables) {
  TrellisShape shape;
  if (tables != QuantTableSet::Perceptual) return shape;
  shape.step_weight_exponent = kPerceptualStepWeightExponent;
  shape.energy_floor = kPerceptualEnergyFloor;
  shape.energy_power = kPerceptualEnergyPower;
  return shape;
}

double TrellisComponentStrength(double strength, bool subsampled, QuantTableSet tables) {
  if (!subsampled) return strength;
  switch (tables) {
    case QuantTableSet::Tuned:
      return strength * kTunedSubsampledChromaStrength;
    case QuantTableSet::Perceptual:
      return strength * kPerceptualSubsampledChromaStrength;
    case QuantTableSet::Standard:
      break;
  }
  return strength * kSubsampledChromaStrength;
}

double TrellisLambda(const JCOEF* master, double strength, const TrellisShape& shape) {
  double energy = 0;
  for (int k = 1; k < DCTSIZE2; ++k) energy += static_cast<double>(master[k]) * master[k];
  if (shape.energy_floor == 1.0 && shape.energy_power == 1.0)
    return strength * (kEnergyFloor + energy / 63.0) / kEnergyScale;
  const double relative = (shape.energy_floor * kEnergyFloor + energy / 63.0) / kEnergyFloor;
  return strength * std::pow(relative, shape.energy_power) * kEnergyFloor / kEnergyScale;
}

double BlockRateDistortionCost(const JCOEF* master, const JCOEF* quantized,
                               const std::uint16_t* table, const AcCodeLengths& codes,
                               double lambda, const TrellisShape& shape) {
  double weight[DCTSIZE2];
  StepWeights(table, weight, shape.step_weight_exponent);
  double distortion = 0;
  double bits = 0;
  int run = 0;
  for (int i = 1; i < DCTSIZE2; ++i) {
    const int z = kNaturalOrder[i];
    const double q = table[z];
    const double error = (master[z] - quantized[z] * q) / q;
    distortion += weight[z] * error * error;
    const int magnitude = quantized[z] < 0 ? -quantized[z] : quantized[z];
    if (magnitude == 0) {
      ++run;
      continue;
    }
    bits += LongRunBits(codes, run) + SymbolBits(codes, run & 15, MagnitudeBits(magnitude));
    run = 0;
  }
  if (run > 0) {
    const int length = codes.length[kEndOfBlock];
    bits += length ? length : kInfinite;
  }
  return distortion + lambda * bits;
}

void TrellisQuantizeBlock(const JCOEF* master, const DivisorTable& table,
                          const AcCodeLengths& codes, double lambda, JCOEF* quantized,
                          const TrellisShape& shape) {
  // best[i]: the least cost of positions 1..i with position i the last one kept
  // (best[0] = 0: nothing kept yet); value[i] and from[i] the choice behind it.
  double zero_cost[DCTSIZE2];  // cost of positions 1..i all dropped
  double best[DCTSIZE2];
  int value[DCTSIZE2];
  int from[DCTSIZE2];
  int kept[DCTSIZE2];  // the positions that can be kept, in order (0 first)
  int kept_count = 1;
  double weight[DCTSIZE2];
  StepWeights(table.q, weight, shape.step_weight_exponent);
  kept[0] = 0;
  best[0] = 0;
  zero_cost[0] = 0;
  const int dc_q = table.q[0];
  const int dc = master[0];
  quantized[0] = static_cast<JCOEF>(dc >= 0 ? (dc + dc_q / 2) / dc_q : -((-dc + dc_q / 2) / dc_q));
  const int eob_length = codes.length[kEndOfBlock];
  const double eob_bits[2] = {eob_length ? static_cast<double>(eob_length) : kInfinite, 0};
  for (int i = 1; i < DCTSIZE2; ++i) {
    const int z = kNaturalOrder[i];
    const int q = table.q[z];
    const int v = master[z];
    const int x = v < 0 ? -v : v;
    const double scaled = static_cast<double>(x) / q;
    zero_cost[i] = zero_cost[i - 1] + weight[z] * scaled * scaled;
    quantized[z] = 0;
    int rounded = (x + q / 2) / q;
    if (rounded == 0) continue;
    if (rounded > kMaxAcMagnitude) rounded = kMaxAcMagnitude;
    // Candidates: the rounded value and the top of every smaller magnitude category.
    const int categories = MagnitudeBits(rounded);
    int candidate[11];
    double candidate_cost[11];
    for (int k = 0; k < categories; ++k) {
      candidate[k] = k < categories - 1 ? (2 << k) - 1 : rounded;
      const double error = scaled - candidate[k];
      candidate_cost[k] = weight[z] * error * error;
    }
    double least = kInfinite;
    int least_value = 0;
    int least_from = 0;
    for (int n = 0; n < kept_count; ++n) {
      const int j = kept[n];
      if (best[j] == kInfinite) continue;
      const int run = i - 1 - j;
      const double run_bits = LongRunBits(codes, run);
      if (run_bits == kInfinite) continue;
      const double base = best[j] + zero_cost[i - 1] - zero_cost[j] + lambda * run_bits;
      for (int k = 0; k < categories; ++k) {
        const double bits = SymbolBits(codes, run & 15, k + 1);
        if (bits == kInfinite) continue;
        const double cost = base + candidate_cost[k] + lambda * bits;
        if (cost < least) {
          least = cost;
          least_value = candidate[k];
          least_from = j;
        }
      }
    }
    best[i] = least;
    value[i] = v < 0 ? -least_value : least_value;
    from[i] = least_from;
    kept[kept_count++] = i;
  }
  // The block ends after its last kept position; an end of block follows unless
  // that is position 63.
  double least = kInfinite;
  int last = 0;
  for (int n = 0; n < kept_count; ++n) {
    const int j = kept[n];
    if (best[j] == kInfinite) continue;
    const double cost =
        best[j] + zero_cost[DCTSIZE2 - 1] - zero_cost[j] + lambda * eob_bits[j == DCTSIZE2 - 1];
    if (cost < least) {
      least = cost;
      last = j;
    }
  }
  for (int i = last; i > 0; i = from[i]) quantized[kNaturalOrder[i]] = static_cast<JCOEF>(value[i]);
}

}  // namespace zentrik
