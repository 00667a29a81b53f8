// The views' colour management: a picture shown with an RGB or gray colour
// profile (the source's in the source view, the output's in the compressed one)
// is converted from that profile to sRGB (Little CMS), only on the screen; the
// engine's bitmaps, the output and the preview's pixels stay as the decode made
// them. A profile that cannot be used (a CMYK one among them: such a picture's
// pixels are sRGB already) leaves the image as it is.
#pragma once

#include <QImage>
#include <QRect>
#include <cstdint>
#include <memory>
#include <vector>

namespace zentrik {

class DisplayColour {
 public:
  DisplayColour();
  ~DisplayColour();
  DisplayColour(const DisplayColour&) = delete;
  DisplayColour& operator=(const DisplayColour&) = delete;

  // Converts an RGB32 image in place from the profile to sRGB (through a gray
  // one, each pixel's blue stands for its value); an empty profile leaves it alone. The transform is kept for the next image of the same profile.
  void Apply(const std::vector<std::uint8_t>& profile, QImage& image);
  // The same for the pixels of area only (clipped to the image).
  void Apply(const std::vector<std::uint8_t>& profile, QImage& image, const QRect& area);

 private:
  struct Transform;
  std::unique_ptr<Transform> transform_;
  std::vector<std::uint8_t> profile_;
};

}  // namespace zentrik
