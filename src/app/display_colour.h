// The views' colour management: a picture whose source carries an RGB colour
// profile is shown converted from that profile to sRGB (Little CMS), only on the
// screen; the engine's bitmaps, the output and the preview's pixels stay as the
// decode made them. A profile that cannot be used leaves the image as it is.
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

  // Converts an RGB32 image in place from the profile to sRGB; an empty profile
  // leaves it alone. The transform is kept for the next image of the same profile.
  void Apply(const std::vector<std::uint8_t>& profile, QImage& image);
  // The same for the pixels of area only (clipped to the image).
  void Apply(const std::vector<std::uint8_t>& profile, QImage& image, const QRect& area);

 private:
  struct Transform;
  std::unique_ptr<Transform> transform_;
  std::vector<std::uint8_t> profile_;
};

}  // namespace zentrik
