// Which colour profiles a picture hands on: only those a colour management
// system can use, of a sane size, cut to the size their header gives.
#include "import/colour_profile.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <vector>

#include "icc_fixtures.h"

namespace zentrik {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Garbage(std::size_t size) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 31 + i / 251);
  return bytes;
}

TEST(UsableProfile, KeepsOnlyWhatAColourManagementSystemCanUse) {
  const Bytes rgb = test::RgbProfile();
  Bytes trailing = rgb;
  trailing.insert(trailing.end(), 100, 0xAB);
  Bytes truncated = rgb;
  truncated.resize(rgb.size() - 10);
  Bytes declared_tiny = rgb;
  test::PutBe32(declared_tiny, 0, 100);
  struct Case {
    const char* name;
    Bytes profile;
    Bytes expected;
  } cases[] = {
      {"RGB", rgb, rgb},
      {"gray", test::GrayProfile(), test::GrayProfile()},
      {"CMYK", test::CmykProfile(), test::CmykProfile()},
      {"padded after its tags", test::IccProfile(70000), test::IccProfile(70000)},
      {"bytes past its size cut off", trailing, rgb},
      {"the largest kept", test::Padded(rgb, kMaxProfileBytes), test::Padded(rgb, kMaxProfileBytes)},
      {"too large", test::Padded(rgb, kMaxProfileBytes + 1), {}},
      {"cut short", truncated, {}},
      {"header size below a header's", declared_tiny, {}},
      {"header without tags", test::TaglessProfile(132), {}},
      {"header, no tags, patterned bytes", test::TaglessProfile(3000), {}},
      {"garbage filling 255 chunks", Garbage(255 * 65519), {}},
      {"garbage", Garbage(5000), {}},
      {"empty", {}, {}},
      {"device link", test::SavedProfile(cmsCreateInkLimitingDeviceLink(cmsSigCmykData, 300)), {}},
      {"abstract Lab", test::SavedProfile(cmsCreateLab4Profile(nullptr)), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(UsableProfile(c.profile), c.expected);
  }
}

TEST(UsableProfile, ItsColourSpaceIsTheHeaders) {
  EXPECT_EQ(ProfileSpaceOf(test::RgbProfile()), ProfileSpace::Rgb);
  EXPECT_EQ(ProfileSpaceOf(test::GrayProfile()), ProfileSpace::Gray);
  EXPECT_EQ(ProfileSpaceOf(test::CmykProfile()), ProfileSpace::Cmyk);
  EXPECT_EQ(ProfileSpaceOf(test::SavedProfile(cmsCreateLab4Profile(nullptr))), ProfileSpace::Other);
  EXPECT_EQ(ProfileSpaceOf(Bytes(127, 0)), ProfileSpace::None);
}

// A profile that renders as sRGB does may be left out of a file (a viewer shows
// the file the same without it); a wide-gamut one, another tone curve, or a
// profile of another space may not.
TEST(RendersAsSrgb, OnlyProfilesThatShowWhatNoProfileShows) {
  struct Case {
    const char* name;
    Bytes profile;
    bool srgb;
  };
  const Case cases[] = {
      {"Little CMS's sRGB", test::SavedProfile(cmsCreate_sRGBProfile()), true},
      {"sRGB primaries and curve, made by hand", test::RgbProfileOf(test::kSrgbPrimaries, 0), true},
      {"sRGB padded after its tags",
       test::Padded(test::SavedProfile(cmsCreate_sRGBProfile()), 3144), true},
      {"sRGB, colorants rounded", test::RgbProfileOf(test::SrgbPrimariesGreenMoved(0.0004), 0),
       true},
      {"sRGB, green moved by 0.001", test::RgbProfileOf(test::SrgbPrimariesGreenMoved(0.001), 0),
       false},
      {"sRGB primaries, gamma 2.2", test::RgbProfileOf(test::kSrgbPrimaries, 2.2), false},
      {"Display P3 (sRGB curve)", test::RgbProfileOf(test::kDisplayP3Primaries, 0), false},
      {"Adobe RGB (1998)", test::RgbProfileOf(test::kAdobeRgbPrimaries, 2.2), false},
      {"gray, sRGB curve", test::SrgbGrayProfile(), true},
      {"gray, gamma 1.0", test::GrayProfile(1.0), false},
      {"gray, gamma 2.2", test::GrayProfile(2.2), false},
      {"CMYK", test::CmykProfile(), false},
      {"garbage", Garbage(3000), false},
      {"none", {}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(RendersAsSrgb(c.profile), c.srgb) << c.name;
}

// The output set says which of its profiles render as sRGB: an sRGB source's
// RGB one and the gray one with its curve made from it.
TEST(RendersAsSrgb, TheOutputSetMarksItsSrgbProfiles) {
  const OutputProfileSet srgb = OutputProfilesFor(test::SavedProfile(cmsCreate_sRGBProfile()));
  EXPECT_TRUE(srgb.SrgbEquivalent(3));
  EXPECT_TRUE(srgb.SrgbEquivalent(1));
  const OutputProfileSet p3 = OutputProfilesFor(test::RgbProfileOf(test::kDisplayP3Primaries, 0));
  EXPECT_FALSE(p3.SrgbEquivalent(3));
  EXPECT_TRUE(p3.SrgbEquivalent(1)) << "its gray profile has sRGB's curve";
  const OutputProfileSet gray = OutputProfilesFor(test::SrgbGrayProfile());
  EXPECT_TRUE(gray.SrgbEquivalent(1));
  EXPECT_TRUE(gray.SrgbEquivalent(3));
  const OutputProfileSet cmyk = OutputProfilesFor(test::CmykProfile());
  EXPECT_FALSE(cmyk.SrgbEquivalent(4));
}

}  // namespace
}  // namespace zentrik
