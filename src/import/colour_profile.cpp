/*
 * Decides which ICC profiles can be used, derives matching gray and RGB profiles from a usable
 * one, and builds the CMYK to sRGB transform. Little CMS handles are held by small owning structs,
 * so each early return closes what was opened, and a null handle stands for failure throughout.
 * UsableProfile validates raw bytes and is also the last step for profiles built here.
 * OutputProfilesFor copies its source without validating it, so it expects bytes that
 * UsableProfile has returned. Failures surface as empty vectors, false or a null transform.
 */
#include "import/colour_profile.h"

#include <lcms2.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace zentrik {
namespace {

constexpr std::size_t kIccHeaderSize = 128;
// The header and the tag count.
constexpr std::size_t kMinProfileBytes = kIccHeaderSize + 4;

// ICC numbers are stored high byte first whatever the machine's order: the bytes 00 00 0C 48 give
// 3144.
std::uint32_t Be32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// Owns an open profile.
struct Profile {
  explicit Profile(cmsHPROFILE opened) : handle(opened) {}
  // The size is tested before the cast, so it always fits cmsUInt32Number; a span outside the
  // limits leaves the handle null, as a failed open does.
  explicit Profile(std::span<const std::uint8_t> bytes)
      : handle(bytes.size() >= kMinProfileBytes && bytes.size() <= kMaxProfileBytes
                   ? cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size()))
                   : nullptr) {}
  ~Profile() {
    if (handle) cmsCloseProfile(handle);
  }
  // A copy would close the same handle a second time.
  Profile(const Profile&) = delete;
  Profile& operator=(const Profile&) = delete;
  cmsHPROFILE handle;
};

// Owns a transform as Profile owns a profile. Little CMS transforms do not need their profiles
// once created, so the two may be released in either order.
struct Transform {
  explicit Transform(cmsHTRANSFORM made) : handle(made) {}
  ~Transform() {
    if (handle) cmsDeleteTransform(handle);
  }
  Transform(const Transform&) = delete;
  Transform& operator=(const Transform&) = delete;
  cmsHTRANSFORM handle;
};

// The sample layout for a one-row-interleaved 8-bit picture of that space; 0 means a space not
// handled here, on which UsableProfile gives up.
cmsUInt32Number EightBitFormat(cmsColorSpaceSignature space) {
  switch (space) {
    case cmsSigGrayData:
      return TYPE_GRAY_8;
    case cmsSigRgbData:
      return TYPE_RGB_8;
    case cmsSigCmykData:
      return TYPE_CMYK_8;
    default:
      return 0;
  }
}

// Leaves out device link, abstract and named colour profiles, which do not describe the colours of
// a picture's own samples.
bool EmbeddableClass(cmsProfileClassSignature kind) {
  return kind == cmsSigInputClass || kind == cmsSigDisplayClass || kind == cmsSigOutputClass ||
         kind == cmsSigColorSpaceClass;
}

cmsHTRANSFORM TransformToSrgb(cmsHPROFILE source, cmsUInt32Number format, cmsUInt32Number flags) {
  // Closed on return, while the transform made from it lives on; the caller owns that transform
  // and must delete it.
  const Profile srgb(cmsCreate_sRGBProfile());
  if (!srgb.handle) return nullptr;
  return cmsCreateTransform(source, format, srgb.handle, TYPE_RGB_8, INTENT_PERCEPTUAL, flags);
}

std::vector<std::uint8_t> Saved(cmsHPROFILE profile) {
  cmsUInt32Number size = 0;
  // The first call, without a buffer, only measures; the second fills a buffer of that size.
  if (!cmsSaveProfileToMem(profile, nullptr, &size) || size == 0) return {};
  std::vector<std::uint8_t> bytes(size);
  if (!cmsSaveProfileToMem(profile, bytes.data(), &size)) return {};
  bytes.resize(size);
  return bytes;
}

// A profile whose tone curves alone say how it renders: no lookup tables,
// which a colour management system would use in place of the curves.
bool RendersByCurves(cmsHPROFILE profile) {
  for (const cmsTagSignature table : {cmsSigAToB0Tag, cmsSigAToB1Tag, cmsSigAToB2Tag,
                                      cmsSigDToB0Tag, cmsSigDToB1Tag, cmsSigDToB2Tag}) {
    if (cmsIsTag(profile, table)) return false;
  }
  return true;
}

// The curve belongs to the profile: don't free it, and don't use it after the profile is closed.
// Null when the tag is missing or unreadable.
const cmsToneCurve* CurveOf(cmsHPROFILE profile, cmsTagSignature tag) {
  return static_cast<const cmsToneCurve*>(cmsReadTag(profile, tag));
}

// Compares at 257 evenly spaced inputs, both ends included. The tolerance of 1/4096 is about a
// sixteenth of an 8-bit step, enough to let rounding differences in storage pass.
bool SameCurve(const cmsToneCurve* a, const cmsToneCurve* b) {
  constexpr int kSteps = 256;
  for (int i = 0; i <= kSteps; ++i) {
    const float v = static_cast<float>(i) / kSteps;
    if (std::fabs(cmsEvalToneCurveFloat(a, v) - cmsEvalToneCurveFloat(b, v)) > 1.0f / 4096) {
      return false;
    }
  }
  return true;
}

void Describe(cmsHPROFILE profile, const char* text) {
  cmsMLU* description = cmsMLUalloc(nullptr, 1);
  if (!description) return;
  cmsMLUsetASCII(description, "en", "US", text);
  cmsWriteTag(profile, cmsSigProfileDescriptionTag, description);
  // Writing the tag stores a duplicate, so the local text is freed here whether or not the write
  // worked.
  cmsMLUfree(description);
}

// Version 2 profiles are the ones every colour management system reads.
std::vector<std::uint8_t> Finished(cmsHPROFILE made, const char* description) {
  // Takes ownership of the handle, so callers can pass a create call's result directly, null
  // included.
  const Profile profile(made);
  if (!profile.handle) return {};
  cmsSetProfileVersion(profile.handle, 2.1);
  Describe(profile.handle, description);
  return UsableProfile(Saved(profile.handle));
}

std::vector<std::uint8_t> GrayFromRgb(cmsHPROFILE rgb) {
  // Only the curve is carried over, so a profile that also renders through tables would lose part
  // of its behaviour.
  if (!cmsIsMatrixShaper(rgb) || !RendersByCurves(rgb)) return {};
  const cmsToneCurve* red = CurveOf(rgb, cmsSigRedTRCTag);
  const cmsToneCurve* green = CurveOf(rgb, cmsSigGreenTRCTag);
  const cmsToneCurve* blue = CurveOf(rgb, cmsSigBlueTRCTag);
  // Red and blue are each held against green, the curve that is kept; they may therefore differ
  // from each other by up to twice the tolerance.
  if (!red || !green || !blue || !SameCurve(red, green) || !SameCurve(blue, green)) return {};
  return Finished(cmsCreateGrayProfile(cmsD50_xyY(), green),
                  "Gray, the tone curve of the source's RGB profile");
}

// Within two 8-bit steps of sRGB at every sample of a 17-level grid (RGB) or of
// all 256 gray levels, by a 16-bit relative colorimetric transform (the intent
// the matrix-and-curves profiles of cameras and editors render by). sRGB profiles
// as editors embed them differ from the exact one by up to 1.5 steps at the gamut's
// edge (their colorants rounded); sRGB's primaries with a plain gamma of 2.2 differ
// by 8.5 steps in the shadows, Display P3 by over 100.
bool OpenedRendersAsSrgb(cmsHPROFILE profile) {
  const cmsColorSpaceSignature space = cmsGetColorSpace(profile);
  if (space != cmsSigRgbData && space != cmsSigGrayData) return false;
  const bool gray = space == cmsSigGrayData;
  const Profile srgb(cmsCreate_sRGBProfile());
  if (!srgb.handle) return false;
  const Transform transform(cmsCreateTransform(profile, gray ? TYPE_GRAY_16 : TYPE_RGB_16,
                                               srgb.handle, TYPE_RGB_16,
                                               INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE));
  if (!transform.handle) return false;
  std::vector<cmsUInt16Number> in;
  if (gray) {
    // 257 is 65535 / 255, so 8-bit levels map exactly onto 16 bits: 128 becomes 32896 and 255
    // becomes 65535.
    for (int v = 0; v < 256; ++v) in.push_back(static_cast<cmsUInt16Number>(v * 257));
  } else {
    constexpr int kLevels = 17;
    for (int r = 0; r < kLevels; ++r)
      for (int g = 0; g < kLevels; ++g)
        for (int b = 0; b < kLevels; ++b)
          for (const int c : {r, g, b})
            in.push_back(static_cast<cmsUInt16Number>(c * 65535 / (kLevels - 1)));
  }
  // Counts pixels, not values, as cmsDoTransform expects; the output has three values per pixel
  // even for gray input.
  const std::size_t samples = gray ? in.size() : in.size() / 3;
  std::vector<cmsUInt16Number> out(3 * samples);
  cmsDoTransform(transform.handle, in.data(), out.data(), static_cast<cmsUInt32Number>(samples));
  // Two 8-bit steps in 16-bit units, 514: an input of 32896 may come out as 33410 but not as
  // 33411.
  constexpr int kTolerance = 2 * 257;
  for (std::size_t i = 0; i < samples; ++i) {
    for (int c = 0; c < 3; ++c) {
      // A gray value must come out equal in all three channels, so each is compared with the same
      // input.
      const int expected = gray ? in[i] : in[3 * i + c];
      if (std::abs(static_cast<int>(out[3 * i + c]) - expected) > kTolerance) return false;
    }
  }
  return true;
}

std::vector<std::uint8_t> RgbFromGray(cmsHPROFILE gray) {
  if (!RendersByCurves(gray)) return {};
  const cmsToneCurve* curve = CurveOf(gray, cmsSigGrayTRCTag);
  if (!curve) return {};
  const cmsCIExyY d65 = {0.3127, 0.3290, 1.0};
  const cmsCIExyYTRIPLE srgb_primaries = {{0.6400, 0.3300, 1.0}, {0.3000, 0.6000, 1.0},
                                          {0.1500, 0.0600, 1.0}};
  // Little CMS takes pointers to non-const curves here but only copies them, so the source profile
  // keeps its curve. One curve for all three channels keeps equal red, green and blue neutral.
  cmsToneCurve* curves[3] = {const_cast<cmsToneCurve*>(curve), const_cast<cmsToneCurve*>(curve),
                             const_cast<cmsToneCurve*>(curve)};
  return Finished(cmsCreateRGBProfile(&d65, &srgb_primaries, curves),
                  "sRGB primaries, the tone curve of the source's gray profile");
}

}  // namespace

ProfileSpace ProfileSpaceOf(std::span<const std::uint8_t> profile) {
  if (profile.size() < kIccHeaderSize) return ProfileSpace::None;
  // The signature constants are the same four characters as a big-endian number: "GRAY" is
  // 0x47524159. The size check above covers these bytes.
  const std::uint32_t space = Be32(profile.data() + 16);
  switch (space) {
    case cmsSigGrayData:
      return ProfileSpace::Gray;
    case cmsSigRgbData:
      return ProfileSpace::Rgb;
    case cmsSigCmykData:
      return ProfileSpace::Cmyk;
    default:
      return ProfileSpace::Other;
  }
}

std::vector<std::uint8_t> UsableProfile(std::span<const std::uint8_t> profile) {
  if (profile.size() < kMinProfileBytes || profile.size() > kMaxProfileBytes) return {};
  // The header's first four bytes give the profile's size. With 3144 declared, 3200 bytes are cut
  // to 3144, while 3000 bytes are refused as truncated.
  const std::uint32_t declared = Be32(profile.data());
  if (declared < kMinProfileBytes || declared > profile.size()) return {};
  const std::span<const std::uint8_t> bytes = profile.first(declared);
  const Profile opened(bytes);
  if (!opened.handle || !EmbeddableClass(cmsGetDeviceClass(opened.handle))) return {};
  const cmsUInt32Number format = EightBitFormat(cmsGetColorSpace(opened.handle));
  if (format == 0) return {};
  // Opening reads little more than the header and tag directory; building a transform makes Little
  // CMS read the colour tags too. The result converts no pixels, so optimizing it would be wasted
  // work.
  const Transform check(
      TransformToSrgb(opened.handle, format, cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE));
  if (!check.handle) return {};
  return {bytes.begin(), bytes.end()};
}

bool RendersAsSrgb(std::span<const std::uint8_t> profile) {
  const ProfileSpace space = ProfileSpaceOf(profile);
  if (space != ProfileSpace::Gray && space != ProfileSpace::Rgb) return false;
  const Profile opened(profile);
  return opened.handle && OpenedRendersAsSrgb(opened.handle);
}

const std::vector<std::uint8_t>& OutputProfileSet::ForComponents(int components) const {
  // Static because a reference is returned. The other references point into this set and last only
  // as long as it does.
  static const std::vector<std::uint8_t> kNone;
  switch (components) {
    case 1:
      return gray;
    case 3:
      return rgb;
    case 4:
      return cmyk;
    default:
      return kNone;
  }
}

OutputProfileSet OutputProfilesFor(std::span<const std::uint8_t> source_profile) {
  OutputProfileSet profiles;
  const ProfileSpace space = ProfileSpaceOf(source_profile);
  if (space == ProfileSpace::Cmyk) {
    profiles.cmyk.assign(source_profile.begin(), source_profile.end());
    return profiles;
  }
  if (space != ProfileSpace::Gray && space != ProfileSpace::Rgb) return profiles;
  const Profile opened(source_profile);
  if (!opened.handle) return profiles;
  if (space == ProfileSpace::Rgb) {
    profiles.rgb.assign(source_profile.begin(), source_profile.end());
    profiles.gray = GrayFromRgb(opened.handle);
  } else {
    profiles.gray.assign(source_profile.begin(), source_profile.end());
    profiles.rgb = RgbFromGray(opened.handle);
  }
  // Measured on the final bytes, derived profiles included; an empty profile gives false.
  profiles.rgb_is_srgb = RendersAsSrgb(profiles.rgb);
  profiles.gray_is_srgb = RendersAsSrgb(profiles.gray);
  return profiles;
}

CmykToSrgb::CmykToSrgb(std::span<const std::uint8_t> profile, bool inverted, int bits) {
  // Each early return leaves transform_ null, which is what Usable() reports.
  if (bits != 8 && bits != 16) return;
  if (ProfileSpaceOf(profile) != ProfileSpace::Cmyk) return;
  const Profile opened(profile);
  if (!opened.handle || cmsGetColorSpace(opened.handle) != cmsSigCmykData) return;
  const cmsUInt32Number format = bits == 16 ? (inverted ? TYPE_CMYK_16_REV : TYPE_CMYK_16)
                                            : (inverted ? TYPE_CMYK_8_REV : TYPE_CMYK_8);
  // No flags, unlike the check in UsableProfile: this transform runs over whole pictures, so
  // Little CMS may optimize it. Output is 8-bit RGB for 16-bit input too.
  transform_ = TransformToSrgb(opened.handle, format, 0);
}

CmykToSrgb::~CmykToSrgb() {
  // The member is a void pointer so that the header need not include lcms2.h.
  if (transform_) cmsDeleteTransform(static_cast<cmsHTRANSFORM>(transform_));
}

// Call only when Usable() is true. The width is in pixels: 100 pixels read 400 samples, which is
// 800 bytes at 16 bits, and write 300 bytes.
void CmykToSrgb::Convert(const void* cmyk, std::uint8_t* rgb, std::size_t width) const {
  cmsDoTransform(static_cast<cmsHTRANSFORM>(transform_), cmyk, rgb,
                 static_cast<cmsUInt32Number>(width));
}

}  // namespace zentrik
