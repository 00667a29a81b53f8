#include "engine/ssimulacra2.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <stdexcept>

#include "engine/metrics.h"
#include "engine/picture_pixels.h"
#include "engine/worker_pool.h"

// The arithmetic is the reference's, fused multiply-adds included; where the
// processor has them the hot loops are built a second time to use them directly.
#if defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__)
#define ZENTRIK_FMA_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
#define ZENTRIK_INLINE inline __attribute__((always_inline))
#else
#define ZENTRIK_FMA_CLONES
#define ZENTRIK_INLINE inline
#endif

namespace zentrik {
namespace {

constexpr int kScales = 6;
constexpr float kC2 = 0.0009f;

// The sums one map gives, per channel: 1-norm and 4-norm terms of SSIM', ringing
// and blurring, in the order the weights take them.
enum Sum { kSsim, kSsim4, kRinging, kRinging4, kBlurring, kBlurring4, kSums };

struct LevelSums {
  std::int64_t pixels = 0;
  double sums[3][kSums] = {};
  void Add(const LevelSums& o) {
    pixels += o.pixels;
    for (int c = 0; c < 3; ++c)
      for (int s = 0; s < kSums; ++s) sums[c][s] += o.sums[c][s];
  }
};
using ScaleSums = std::array<LevelSums, 4>;

// ---------------------------------------------------------------------------
// The recursive Gaussian of "Recursive Implementation of the Gaussian Filter
// Using Truncated Cosine Functions" (Charalampidis 2016): three second-order
// resonators fed by in[n - N - 1] + in[n + N - 1], whose outputs sum to a kernel
// of support [n - N + 1, n + N - 1].

struct RecursiveGaussian {
  int radius = 0;
  float n2[3] = {};
  float d1[3] = {};
  // Along rows four outputs are made at once from the last two: each output's
  // weights of the previous two outputs and of the four inputs, per resonator.
  float mul_prev[3][4] = {};
  float mul_prev2[3][4] = {};
  float mul_in[3][4] = {};
};

RecursiveGaussian MakeGaussian(double sigma) {
  constexpr double kPi = 3.141592653589793238;
  const double radius = std::round(3.2795 * sigma + 0.2546);
  const double pi_div_2r = kPi / (2.0 * radius);
  const double omega[3] = {pi_div_2r, 3.0 * pi_div_2r, 5.0 * pi_div_2r};
  const double p[3] = {1.0 / std::tan(0.5 * omega[0]), -1.0 / std::tan(0.5 * omega[1]),
                       1.0 / std::tan(0.5 * omega[2])};
  const double r[3] = {p[0] * p[0] / std::sin(omega[0]), -p[1] * p[1] / std::sin(omega[1]),
                       p[2] * p[2] / std::sin(omega[2])};
  double rho[3];
  for (int i = 0; i < 3; ++i)
    rho[i] = std::exp(-0.5 * sigma * sigma * omega[i] * omega[i]) / radius;
  const double d13 = p[0] * r[1] - r[0] * p[1];
  const double d35 = p[1] * r[2] - r[1] * p[2];
  const double d51 = p[2] * r[0] - r[2] * p[0];
  const double zeta15 = d35 / d13, zeta35 = d51 / d13;
  // beta = A^-1 gamma, A's rows (p), (r), (zeta15, zeta35, 1).
  const double a[3][3] = {{p[0], p[1], p[2]}, {r[0], r[1], r[2]}, {zeta15, zeta35, 1.0}};
  const double gamma[3] = {1.0, radius * radius - sigma * sigma,
                           zeta15 * rho[0] + zeta35 * rho[1] + rho[2]};
  const double det = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                     a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                     a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
  double inverse[3][3];
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      // Cofactor of a[j][i], over the determinant.
      const int r0 = (j + 1) % 3, r1 = (j + 2) % 3, c0 = (i + 1) % 3, c1 = (i + 2) % 3;
      inverse[i][j] = (a[r0][c0] * a[r1][c1] - a[r0][c1] * a[r1][c0]) / det;
    }
  }
  RecursiveGaussian g;
  g.radius = static_cast<int>(radius);
  for (int i = 0; i < 3; ++i) {
    double beta = 0;
    for (int j = 0; j < 3; ++j) beta += inverse[i][j] * gamma[j];
    const double n2 = -beta * std::cos(omega[i] * (radius + 1.0));
    const double d1 = -2.0 * std::cos(omega[i]);
    g.n2[i] = static_cast<float>(n2);
    g.d1[i] = static_cast<float>(d1);
    const double d_2 = d1 * d1;
    const double prev[4] = {-d1, d_2 - 1.0, -d_2 * d1 + 2.0 * d1, d_2 * d_2 - 3.0 * d_2 + 1.0};
    const double prev2[4] = {-1.0, d1, -d_2 + 1.0, d_2 * d1 - 2.0 * d1};
    const double in[4] = {n2, -d1 * n2, d_2 * n2 - n2, -d_2 * d1 * n2 + 2.0 * d1 * n2};
    for (int lane = 0; lane < 4; ++lane) {
      g.mul_prev[i][lane] = static_cast<float>(prev[lane]);
      g.mul_prev2[i][lane] = static_cast<float>(prev2[lane]);
      g.mul_in[i][lane] = static_cast<float>(in[lane]);
    }
  }
  return g;
}

const RecursiveGaussian& Blur15() {
  static const RecursiveGaussian g = MakeGaussian(1.5);
  return g;
}

// ---------------------------------------------------------------------------
// Colour: 8-bit sRGB to linear, linear sRGB to the positive XYB the maps use.

// The transfer function as the reference applies it: a rational polynomial for
// the curve, on the samples scaled by 1 / 255.
float LinearFromSrgb(std::uint8_t sample) {
  static constexpr float p[5] = {2.200248328e-04f, 1.043637593e-02f, 1.624820318e-01f,
                                 7.961564959e-01f, 8.210152774e-01f};
  static constexpr float q[5] = {2.631846970e-01f, 1.076976492e+00f, 4.987528350e-01f,
                                 -5.512498495e-02f, 6.521209011e-03f};
  const float x = float(sample) * (1.0f / 255);
  if (!(x > 0.04045f)) return x * (1.0f / 12.92f);
  float yp = p[4], yq = q[4];
  for (int k = 3; k >= 0; --k) {
    yp = std::fma(yp, x, p[k]);
    yq = std::fma(yq, x, q[k]);
  }
  return yp / yq;
}

const std::array<float, 256>& LinearTable() {
  static const std::array<float, 256> table = [] {
    std::array<float, 256> t{};
    for (int i = 0; i < 256; ++i) t[i] = LinearFromSrgb(static_cast<std::uint8_t>(i));
    return t;
  }();
  return table;
}

constexpr float kM00 = 0.30f, kM02 = 0.078f, kM01 = 1.0f - kM02 - kM00;
constexpr float kM10 = 0.23f, kM12 = 0.078f, kM11 = 1.0f - kM12 - kM10;
constexpr float kM20 = 0.24342268924547819f, kM21 = 0.20476744424496821f,
                kM22 = 1.0f - kM20 - kM21;
constexpr float kOpsinBias = 0.0037930732552754493f;

// x^(1/3) + add for x >= 0: the bit estimate and Newton steps the reference uses.
ZENTRIK_INLINE float CubeRootAndAdd(float x, float add) {
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(x);
  const std::uint32_t guess = bits == 0 ? 0u : 0x54800000u - (bits >> 23) * 0x002AAAAAu;
  float r = std::bit_cast<float>(guess);
  const float x_3 = (1.0f / 3) * x;
  for (int i = 0; i < 3; ++i) {
    const float r2 = r * r;
    r = std::fma(-x_3, r2 * r2, (4.0f / 3) * r);
  }
  float r2 = r * r;
  r = std::fma(1.0f / 3, std::fma(-x, r2 * r2, r), r);
  r2 = r * r;
  return std::fma(r2, x, add);
}

ZENTRIK_INLINE void PositiveXyb(float r, float g, float b, float& x_out, float& y_out, float& b_out) {
  static const float neg_bias_cbrt = -std::cbrt(kOpsinBias);
  const float l = std::max(std::fma(kM00, r, std::fma(kM01, g, std::fma(kM02, b, kOpsinBias))), 0.0f);
  const float m = std::max(std::fma(kM10, r, std::fma(kM11, g, std::fma(kM12, b, kOpsinBias))), 0.0f);
  const float s = std::max(std::fma(kM20, r, std::fma(kM21, g, std::fma(kM22, b, kOpsinBias))), 0.0f);
  const float lc = CubeRootAndAdd(l, neg_bias_cbrt);
  const float mc = CubeRootAndAdd(m, neg_bias_cbrt);
  const float sc = CubeRootAndAdd(s, neg_bias_cbrt);
  const float x = 0.5f * (lc - mc), y = 0.5f * (lc + mc);
  b_out = (sc - y) + 0.55f;
  x_out = x * 14.0f + 0.42f;
  y_out = y + 0.01f;
}

// ---------------------------------------------------------------------------
// The two pictures at one scale.

// Linear RGB planes of one picture at a scale below 1:1.
struct LinearPlanes {
  int width = 0, height = 0;
  std::vector<float> planes[3];
  const float* Row(int c, int y) const { return planes[c].data() + std::size_t(y) * width; }
  float* Row(int c, int y) { return planes[c].data() + std::size_t(y) * width; }
};

struct ScaleInput {
  int width = 0, height = 0, shift = 0;
  // 1:1: the bitmaps; else the linear planes of both.
  const RgbPixels* bytes[2] = {nullptr, nullptr};
  const LinearPlanes* linear[2] = {nullptr, nullptr};
};

// The quantities the maps need, per channel c at lanes 5c..5c+4: a^2, b^2, ab, a,
// b (a the source, b the distorted picture); a row holds them interleaved, kLanes
// floats a pixel, so one step of a resonator runs on all of them at once.
constexpr int kQuantities = 15;
constexpr int kLanes = 16;

// One output of a row, with the bounds checked.
ZENTRIK_INLINE void BlurSingle(const RecursiveGaussian& g, const float* in, float* out, int size,
                               int n, float (&prev)[3][kLanes], float (&prev2)[3][kLanes]) {
  const int left = n - g.radius - 1, right = n + g.radius - 1;
  float sum[kLanes];
  for (int l = 0; l < kLanes; ++l) {
    sum[l] = (left >= 0 ? in[std::size_t(left) * kLanes + l] : 0.0f) +
             (right < size ? in[std::size_t(right) * kLanes + l] : 0.0f);
  }
  float y[3][kLanes];
  for (int k = 0; k < 3; ++k) {
    const float m_in = g.mul_in[k][0], m2 = g.mul_prev2[k][0], m1 = g.mul_prev[k][0];
    for (int l = 0; l < kLanes; ++l) {
      y[k][l] = std::fma(m1, prev[k][l], std::fma(m2, prev2[k][l], sum[l] * m_in));
      prev2[k][l] = prev[k][l];
      prev[k][l] = y[k][l];
    }
  }
  if (n >= 0) {
    float* o = out + std::size_t(n) * kLanes;
    for (int l = 0; l < kLanes; ++l) o[l] = y[0][l] + (y[1][l] + y[2][l]);
  }
}

// One row blurred, every lane alike. The order of the arithmetic is the
// reference's, whose rounding the score is sensitive to: single outputs at the
// ends, four at a time between.
ZENTRIK_INLINE void BlurRow(const RecursiveGaussian& g, const float* in, float* out, int size) {
  const int radius = g.radius;
  float prev[3][kLanes] = {}, prev2[3][kLanes] = {};
  int n = -radius + 1;
  const int first_aligned = (radius + 1 + 3) / 4 * 4;
  for (; n < std::min(first_aligned, size); ++n) BlurSingle(g, in, out, size, n, prev, prev2);
  for (; n < size - radius + 1 - 3; n += 4) {
    float sum[4][kLanes];
    for (int j = 0; j < 4; ++j) {
      const float* left = in + std::size_t(n + j - radius - 1) * kLanes;
      const float* right = in + std::size_t(n + j + radius - 1) * kLanes;
      for (int l = 0; l < kLanes; ++l) sum[j][l] = left[l] + right[l];
    }
    float y[3][4][kLanes];
    for (int k = 0; k < 3; ++k) {
      for (int j = 0; j < 4; ++j) {
        float* o = y[k][j];
        const float first = g.mul_in[k][j];
        for (int l = 0; l < kLanes; ++l) o[l] = sum[0][l] * first;
        for (int i = 1; i <= j; ++i) {
          const float m = g.mul_in[k][j - i];
          for (int l = 0; l < kLanes; ++l) o[l] = std::fma(m, sum[i][l], o[l]);
        }
        const float m2 = g.mul_prev2[k][j], m1 = g.mul_prev[k][j];
        for (int l = 0; l < kLanes; ++l) o[l] = std::fma(m2, prev2[k][l], o[l]);
        for (int l = 0; l < kLanes; ++l) o[l] = std::fma(m1, prev[k][l], o[l]);
      }
      for (int l = 0; l < kLanes; ++l) {
        prev2[k][l] = y[k][2][l];
        prev[k][l] = y[k][3][l];
      }
    }
    for (int j = 0; j < 4; ++j) {
      float* o = out + std::size_t(n + j) * kLanes;
      for (int l = 0; l < kLanes; ++l) o[l] = y[0][j][l] + (y[1][j][l] + y[2][j][l]);
    }
  }
  for (; n < size; ++n) BlurSingle(g, in, out, size, n, prev, prev2);
}

// One scale, streamed down the picture in batches of rows: the rows a batch needs
// are converted to XYB and blurred along (in parallel over rows), then the columns'
// resonators step down the batch and the maps are taken (in parallel over strips of
// columns). Every row and every column is blurred whole, from its first sample, as
// the reference does: the resonators carry their rounding along, and the SSIM map
// of smooth areas is sensitive to it. The strips' sums are added in their order,
// so the figures do not depend on the threads.
class ScaleMeasure {
 public:
  ScaleMeasure(const ScaleInput& in, const BlockLevels& levels, int picture_width,
               int picture_height)
      : in_(in), levels_(levels), picture_width_(picture_width), picture_height_(picture_height),
        g_(Blur15()), ring_rows_(kBatch + 2 * g_.radius + 1),
        strips_((in.width + kStrip - 1) / kStrip) {
    const std::size_t row = std::size_t(in.width) * kLanes;
    raw_.assign(row * std::size_t(ring_rows_), 0.0f);
    across_.assign(row * std::size_t(ring_rows_), 0.0f);
    state_.assign(row * 6, 0.0f);
    sums_.resize(std::size_t(strips_));
  }

  ScaleSums Run(WorkerPool& pool, const std::atomic<bool>* stop) {
    const int radius = g_.radius, height = in_.height;
    int produced = 0;
    for (int n0 = -radius + 1; n0 < height; n0 += kBatch) {
      if (stop && stop->load(std::memory_order_relaxed)) throw ComparisonStopped();
      const int n1 = std::min(height, n0 + kBatch);
      const int first = produced, last = std::min(height, n1 + radius - 1);
      if (last > first) {
        constexpr int kRowsPerTask = 4;
        pool.Run((last - first + kRowsPerTask - 1) / kRowsPerTask, pool.Threads(),
                 [&](int task, int) {
                   std::vector<std::uint8_t> bytes;
                   const int y0 = first + task * kRowsPerTask;
                   for (int y = y0; y < std::min(last, y0 + kRowsPerTask); ++y)
                     ProduceRow(y, bytes);
                 });
        produced = last;
      }
      pool.Run(strips_, pool.Threads(), [&](int strip, int) { StepDown(strip, n0, n1); });
    }
    ScaleSums total;
    for (const ScaleSums& part : sums_)
      for (int level = 0; level < 4; ++level) total[level].Add(part[level]);
    return total;
  }

 private:
  static constexpr int kBatch = 64;
  static constexpr int kStrip = 64;

  float* Ring(std::vector<float>& plane, int y) {
    return plane.data() + std::size_t(y % ring_rows_) * std::size_t(in_.width) * kLanes;
  }

  // Row y's quantities, and the row blurred along.
  ZENTRIK_FMA_CLONES void ProduceRow(int y, std::vector<std::uint8_t>& bytes) {
    const int width = in_.width;
    float* raw = Ring(raw_, y);
    for (int p = 0; p < 2; ++p) {
      // The picture's XYB goes to lanes 3 + p, 8 + p and 13 + p.
      float* xyb = raw + 3 + p;
      if (in_.bytes[p]) {
        const std::array<float, 256>& lut = LinearTable();
        bytes.resize(std::size_t(width) * 3);
        in_.bytes[p]->ReadRow(y, 0, width, bytes.data());
        for (int i = 0; i < width; ++i) {
          float* v = xyb + std::size_t(i) * kLanes;
          PositiveXyb(lut[bytes[3 * i]], lut[bytes[3 * i + 1]], lut[bytes[3 * i + 2]], v[0], v[5],
                      v[10]);
        }
      } else {
        const LinearPlanes& l = *in_.linear[p];
        const float* r = l.Row(0, y);
        const float* g = l.Row(1, y);
        const float* b = l.Row(2, y);
        for (int i = 0; i < width; ++i) {
          float* v = xyb + std::size_t(i) * kLanes;
          PositiveXyb(r[i], g[i], b[i], v[0], v[5], v[10]);
        }
      }
    }
    for (int i = 0; i < width; ++i) {
      float* v = raw + std::size_t(i) * kLanes;
      for (int c = 0; c < 3; ++c) {
        float* q = v + 5 * c;
        q[0] = q[3] * q[3];
        q[1] = q[4] * q[4];
        q[2] = q[3] * q[4];
      }
      v[15] = 0.0f;
    }
    BlurRow(g_, raw, Ring(across_, y), width);
  }

  // The columns of one strip down rows [n0, n1); the maps of the rows in the picture.
  ZENTRIK_FMA_CLONES void StepDown(int strip, int n0, int n1) {
    const int radius = g_.radius, width = in_.width, height = in_.height;
    const int x0 = strip * kStrip, x1 = std::min(width, x0 + kStrip), w = x1 - x0;
    const int count = w * kLanes;
    float blurred[kStrip * kLanes];
    float sum[kStrip * kLanes];
    double map[3][3][kStrip];  // per channel: SSIM', ringing, blurring
    int source_x[kStrip], levels[kStrip];
    ScaleSums& sums = sums_[std::size_t(strip)];
    // A map pixel's level: the block of the source pixel at the centre of the
    // square it stands for.
    const int half = (1 << in_.shift) / 2;
    for (int i = 0; i < w; ++i)
      source_x[i] = std::min(((x0 + i) << in_.shift) + half, picture_width_ - 1);
    // Per resonator, its last output and the one before, a row of each.
    float* prev[3];
    float* prev2[3];
    for (int k = 0; k < 3; ++k) {
      prev[k] = state_.data() + (std::size_t(2 * k) * width + x0) * kLanes;
      prev2[k] = state_.data() + (std::size_t(2 * k + 1) * width + x0) * kLanes;
    }
    for (int n = n0; n < n1; ++n) {
      const int top = n - radius - 1, bottom = n + radius - 1;
      const float* tr = top >= 0 ? Ring(across_, top) + std::size_t(x0) * kLanes : nullptr;
      const float* br = bottom < height ? Ring(across_, bottom) + std::size_t(x0) * kLanes : nullptr;
      if (tr && br) {
        for (int i = 0; i < count; ++i) sum[i] = tr[i] + br[i];
      } else {
        for (int i = 0; i < count; ++i) sum[i] = tr ? tr[i] : br ? br[i] : 0.0f;
      }
      for (int k = 0; k < 3; ++k) {
        const float n2 = g_.n2[k], neg_d1 = -g_.d1[k];
        float* __restrict p1 = prev[k];
        float* __restrict p2 = prev2[k];
        const float* __restrict in = sum;
        for (int i = 0; i < count; ++i) {
          const float y = std::fma(n2, in[i], std::fma(neg_d1, p1[i], -p2[i]));
          p2[i] = p1[i];
          p1[i] = y;
        }
      }
      if (n < 0) continue;
      for (int i = 0; i < count; ++i) blurred[i] = prev[0][i] + (prev[1][i] + prev[2][i]);
      const float* raw = Ring(raw_, n) + std::size_t(x0) * kLanes;
      for (int c = 0; c < 3; ++c) {
        for (int i = 0; i < w; ++i) {
          const float* v = blurred + i * kLanes + 5 * c;
          const float* r = raw + i * kLanes + 5 * c;
          const float mu1 = v[3], mu2 = v[4];
          const float mu11 = mu1 * mu1, mu22 = mu2 * mu2, mu12 = mu1 * mu2;
          // SSIM without the luma term's denominator: the values are already
          // perceptually spaced (or chroma), so darks need no extra weight.
          const float num_m = 1.0 - (mu1 - mu2) * (mu1 - mu2);
          const float num_s = 2 * (v[2] - mu12) + kC2;
          const float denom_s = (v[0] - mu11) + (v[1] - mu22) + kC2;
          map[c][0][i] = std::max(1.0 - (num_m * num_s / denom_s), 0.0);
          // > 0: the distorted picture has an edge where the source is smooth
          // (ringing, banding, blocking); < 0: the reverse (blurring, smearing).
          const double edge = (1.0 + std::abs(r[4] - mu2)) / (1.0 + std::abs(r[3] - mu1)) - 1.0;
          map[c][1][i] = std::max(edge, 0.0);
          map[c][2][i] = std::max(-edge, 0.0);
        }
      }
      const int source_y = std::min((n << in_.shift) + half, picture_height_ - 1);
      for (int i = 0; i < w; ++i) levels[i] = levels_.At(source_x[i], source_y);
      for (int i = 0; i < w; ++i) {
        LevelSums& l = sums[levels[i]];
        ++l.pixels;
        for (int c = 0; c < 3; ++c) {
          double* s = l.sums[c];
          for (int m = 0; m < 3; ++m) {
            const double d = map[c][m][i], d2 = d * d;
            s[2 * m] += d;
            s[2 * m + 1] += d2 * d2;
          }
        }
      }
    }
  }

  const ScaleInput& in_;
  const BlockLevels& levels_;
  int picture_width_, picture_height_;
  const RecursiveGaussian& g_;
  int ring_rows_;
  int strips_;
  std::vector<float> raw_;     // the rows' quantities, a ring
  std::vector<float> across_;  // the rows blurred along, a ring
  std::vector<float> state_;   // the columns' resonators
  std::vector<ScaleSums> sums_;  // per strip
};

// Halves a picture by 2 x 2 averages in linear RGB; at an odd size the last column
// or row stands in for the missing one. From the bitmap at 1:1, else from planes.
void Downsample(const ScaleInput& in, int p, LinearPlanes& out, WorkerPool& pool) {
  out.width = (in.width + 1) / 2;
  out.height = (in.height + 1) / 2;
  for (auto& plane : out.planes) plane.assign(std::size_t(out.width) * out.height, 0.0f);
  const std::array<float, 256>& lut = LinearTable();
  constexpr int kBandRows = 32;
  const int bands = (out.height + kBandRows - 1) / kBandRows;
  pool.Run(bands, pool.Threads(), [&](int band, int) {
    std::vector<std::uint8_t> bytes[2];
    for (int oy = band * kBandRows; oy < std::min(out.height, (band + 1) * kBandRows); ++oy) {
      const int rows[2] = {std::min(2 * oy, in.height - 1), std::min(2 * oy + 1, in.height - 1)};
      if (in.bytes[p]) {
        for (int iy = 0; iy < 2; ++iy) {
          bytes[iy].resize(std::size_t(in.width) * 3);
          in.bytes[p]->ReadRow(rows[iy], 0, in.width, bytes[iy].data());
        }
      }
      for (int c = 0; c < 3; ++c) {
        float* o = out.Row(c, oy);
        for (int ox = 0; ox < out.width; ++ox) {
          const int cols[2] = {std::min(2 * ox, in.width - 1), std::min(2 * ox + 1, in.width - 1)};
          float sum = 0.0f;
          for (int iy = 0; iy < 2; ++iy) {
            for (int ix = 0; ix < 2; ++ix) {
              sum += in.bytes[p] ? lut[bytes[iy][3 * std::size_t(cols[ix]) + c]]
                                 : in.linear[p]->Row(c, rows[iy])[cols[ix]];
            }
          }
          o[ox] = sum * 0.25f;
        }
      }
    }
  });
}

// The reference tool's weighting of the 108 norms (3 channels x 6 scales x 2 norms x
// 3 maps) and its mapping onto the score.
double Score(const std::vector<std::array<double, 3 * kSums>>& scales) {
  static constexpr double kWeight[108] = {
      0.0,
      0.0007376606707406586,
      0.0,
      0.0,
      0.0007793481682867309,
      0.0,
      0.0,
      0.0004371155730107379,
      0.0,
      1.1041726426657346,
      0.00066284834129271,
      0.00015231632783718752,
      0.0,
      0.0016406437456599754,
      0.0,
      1.8422455520539298,
      11.441172603757666,
      0.0,
      0.0007989109436015163,
      0.000176816438078653,
      0.0,
      1.8787594979546387,
      10.94906990605142,
      0.0,
      0.0007289346991508072,
      0.9677937080626833,
      0.0,
      0.00014003424285435884,
      0.9981766977854967,
      0.00031949755934435053,
      0.0004550992113792063,
      0.0,
      0.0,
      0.0013648766163243398,
      0.0,
      0.0,
      0.0,
      0.0,
      0.0,
      7.466890328078848,
      0.0,
      17.445833984131262,
      0.0006235601634041466,
      0.0,
      0.0,
      6.683678146179332,
      0.00037724407979611296,
      1.027889937768264,
      225.20515300849274,
      0.0,
      0.0,
      19.213238186143016,
      0.0011401524586618361,
      0.001237755635509985,
      176.39317598450694,
      0.0,
      0.0,
      24.43300999870476,
      0.28520802612117757,
      0.0004485436923833408,
      0.0,
      0.0,
      0.0,
      34.77906344483772,
      44.835625328877896,
      0.0,
      0.0,
      0.0,
      0.0,
      0.0,
      0.0,
      0.0,
      0.0,
      0.0008680556573291698,
      0.0,
      0.0,
      0.0,
      0.0,
      0.0,
      0.0005313191874358747,
      0.0,
      0.00016533814161379112,
      0.0,
      0.0,
      0.0,
      0.0,
      0.0,
      0.0004179171803251336,
      0.0017290828234722833,
      0.0,
      0.0020827005846636437,
      0.0,
      0.0,
      8.826982764996862,
      23.19243343998926,
      0.0,
      95.1080498811086,
      0.9863978034400682,
      0.9834382792465353,
      0.0012286405048278493,
      171.2667255897307,
      0.9807858872435379,
      0.0,
      0.0,
      0.0,
      0.0005130064588990679,
      0.0,
      0.00010854057858411537};
  double sum = 0.0;
  std::size_t i = 0;
  for (int c = 0; c < 3; ++c) {
    for (std::size_t scale = 0; scale < scales.size(); ++scale) {
      const double* norms = scales[scale].data() + c * kSums;
      for (int n = 0; n < 2; ++n) {
        sum += kWeight[i++] * std::abs(norms[kSsim + n]);
        sum += kWeight[i++] * std::abs(norms[kRinging + n]);
        sum += kWeight[i++] * std::abs(norms[kBlurring + n]);
      }
    }
  }
  sum *= 0.9562382616834844;
  sum = 2.326765642916932 * sum - 0.020884521182843837 * sum * sum +
        6.248496625763138e-05 * sum * sum * sum;
  if (sum <= 0) return 100.0;
  return 100.0 - 10.0 * std::pow(sum, 0.6276336467831387);
}

// The means and 4-norms of a level's maps at one scale.
std::array<double, 3 * kSums> Norms(const LevelSums& s) {
  std::array<double, 3 * kSums> norms{};
  const double per_pixel = 1.0 / double(s.pixels);
  for (int c = 0; c < 3; ++c) {
    for (int k = 0; k < kSums; k += 2) {
      norms[c * kSums + k] = per_pixel * s.sums[c][k];
      norms[c * kSums + k + 1] = std::sqrt(std::sqrt(per_pixel * s.sums[c][k + 1]));
    }
  }
  return norms;
}

}  // namespace

std::optional<Ssimulacra2Scores> Ssimulacra2(const Bitmap& source, const Bitmap& distorted,
                                             const std::vector<std::uint8_t>& block_levels,
                                             const std::atomic<bool>* stop) {
  CheckComparable(source, distorted);
  const int width = source.Width(), height = source.Height();
  if (width < 8 || height < 8) return std::nullopt;
  const BlockLevels levels(width, height, block_levels);
  WorkerPool& pool = PassPool();
  const RgbPixels pixels[2] = {RgbPixels(source), RgbPixels(distorted)};

  std::vector<ScaleSums> measured;
  LinearPlanes planes[2][2];  // [picture][this scale, the next]
  ScaleInput in;
  in.width = width;
  in.height = height;
  in.bytes[0] = &pixels[0];
  in.bytes[1] = &pixels[1];
  for (int scale = 0; scale < kScales; ++scale) {
    // As the reference does: a scale is measured while the one before is 8 x 8.
    if (in.width < 8 || in.height < 8) break;
    if (scale > 0) {
      for (int p = 0; p < 2; ++p) {
        Downsample(in, p, planes[p][1], pool);
        std::swap(planes[p][0], planes[p][1]);
      }
      in.width = planes[0][0].width;
      in.height = planes[0][0].height;
      in.shift = scale;
      in.bytes[0] = in.bytes[1] = nullptr;
      in.linear[0] = &planes[0][0];
      in.linear[1] = &planes[1][0];
    }
    measured.push_back(ScaleMeasure(in, levels, width, height).Run(pool, stop));
  }

  Ssimulacra2Scores scores;
  auto score_of = [&](int level) -> std::optional<double> {
    std::vector<std::array<double, 3 * kSums>> norms;
    for (const ScaleSums& sums : measured) {
      LevelSums s;
      if (level < 0) {
        for (const LevelSums& l : sums) s.Add(l);
      } else {
        s = sums[level];
      }
      // A level too small to reach a coarse scale is measured at the finer ones.
      if (s.pixels == 0) break;
      norms.push_back(Norms(s));
    }
    if (norms.empty()) return std::nullopt;
    return Score(norms);
  };
  scores.whole = *score_of(-1);
  if (levels.Given()) {
    for (int level = 0; level < 4; ++level) scores.levels[level] = score_of(level);
  }
  return scores;
}

}  // namespace zentrik
