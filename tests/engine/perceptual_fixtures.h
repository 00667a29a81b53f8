// The picture pairs the perceptual metrics are checked on: a photograph-like
// source made in code and distortions of the kinds a JPEG shows (blocking, lost
// detail, noise, a colour shift), all in integer arithmetic so the pixels are the
// same everywhere. The reference tools' scores for them are in the tests' table;
// WritePpm writes a pair out for those tools.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "base/bitmap.h"

namespace zentrik::test {

inline std::uint32_t Hash(std::uint32_t x, std::uint32_t y, std::uint32_t salt) {
  std::uint32_t h = x * 0x9E3779B1u ^ (y + 0x7F4A7C15u) * 0x85EBCA77u ^ salt * 0xC2B2AE3Du;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  return h;
}

inline std::uint8_t Clamp8(int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

inline void SetRgb(Bitmap& b, int x, int y, int r, int g, int bl) {
  std::uint8_t* p = b.TopDownRow(y) + 3 * x;
  p[0] = Clamp8(bl);
  p[1] = Clamp8(g);
  p[2] = Clamp8(r);
}

// Gradients, a disc with a hard edge, stripes and a fine texture.
inline Bitmap PerceptualSource(int width, int height) {
  Bitmap b;
  b.Reset(width, height, 24);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      int r = 40 + 150 * x / std::max(1, width - 1);
      int g = 60 + 120 * y / std::max(1, height - 1);
      int bl = 180 - 100 * (x + y) / std::max(1, width + height - 2);
      const int dx = x - width / 3, dy = y - height / 2, radius = std::min(width, height) / 4;
      if (dx * dx + dy * dy < radius * radius) {
        r = 230 - r / 4;
        g = 90;
        bl = 50;
      }
      if (x > width * 2 / 3 && (y / 3) % 2 == 0) g += 60;
      const int t = int(Hash(x, y, 1) % 25) - 12;
      SetRgb(b, x, y, r + t, g + t, bl + t);
    }
  }
  return b;
}

enum class Distortion { Blocking, Blur, Noise, ColourShift };

inline std::array<std::uint8_t, 3> RgbAt(const Bitmap& b, int x, int y) {
  return b.PixelRgb(std::clamp(x, 0, b.Width() - 1), std::clamp(y, 0, b.Height() - 1));
}

inline Bitmap Distorted(const Bitmap& source, Distortion kind) {
  const int width = source.Width(), height = source.Height();
  Bitmap b;
  b.Reset(width, height, 24);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const auto p = RgbAt(source, x, y);
      int v[3] = {p[0], p[1], p[2]};
      switch (kind) {
        case Distortion::Blocking: {
          // Each pixel halfway to its 8 x 8 block's mean, then coarsely quantized.
          const int bx = x / 8 * 8, by = y / 8 * 8;
          for (int c = 0; c < 3; ++c) {
            int sum = 0, n = 0;
            for (int j = by; j < std::min(height, by + 8); ++j)
              for (int i = bx; i < std::min(width, bx + 8); ++i, ++n) sum += RgbAt(source, i, j)[c];
            v[c] = ((v[c] + sum / n) / 2 + 6) / 12 * 12;
          }
          break;
        }
        case Distortion::Blur:
          for (int c = 0; c < 3; ++c) {
            int sum = 0;
            for (int j = -1; j <= 1; ++j)
              for (int i = -1; i <= 1; ++i) sum += RgbAt(source, x + i, y + j)[c];
            v[c] = (sum + 4) / 9;
          }
          break;
        case Distortion::Noise:
          for (int c = 0; c < 3; ++c) v[c] += int(Hash(x, y, 7 + c) % 13) - 6;
          break;
        case Distortion::ColourShift:
          if (x < width / 2) {
            v[0] += 9;
            v[2] -= 7;
          }
          break;
      }
      SetRgb(b, x, y, v[0], v[1], v[2]);
    }
  }
  return b;
}

inline bool WritePpm(const Bitmap& b, const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  std::fprintf(f, "P6\n%d %d\n255\n", b.Width(), b.Height());
  for (int y = 0; y < b.Height(); ++y) {
    for (int x = 0; x < b.Width(); ++x) {
      const auto p = b.PixelRgb(x, y);
      std::fwrite(p.data(), 1, 3, f);
    }
  }
  return std::fclose(f) == 0;
}

}  // namespace zentrik::test
