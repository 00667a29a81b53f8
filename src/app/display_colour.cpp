/*
 * Converts the pixels of an RGB32 image from an embedded colour profile to sRGB, in place, through
 * Little CMS. Both Apply calls end in the one that takes an area, which builds a transform when
 * the profile's bytes differ from the last ones and otherwise reuses the one kept. Converted
 * pixels replace the originals, so the same area must not be applied twice.
 */
#include "app/display_colour.h"

#include <lcms2.h>

#include <cstddef>

namespace zentrik {

struct DisplayColour::Transform {
  ~Transform() {
    if (handle) cmsDeleteTransform(handle);
  }
  cmsHTRANSFORM handle = nullptr;
};

namespace {

// Format_RGB32 holds each pixel as 0xffRRGGBB, in memory blue, green, red, alpha.
// A gray picture's pixels hold its value three times: a gray profile reads the
// first of each pixel's four bytes.
constexpr cmsUInt32Number kGrayOfBgra =
    COLORSPACE_SH(PT_GRAY) | CHANNELS_SH(1) | BYTES_SH(1) | EXTRA_SH(3);

// Null when the profile cannot be opened, is neither RGB nor gray, or yields no transform.
cmsHTRANSFORM MakeTransform(const std::vector<std::uint8_t>& profile) {
  cmsHPROFILE source =
      cmsOpenProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(profile.size()));
  if (!source) return nullptr;
  cmsHTRANSFORM transform = nullptr;
  const cmsColorSpaceSignature space = cmsGetColorSpace(source);
  if (space == cmsSigRgbData || space == cmsSigGrayData) {
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    if (srgb) {
      transform = cmsCreateTransform(source, space == cmsSigRgbData ? TYPE_BGRA_8 : kGrayOfBgra,
                                     srgb, TYPE_BGRA_8, INTENT_PERCEPTUAL, 0);
      // A finished transform no longer needs its profiles, so both are closed here whether or not
      // it was made.
      cmsCloseProfile(srgb);
    }
  }
  cmsCloseProfile(source);
  return transform;
}

}  // namespace

DisplayColour::DisplayColour() = default;
// Defined here because unique_ptr needs the complete Transform to delete it.
DisplayColour::~DisplayColour() = default;

void DisplayColour::Apply(const std::vector<std::uint8_t>& profile, QImage& image) {
  Apply(profile, image, image.rect());
}

void DisplayColour::Apply(const std::vector<std::uint8_t>& profile, QImage& image,
                          const QRect& area) {
  if (profile.empty() || image.isNull() || image.format() != QImage::Format_RGB32) return;
  const QRect part = area & image.rect();
  if (part.isEmpty()) return;
  if (!transform_ || profile != profile_) {
    transform_ = std::make_unique<Transform>();
    transform_->handle = MakeTransform(profile);
    // Remembered even when the handle is null, so an unusable profile is not parsed again on each
    // call.
    profile_ = profile;
  }
  if (!transform_->handle) return;
  for (int y = part.top(); y <= part.bottom(); ++y) {
    // Four bytes a pixel: an area starting at column 10 begins 40 bytes into the row.
    uchar* row = image.scanLine(y) + std::ptrdiff_t{4} * part.left();
    cmsDoTransform(transform_->handle, row, row, static_cast<cmsUInt32Number>(part.width()));
  }
}

}  // namespace zentrik
