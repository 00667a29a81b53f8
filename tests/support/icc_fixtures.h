// Colour profiles for the tests, made with Little CMS (RGB, gray and CMYK ones
// that a colour management system can use, and one it cannot), and the PNG chunk
// that carries one, placed right after a PNG file's header chunk.
#pragma once

#include <lcms2.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace zentrik::test {

inline void PutBe32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

// A profile's bytes as Little CMS saves it, with a fixed creation date (it
// writes the clock's), so that two profiles made alike are the same bytes;
// closes the profile.
inline std::vector<std::uint8_t> SavedProfile(cmsHPROFILE profile) {
  cmsUInt32Number size = 0;
  cmsSaveProfileToMem(profile, nullptr, &size);
  std::vector<std::uint8_t> bytes(size);
  cmsSaveProfileToMem(profile, bytes.data(), &size);
  cmsCloseProfile(profile);
  // 2020-01-01 00:00:00: year, month, day, hours, minutes, seconds.
  const std::uint8_t date[12] = {0x07, 0xE4, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0};
  if (bytes.size() >= 36) std::copy(date, date + 12, bytes.begin() + 24);
  return bytes;
}

// A display RGB profile: the primaries of Display P3 (far enough from sRGB's for
// a conversion to show) and one gamma curve for all three channels.
inline std::vector<std::uint8_t> RgbProfile(double gamma = 1.8) {
  const cmsCIExyY d65 = {0.3127, 0.3290, 1.0};
  const cmsCIExyYTRIPLE primaries = {{0.680, 0.320, 1.0}, {0.265, 0.690, 1.0}, {0.150, 0.060, 1.0}};
  cmsToneCurve* curve = cmsBuildGamma(nullptr, gamma);
  cmsToneCurve* curves[3] = {curve, curve, curve};
  cmsHPROFILE profile = cmsCreateRGBProfile(&d65, &primaries, curves);
  cmsFreeToneCurve(curve);
  return SavedProfile(profile);
}

// An RGB profile of the given primaries (red, green, blue xy) and D65 white, with
// the sRGB tone curve or, when gamma > 0, that plain gamma.
inline std::vector<std::uint8_t> RgbProfileOf(const cmsCIExyYTRIPLE& primaries, double gamma) {
  const cmsCIExyY d65 = {0.3127, 0.3290, 1.0};
  const double srgb_curve[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
  cmsToneCurve* curve = gamma > 0 ? cmsBuildGamma(nullptr, gamma)
                                  : cmsBuildParametricToneCurve(nullptr, 4, srgb_curve);
  cmsToneCurve* curves[3] = {curve, curve, curve};
  cmsHPROFILE profile = cmsCreateRGBProfile(&d65, &primaries, curves);
  cmsFreeToneCurve(curve);
  return SavedProfile(profile);
}
inline const cmsCIExyYTRIPLE kSrgbPrimaries = {
    {0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
// sRGB's with the green primary moved by dy (0.0004 moves pure green by 1.5 8-bit
// steps, as the rounded colorants of editors' sRGB profiles do; 0.001 by 4).
inline cmsCIExyYTRIPLE SrgbPrimariesGreenMoved(double dy) {
  return {{0.64, 0.33, 1.0}, {0.30, 0.60 + dy, 1.0}, {0.15, 0.06, 1.0}};
}
inline const cmsCIExyYTRIPLE kDisplayP3Primaries = {
    {0.680, 0.320, 1.0}, {0.265, 0.690, 1.0}, {0.150, 0.060, 1.0}};
inline const cmsCIExyYTRIPLE kAdobeRgbPrimaries = {
    {0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};

// A gray profile with the sRGB tone curve.
inline std::vector<std::uint8_t> SrgbGrayProfile() {
  const double srgb_curve[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
  cmsToneCurve* curve = cmsBuildParametricToneCurve(nullptr, 4, srgb_curve);
  cmsHPROFILE profile = cmsCreateGrayProfile(cmsD50_xyY(), curve);
  cmsFreeToneCurve(curve);
  return SavedProfile(profile);
}

inline std::vector<std::uint8_t> GrayProfile(double gamma = 1.0) {
  cmsToneCurve* curve = cmsBuildGamma(nullptr, gamma);
  cmsHPROFILE profile = cmsCreateGrayProfile(cmsD50_xyY(), curve);
  cmsFreeToneCurve(curve);
  return SavedProfile(profile);
}

// What the CMYK profile below says a CMYK value (ink, 0..1) is in sRGB: the
// plain ink formula with the channels turned round (cyan takes blue, magenta
// red, yellow green), so that a picture converted through it differs plainly
// from one converted by the formula.
inline void CmykProfileColour(const double ink[4], double rgb[3]) {
  rgb[0] = (1 - ink[1]) * (1 - ink[3]);
  rgb[1] = (1 - ink[2]) * (1 - ink[3]);
  rgb[2] = (1 - ink[0]) * (1 - ink[3]);
}

inline int SampleCmykProfile(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) {
  double ink[4], rgb[3];
  for (int i = 0; i < 4; ++i) ink[i] = in[i] / 65535.0;
  CmykProfileColour(ink, rgb);
  cmsCIELab lab;
  cmsDoTransform(static_cast<cmsHTRANSFORM>(cargo), rgb, &lab, 1);
  cmsFloat2LabEncoded(out, &lab);
  return 1;
}

// An output (printer) CMYK profile whose A2B0 table gives CmykProfileColour.
inline std::vector<std::uint8_t> CmykProfile() {
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
  cmsHTRANSFORM to_lab = cmsCreateTransform(srgb, TYPE_RGB_DBL, lab, TYPE_Lab_DBL, INTENT_PERCEPTUAL, 0);
  cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
  cmsSetProfileVersion(profile, 4.3);
  cmsSetDeviceClass(profile, cmsSigOutputClass);
  cmsSetColorSpace(profile, cmsSigCmykData);
  cmsSetPCS(profile, cmsSigLabData);
  cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ());
  cmsPipeline* table = cmsPipelineAlloc(nullptr, 4, 3);
  cmsStage* grid = cmsStageAllocCLut16bit(nullptr, 9, 4, 3, nullptr);
  cmsStageSampleCLut16bit(grid, SampleCmykProfile, to_lab, 0);
  cmsPipelineInsertStage(table, cmsAT_END, cmsStageAllocToneCurves(nullptr, 4, nullptr));
  cmsPipelineInsertStage(table, cmsAT_END, grid);
  cmsPipelineInsertStage(table, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
  cmsWriteTag(profile, cmsSigAToB0Tag, table);
  cmsMLU* description = cmsMLUalloc(nullptr, 1);
  cmsMLUsetASCII(description, "en", "US", "Test CMYK, channels turned round");
  cmsWriteTag(profile, cmsSigProfileDescriptionTag, description);
  cmsMLUfree(description);
  cmsPipelineFree(table);
  cmsDeleteTransform(to_lab);
  cmsCloseProfile(lab);
  cmsCloseProfile(srgb);
  return SavedProfile(profile);
}

// The profile grown to size bytes (when larger) by patterned bytes after its
// tags, its header's size field saying so.
inline std::vector<std::uint8_t> Padded(std::vector<std::uint8_t> profile, std::size_t size) {
  for (std::size_t i = profile.size(); i < size; ++i)
    profile.push_back(static_cast<std::uint8_t>(i * 7 + i / 253));
  PutBe32(profile, 0, static_cast<std::uint32_t>(profile.size()));
  return profile;
}

// A usable RGB profile (RgbProfile) of the given size.
inline std::vector<std::uint8_t> IccProfile(std::size_t size = 3000) {
  return Padded(RgbProfile(), size);
}

// A well-formed ICC header (RGB to XYZ, no tags) and patterned bytes after it:
// no colour management system can use it.
inline std::vector<std::uint8_t> TaglessProfile(std::size_t size = 3000) {
  std::vector<std::uint8_t> profile(size);
  for (std::size_t i = 132; i < size; ++i) profile[i] = static_cast<std::uint8_t>(i * 7 + i / 253);
  PutBe32(profile, 0, static_cast<std::uint32_t>(size));
  PutBe32(profile, 8, 0x02100000);  // version 2.1
  const std::string signatures[] = {"mntr", "RGB ", "XYZ "};
  for (int i = 0; i < 3; ++i) std::copy_n(signatures[i].begin(), 4, profile.begin() + 12 + 4 * i);
  std::copy_n("acsp", 4, profile.begin() + 36);
  // The D50 illuminant; no tags.
  PutBe32(profile, 68, 0x0000F6D6);
  PutBe32(profile, 72, 0x00010000);
  PutBe32(profile, 76, 0x0000D32D);
  PutBe32(profile, 128, 0);
  return profile;
}

// The data of an iCCP chunk: keyword, NUL, compression method 0, zlib stream.
inline std::vector<std::uint8_t> IccpChunkData(const std::vector<std::uint8_t>& profile) {
  const std::string keyword = "Test profile";
  std::vector<std::uint8_t> data(keyword.begin(), keyword.end());
  data.push_back(0);
  data.push_back(0);
  uLongf packed = compressBound(static_cast<uLong>(profile.size()));
  std::vector<std::uint8_t> stream(packed);
  compress2(stream.data(), &packed, profile.data(), static_cast<uLong>(profile.size()), 9);
  data.insert(data.end(), stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(packed));
  return data;
}

// The PNG file with a chunk of the given type and data after its IHDR chunk.
inline std::vector<std::uint8_t> WithChunkAfterHeader(const std::vector<std::uint8_t>& png,
                                                      const std::string& type,
                                                      const std::vector<std::uint8_t>& data) {
  std::vector<std::uint8_t> chunk(8);
  PutBe32(chunk, 0, static_cast<std::uint32_t>(data.size()));
  std::copy_n(type.begin(), 4, chunk.begin() + 4);
  chunk.insert(chunk.end(), data.begin(), data.end());
  chunk.resize(chunk.size() + 4);
  PutBe32(
      chunk, chunk.size() - 4,
      static_cast<std::uint32_t>(crc32(0, chunk.data() + 4, static_cast<uInt>(data.size() + 4))));
  std::vector<std::uint8_t> out(png.begin(), png.begin() + 33);  // signature and IHDR
  out.insert(out.end(), chunk.begin(), chunk.end());
  out.insert(out.end(), png.begin() + 33, png.end());
  return out;
}

// An 8-bit RGB PNG of the given rows (width red, green, blue triplets each; one
// value each for a gray one).
inline std::vector<std::uint8_t> SimplePng(int width, int height,
                                           const std::vector<std::uint8_t>& rgb, bool gray = false) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = gray ? PNG_FORMAT_GRAY : PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), 0, nullptr)) return {};
  std::vector<std::uint8_t> out(size);
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, rgb.data(), 0, nullptr)) return {};
  out.resize(size);
  return out;
}

}  // namespace zentrik::test
