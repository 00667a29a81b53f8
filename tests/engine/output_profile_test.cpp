// The colour profile an output carries of its source's: only one of the output's
// own colour space (gray for a Grayscale file, RGB for a colour one), one that a
// colour management system can use, derived from the source's when that is of
// the other kind; a CMYK source converted through its profile on import, so that
// its pixels are sRGB and its outputs carry no profile; a lossless copy of a
// JPEG's samples with the profile of its own components.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <tiffio.h>
#include <vector>

#include "engine/headless.h"
#include "engine/picture_state.h"
#include "engine/pipeline.h"
#include "engine/save_output.h"
#include "front_end_import.h"
#include "icc_fixtures.h"
#include "jpeg_test_util.h"
#include "metadata_fixtures.h"
#include "temp_folder.h"
#include "tiff_fixture.h"

namespace zentrik::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr int kWidth = 24;
constexpr int kHeight = 16;

// The component count of a JPEG file's frame.
int Components(const Bytes& jpeg) {
  const std::size_t sof = FindFrameHeader(jpeg);
  return sof == 0 ? 0 : jpeg[sof + 9];
}

std::string SpaceOf(const Bytes& profile) {
  return profile.size() < 20 ? std::string() : std::string(profile.begin() + 16, profile.begin() + 20);
}

// Whether a transform from the profile to sRGB can be built for samples of its space.
bool Transformable(const Bytes& profile) {
  cmsHPROFILE opened = cmsOpenProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(profile.size()));
  if (!opened) return false;
  const cmsColorSpaceSignature space = cmsGetColorSpace(opened);
  const cmsUInt32Number format = space == cmsSigGrayData  ? TYPE_GRAY_8
                                 : space == cmsSigRgbData ? TYPE_RGB_8
                                 : space == cmsSigCmykData ? TYPE_CMYK_8
                                                           : 0;
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  cmsHTRANSFORM transform =
      format ? cmsCreateTransform(opened, format, srgb, TYPE_RGB_8, INTENT_PERCEPTUAL, 0) : nullptr;
  if (transform) cmsDeleteTransform(transform);
  cmsCloseProfile(srgb);
  cmsCloseProfile(opened);
  return transform != nullptr;
}

JpegRecipe JpegRecipeOf(int components, const Bytes& profile, J_COLOR_SPACE space = JCS_UNKNOWN) {
  JpegRecipe recipe;
  recipe.width = kWidth;
  recipe.height = kHeight;
  recipe.components = components;
  recipe.file_space = space;
  recipe.icc_profile = profile;
  return recipe;
}

// A CMYK TIFF (inks stored plainly, 0 for none) carrying the profile.
void WriteCmykTiff(const std::string& path, const Bytes& profile) {
  TiffLayout layout;
  layout.width = kWidth;
  layout.height = kHeight;
  layout.samples = 4;
  layout.photometric = PHOTOMETRIC_SEPARATED;
  layout.profile = profile;
  WriteTiff(path, layout, [](std::uint32_t y, std::vector<std::uint8_t>& row) {
    for (int x = 0; x < kWidth; ++x)
      for (int c = 0; c < 4; ++c)
        row[static_cast<std::size_t>(4 * x + c)] = PatternSample(x + c, int(y), c % 3);
  });
}

enum class Kind { Rgb, Gray, Cmyk, Garbage, Tagless };
const char* NameOf(Kind kind) {
  switch (kind) {
    case Kind::Rgb:
      return "RGB profile";
    case Kind::Gray:
      return "gray profile";
    case Kind::Cmyk:
      return "CMYK profile";
    case Kind::Garbage:
      return "garbage";
    default:
      return "tagless header";
  }
}
Bytes ProfileOfKind(Kind kind) {
  switch (kind) {
    case Kind::Rgb:
      return RgbProfile();
    case Kind::Gray:
      return GrayProfile();
    case Kind::Cmyk:
      return CmykProfile();
    case Kind::Garbage:
      return FakeProfile();
    default:
      return TaglessProfile();
  }
}

TEST(OutputProfile, NoOutputCarriesAProfileOfAnotherColourSpace) {
  const TempFolder folder;
  struct Source {
    const char* name;
    bool cmyk;  // its pixels come converted from CMYK
    std::vector<Kind> kinds;
    // The file carrying the profile, and its name (a TIFF is read by name).
    std::function<std::pair<Bytes, std::string>(const Bytes&)> make;
  };
  const std::vector<Kind> all = {Kind::Rgb, Kind::Gray, Kind::Cmyk, Kind::Garbage, Kind::Tagless};
  const auto jpeg = [](int components, J_COLOR_SPACE space = JCS_UNKNOWN) {
    return [=](const Bytes& profile) {
      return std::pair{EncodeJpeg(JpegRecipeOf(components, profile, space)), std::string("in.jpg")};
    };
  };
  const Source sources[] = {
      {"RGB JPEG", false, all, jpeg(3)},
      {"gray JPEG", false, all, jpeg(1)},
      {"CMYK JPEG", true, all, jpeg(4)},
      {"YCCK JPEG", true, {Kind::Cmyk}, jpeg(4, JCS_YCCK)},
      {"gray PNG", false, {Kind::Gray, Kind::Garbage},
       [](const Bytes& profile) {
         std::vector<std::uint8_t> values(kWidth * kHeight);
         for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<std::uint8_t>(i * 5);
         return std::pair{WithChunkAfterHeader(SimplePng(kWidth, kHeight, values, true), "iCCP",
                                               IccpChunkData(profile)),
                          std::string("in.png")};
       }},
      {"CMYK TIFF", true, {Kind::Cmyk},
       [&folder](const Bytes& profile) {
         const std::string path = folder.File("in.tif");
         WriteCmykTiff(path, profile);
         return std::pair{MemoryStream::LoadFromFile(path)->Bytes(), path};
       }},
  };
  const ColorModeValue modes[] = {ColorModeValue::Standard, ColorModeValue::ExtraColor,
                                  ColorModeValue::Grayscale};
  for (const Source& source : sources) {
    for (const Kind kind : source.kinds) {
      const Bytes profile = ProfileOfKind(kind);
      const auto [bytes, name] = source.make(profile);
      for (const ColorModeValue mode : modes) {
        SCOPED_TRACE(std::string(source.name) + ", " + NameOf(kind) + ", mode " +
                     std::to_string(static_cast<int>(mode)));
        auto o = Import(bytes, name);
        ASSERT_TRUE(o->result.opened) << (o->result.failure ? o->result.failure->what() : "");
        NewPicture(o->state, PassSettings{.mode = mode});
        const Bytes output = o->state.WorkStream->Bytes();
        const bool gray_output = mode == ColorModeValue::Grayscale;
        ASSERT_EQ(Components(output), gray_output ? 1 : 3);
        const Bytes carried = ProfileOf(output);
        if (!carried.empty()) {
          EXPECT_EQ(SpaceOf(carried), gray_output ? "GRAY" : "RGB ");
          EXPECT_TRUE(Transformable(carried));
        }
        // What it carries: the source's own, one derived from it, or none.
        const bool own_space = (kind == Kind::Rgb && !gray_output) || (kind == Kind::Gray && gray_output);
        const bool other_space = (kind == Kind::Rgb && gray_output) || (kind == Kind::Gray && !gray_output);
        if (source.cmyk || !(own_space || other_space)) {
          EXPECT_TRUE(carried.empty());
        } else if (own_space) {
          EXPECT_EQ(carried, profile);
        } else {
          EXPECT_FALSE(carried.empty());
        }
        // The compressed view is shown through what the file carries.
        EXPECT_EQ(OutputProfile(o->state), carried);
      }
    }
  }
}

// sRGB of the value v through a profile: gray v, or RGB (v, v, v).
std::array<int, 3> NeutralInSrgb(const Bytes& profile, int v) {
  cmsHPROFILE opened = cmsOpenProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(profile.size()));
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  const bool gray = cmsGetColorSpace(opened) == cmsSigGrayData;
  cmsHTRANSFORM t = cmsCreateTransform(opened, gray ? TYPE_GRAY_8 : TYPE_RGB_8, srgb, TYPE_RGB_8,
                                       INTENT_PERCEPTUAL, 0);
  const std::uint8_t in[3] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v),
                              static_cast<std::uint8_t>(v)};
  std::uint8_t out[3] = {0, 0, 0};
  if (t) cmsDoTransform(t, in, out, 1);
  if (t) cmsDeleteTransform(t);
  cmsCloseProfile(srgb);
  if (opened) cmsCloseProfile(opened);
  return {out[0], out[1], out[2]};
}

TEST(OutputProfile, ADerivedProfileShowsTheNeutralsAsTheSourcesDoes) {
  struct Case {
    const char* name;
    int components;
    Bytes profile;
    ColorModeValue mode;
  } cases[] = {
      {"RGB gamma 1.8 to Grayscale", 3, RgbProfile(1.8), ColorModeValue::Grayscale},
      {"gray gamma 1.0 to Standard", 1, GrayProfile(1.0), ColorModeValue::Standard},
      {"gray gamma 2.4 to Extra Color", 1, GrayProfile(2.4), ColorModeValue::ExtraColor},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto o = Import(EncodeJpeg(JpegRecipeOf(c.components, c.profile)), "in.jpg");
    ASSERT_TRUE(o->result.opened);
    NewPicture(o->state, PassSettings{.mode = c.mode});
    const Bytes carried = ProfileOf(o->state.WorkStream->Bytes());
    ASSERT_FALSE(carried.empty());
    ASSERT_NE(SpaceOf(carried), SpaceOf(c.profile));
    for (int v = 0; v <= 255; v += 15) {
      const auto want = NeutralInSrgb(c.profile, v);
      const auto got = NeutralInSrgb(carried, v);
      for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], 1) << "value " << v;
    }
  }
}

// The sRGB pixels the CMYK profile gives the samples a standard decode of the file
// finds, converted by Little CMS here.
std::vector<std::uint8_t> ThroughProfile(const Bytes& jpeg, const Bytes& profile) {
  const DecodedJpeg decoded = DecodeJpeg(jpeg);
  EXPECT_TRUE(decoded.ok);
  EXPECT_EQ(decoded.components, 4);
  cmsHPROFILE cmyk = cmsOpenProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(profile.size()));
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  cmsHTRANSFORM t = cmsCreateTransform(cmyk, decoded.adobe ? TYPE_CMYK_8_REV : TYPE_CMYK_8, srgb,
                                       TYPE_RGB_8, INTENT_PERCEPTUAL, 0);
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(3 * decoded.width * decoded.height));
  cmsDoTransform(t, decoded.samples.data(), rgb.data(),
                 static_cast<cmsUInt32Number>(decoded.width * decoded.height));
  cmsDeleteTransform(t);
  cmsCloseProfile(srgb);
  cmsCloseProfile(cmyk);
  return rgb;
}

TEST(OutputProfile, ACmykSourceIsConvertedThroughItsProfile) {
  const Bytes profile = CmykProfile();
  struct Case {
    const char* name;
    JpegRecipe recipe;
  } cases[] = {
      {"Adobe CMYK", JpegRecipeOf(4, profile)},
      {"plain CMYK", [&] {
         JpegRecipe r = JpegRecipeOf(4, profile);
         r.adobe_marker = false;
         return r;
       }()},
      {"YCCK", JpegRecipeOf(4, profile, JCS_YCCK)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes jpeg = EncodeJpeg(c.recipe);
    auto o = Import(jpeg, "in.jpg");
    ASSERT_TRUE(o->result.opened);
    const std::vector<std::uint8_t> want = ThroughProfile(jpeg, profile);
    const Bitmap& source = o->shell.Source()->bitmap;
    int off_the_formula = 0;
    const DecodedJpeg decoded = DecodeJpeg(jpeg);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const auto got = source.PixelRgb(x, y);
        const std::size_t at = static_cast<std::size_t>(3 * (y * kWidth + x));
        ASSERT_EQ(got, (std::array<std::uint8_t, 3>{want[at], want[at + 1], want[at + 2]}))
            << x << "," << y;
        // The plain formula (red from cyan ...) would give other colours.
        const std::uint8_t* s = decoded.samples.data() + 4 * (y * kWidth + x);
        const int k = decoded.adobe ? s[3] : 255 - s[3];
        const int red = ((decoded.adobe ? s[0] : 255 - s[0]) * k + 127) / 255;
        off_the_formula = std::max(off_the_formula, std::abs(got[0] - red));
      }
    EXPECT_GT(off_the_formula, 40);
    // Its pixels are sRGB: the source view shows them as they are, outputs carry no profile.
    EXPECT_EQ(OutputProfile(o->state), Bytes{});
  }

  // Without a usable profile the plain formula stays.
  const Bytes plain = EncodeJpeg(JpegRecipeOf(4, {}));
  auto without = Import(plain, "in.jpg");
  for (const Bytes& unusable : {FakeProfile(), TaglessProfile(), RgbProfile()}) {
    auto o = Import(EncodeJpeg(JpegRecipeOf(4, unusable)), "in.jpg");
    ASSERT_TRUE(o->result.opened);
    EXPECT_TRUE(o->shell.Source()->bitmap.PixelRgb(5, 7) == without->shell.Source()->bitmap.PixelRgb(5, 7));
    NewPicture(o->state, PassSettings{});
    EXPECT_TRUE(ProfileOf(o->state.WorkStream->Bytes()).empty());
  }
}

TEST(OutputProfile, ALosslessCopyCarriesTheProfileOfItsOwnComponents) {
  const TempFolder folder;
  struct Case {
    const char* name;
    int components;
    Bytes profile;
    ColorModeValue mode;
  } cases[] = {
      // The copy keeps the file's four components and its CMYK profile with them.
      {"CMYK", 4, CmykProfile(), ColorModeValue::Standard},
      // The copy is in colour whatever the pass's mode.
      {"RGB, Grayscale pass", 3, RgbProfile(), ColorModeValue::Grayscale},
      {"gray, Standard pass", 1, GrayProfile(), ColorModeValue::Standard},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes jpeg = EncodeJpeg(JpegRecipeOf(c.components, c.profile));
    auto o = Import(jpeg, "in.jpg");
    ASSERT_TRUE(o->result.opened);
    NewPicture(o->state, PassSettings{.mode = c.mode});
    const std::string path = folder.File("copy.jpg");
    SaveLosslessCopy(o->state, MemoryStream(jpeg), path, false);
    const Bytes copy = MemoryStream::LoadFromFile(path)->Bytes();
    EXPECT_EQ(Components(copy), c.components);
    EXPECT_EQ(ProfileOf(copy), c.profile);
  }
}

// Optimise for Size leaves out a profile that renders as no profile does (sRGB,
// and a gray one with sRGB's curve), in the pass's file and in the saved one,
// baseline or progressive; a wide-gamut profile stays, and with the option off
// every profile stays as before.
TEST(OutputProfile, OptimiseForSizeLeavesOutAnSrgbProfileOnly) {
  const TempFolder folder;
  struct Case {
    const char* name;
    int components;
    Bytes profile;
    ColorModeValue mode;
    bool left_out;  // with Optimise for Size
  } cases[] = {
      {"sRGB", 3, SavedProfile(cmsCreate_sRGBProfile()), ColorModeValue::Standard, true},
      {"sRGB, Extra Color", 3, SavedProfile(cmsCreate_sRGBProfile()), ColorModeValue::ExtraColor,
       true},
      {"sRGB made by hand", 3, RgbProfileOf(kSrgbPrimaries, 0), ColorModeValue::Standard, true},
      {"sRGB, Grayscale output", 3, SavedProfile(cmsCreate_sRGBProfile()),
       ColorModeValue::Grayscale, true},
      {"gray, sRGB curve", 1, SrgbGrayProfile(), ColorModeValue::Grayscale, true},
      {"Display P3", 3, RgbProfileOf(kDisplayP3Primaries, 0), ColorModeValue::Standard, false},
      {"Adobe RGB", 3, RgbProfileOf(kAdobeRgbPrimaries, 2.2), ColorModeValue::Standard, false},
      {"gamma 1.8 RGB", 3, RgbProfile(1.8), ColorModeValue::Standard, false},
      {"gray, gamma 1.0", 1, GrayProfile(1.0), ColorModeValue::Grayscale, false},
  };
  for (const Case& c : cases) {
    for (const bool optimize : {false, true}) {
      for (const bool progressive : {false, true}) {
        SCOPED_TRACE(std::string(c.name) + (optimize ? ", Optimise for Size" : "") +
                     (progressive ? ", progressive" : ""));
        auto o = Import(EncodeJpeg(JpegRecipeOf(c.components, c.profile)), "in.jpg");
        ASSERT_TRUE(o->result.opened);
        o->state.OptimizeSize = optimize;
        NewPicture(o->state, PassSettings{.mode = c.mode});
        const bool carried = !(optimize && c.left_out);
        const Bytes expected =
            carried
                ? o->state.OutputProfiles.ForComponents(Components(o->state.WorkStream->Bytes()))
                : Bytes{};
        if (carried) EXPECT_FALSE(expected.empty());
        EXPECT_EQ(ProfileOf(o->state.WorkStream->Bytes()), expected);
        EXPECT_EQ(OutputProfile(o->state), expected);
        const std::string path = folder.File("out.jpg");
        SaveOutput(o->state, path, progressive);
        EXPECT_EQ(ProfileOf(MemoryStream::LoadFromFile(path)->Bytes()), expected);
      }
    }
  }
}

}  // namespace
}  // namespace zentrik::test
