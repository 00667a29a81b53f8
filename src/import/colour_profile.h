// Colour profiles as pictures carry them: the colour space a profile describes,
// whether it can be used at all, the profile each kind of output may carry of
// its source's, and the conversion of CMYK samples through a profile to sRGB.
// Little CMS does the work. Nothing here reports anything: a profile that cannot
// be used counts as absent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace zentrik {

// The data colour space an ICC header names (its bytes 16..19).
enum class ProfileSpace : std::uint8_t { None, Gray, Rgb, Cmyk, Other };

// Larger "profiles" are left out whatever they hold.
inline constexpr std::size_t kMaxProfileBytes = std::size_t{8} << 20;

// None when there is no header to read.
ProfileSpace ProfileSpaceOf(std::span<const std::uint8_t> profile);

// The profile if it can be used, else empty: at most kMaxProfileBytes, at least
// the size its header gives (bytes past that size are cut off), opened by Little
// CMS, of a class a picture embeds (input, display, output or colour space) and a
// gray, RGB or CMYK colour space, and a transform from it to sRGB can be built.
std::vector<std::uint8_t> UsableProfile(std::span<const std::uint8_t> profile);

// The profile each kind of JPEG output may carry of a source whose pixels the
// source's profile describes, each of the output's colour space or empty: the
// source's own when it is of that space; for a one-component output from an RGB
// profile whose three tone curves agree, a gray profile with that curve, and for
// a colour output from a gray profile, an RGB profile with sRGB's primaries and
// the gray profile's curve (either renders the neutral colours the output holds
// as the source's profile does); nothing else. A CMYK source's pixels have been
// converted to sRGB on import, so its profile goes only into a CMYK output (a
// copy of the file's own samples).
struct OutputProfileSet {
  std::vector<std::uint8_t> gray;
  std::vector<std::uint8_t> rgb;
  std::vector<std::uint8_t> cmyk;

  // Whether the gray or RGB one renders as sRGB does (each sample within two
  // 8-bit steps of its sRGB colour), so that a file without it shows the same.
  bool gray_is_srgb = false;
  bool rgb_is_srgb = false;

  // The one for a JPEG file of that many components (none for other counts).
  const std::vector<std::uint8_t>& ForComponents(int components) const;
  bool SrgbEquivalent(int components) const {
    return (components == 1 && gray_is_srgb) || (components == 3 && rgb_is_srgb);
  }
};
OutputProfileSet OutputProfilesFor(std::span<const std::uint8_t> source_profile);

// Whether a gray or RGB profile renders every sample as sRGB does (a gray value v
// as sRGB's (v, v, v)), within two 8-bit steps: a viewer shows a file carrying it
// as one without a profile. False for profiles of other spaces or none.
bool RendersAsSrgb(std::span<const std::uint8_t> profile);

// Converts rows of CMYK samples to sRGB through a CMYK profile (perceptual
// intent). inverted: the samples store their largest value for no ink, as Adobe's
// files do. bits: 8, or 16 for samples of two bytes in the machine's byte order.
class CmykToSrgb {
 public:
  CmykToSrgb(std::span<const std::uint8_t> profile, bool inverted, int bits = 8);
  ~CmykToSrgb();
  CmykToSrgb(const CmykToSrgb&) = delete;
  CmykToSrgb& operator=(const CmykToSrgb&) = delete;

  // False when the profile is no CMYK profile or no transform could be built.
  bool Usable() const { return transform_ != nullptr; }
  // width pixels: 4 x width samples in, 3 x width bytes out (red, green, blue).
  void Convert(const void* cmyk, std::uint8_t* rgb, std::size_t width) const;

 private:
  void* transform_ = nullptr;
};

}  // namespace zentrik
