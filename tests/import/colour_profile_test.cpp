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

}  // namespace
}  // namespace zentrik
