/*
 * Builds the APP1 and APP2 segments that carry the source's EXIF, XMP and colour profile, and
 * splices them into a finished JPEG held in memory. The overload taking the state reads the
 * component count out of the coded file, picks the profile for that count and hands both to the
 * span overload, which does the serialising. The bytes it returns go to InsertMarkerSegments, so
 * the file has to be coded before either step.
 */
#include "engine/output_markers.h"

#include <algorithm>
#include <cstring>

#include "engine/picture_state.h"
#include "import/colour_profile.h"
#include "import/source_metadata.h"

namespace zentrik {
namespace {

// The two length bytes count themselves, so of the 65535 a length can state, 65533 are left for
// header and data.
constexpr std::size_t kMaxPayload = 0xFFFF - 2;
// What one APP2 chunk holds of the profile after its header, sequence and count.
constexpr std::size_t kIccChunkData = kMaxPayload - kIccChunkHeaderSize - 2;

// The length covers its own two bytes but not the FF and code before them: 100 bytes of data
// without a header give 102, written 00 66. Callers keep header and data together within
// kMaxPayload, as the casts would cut a larger length.
void AppendSegment(std::vector<std::uint8_t>& out, int code,
                   std::span<const std::uint8_t> header, std::span<const std::uint8_t> data) {
  const std::size_t length = 2 + header.size() + data.size();
  out.push_back(0xFF);
  out.push_back(static_cast<std::uint8_t>(code));
  out.push_back(static_cast<std::uint8_t>(length >> 8));
  out.push_back(static_cast<std::uint8_t>(length & 0xFF));
  out.insert(out.end(), header.begin(), header.end());
  out.insert(out.end(), data.begin(), data.end());
}

}  // namespace

// A count of 0 matches no space, so a file in which FrameComponents finds no frame gets no
// profile.
bool FitsComponents(std::span<const std::uint8_t> profile, int components) {
  switch (ProfileSpaceOf(profile)) {
    case ProfileSpace::Gray:
      return components == 1;
    case ProfileSpace::Rgb:
      return components == 3;
    case ProfileSpace::Cmyk:
      return components == 4;
    default:
      return false;
  }
}

std::vector<std::uint8_t> OutputMarkerSegments(std::span<const std::uint8_t> profile,
                                               std::span<const std::uint8_t> exif,
                                               std::span<const std::uint8_t> xmp,
                                               const OutputMetadata& keep, int components) {
  std::vector<std::uint8_t> out;
  if (keep.metadata && !exif.empty()) {
    const std::vector<std::uint8_t> cleaned = ExifForOutput(exif, keep.gps);
    // A packet is not split over segments: one that exceeds a single payload is left out.
    if (!cleaned.empty() && cleaned.size() <= kMaxPayload) AppendSegment(out, 0xE1, {}, cleaned);
  }
  if (keep.metadata && !xmp.empty()) {
    const std::vector<std::uint8_t> cleaned = XmpForOutput(xmp, keep.gps);
    if (!cleaned.empty() && cleaned.size() <= kMaxPayload) AppendSegment(out, 0xE1, {}, cleaned);
  }
  // A profile needing more than 255 chunks cannot be numbered; it is left out.
  const std::size_t chunks = (profile.size() + kIccChunkData - 1) / kIccChunkData;
  // The chunk count is rounded up: an empty profile gives 0 and is skipped, and one byte more than
  // kIccChunkData gives 2.
  if (keep.profile && chunks > 0 && chunks <= 255 && FitsComponents(profile, components)) {
    for (std::size_t k = 0; k < chunks; ++k) {
      std::uint8_t header[kIccChunkHeaderSize + 2];
      std::memcpy(header, kIccChunkHeader, kIccChunkHeaderSize);
      // Chunks are numbered from 1 and each repeats the total, so three chunks carry 1/3, 2/3 and
      // 3/3.
      header[kIccChunkHeaderSize] = static_cast<std::uint8_t>(k + 1);
      header[kIccChunkHeaderSize + 1] = static_cast<std::uint8_t>(chunks);
      const std::size_t begin = k * kIccChunkData;
      const std::size_t size = std::min(kIccChunkData, profile.size() - begin);
      AppendSegment(out, 0xE2, header, profile.subspan(begin, size));
    }
  }
  return out;
}

namespace {

// The profile a file of that many components carries: none when the profile is
// not kept, nor, for Optimise for Size, when it renders as no profile (sRGB) does.
const std::vector<std::uint8_t>& CarriedProfile(const PictureState& state, int components) {
  // Static because a reference is returned: a local vector would be gone before the caller reads
  // it.
  static const std::vector<std::uint8_t> kNone;
  if (!state.KeepInOutput.profile) return kNone;
  if (state.OptimizeSize && state.OutputProfiles.SrgbEquivalent(components)) return kNone;
  return state.OutputProfiles.ForComponents(components);
}

}  // namespace

std::vector<std::uint8_t> OutputMarkerSegments(const PictureState& state,
                                               const MemoryStream& jpeg) {
  // Taken from the coded file rather than from ColorMode, so the profile suits the frame actually
  // written.
  const int components = FrameComponents(jpeg);
  return OutputMarkerSegments(CarriedProfile(state, components), state.SourceExif, state.SourceXmp,
                              state.KeepInOutput, components);
}

const std::vector<std::uint8_t>& OutputProfile(const PictureState& state) {
  // This needs no coded file: grayscale counts as one component, every other mode as three.
  return CarriedProfile(state, state.ColorMode == ColorModeValue::Grayscale ? 1 : 3);
}

int FrameComponents(const MemoryStream& jpeg) {
  const std::vector<std::uint8_t>& file = jpeg.Bytes();
  if (file.size() < 4 || file[0] != 0xFF || file[1] != 0xD8) return 0;
  // Marker and length, four bytes, must lie inside the file before they are read; a byte other
  // than FF where a marker is due ends the walk with 0.
  for (std::size_t at = 2; at + 4 <= file.size() && file[at] == 0xFF;) {
    const int code = file[at + 1];
    const std::size_t length = std::size_t{file[at + 2]} << 8 | file[at + 3];
    // The start-of-frame markers: C0..CF but DHT (C4), JPG (C8) and DAC (CC).
    const bool frame = code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
    // Length (2 bytes), precision (1), height (2) and width (2) come between the marker and the
    // count, hence offset 9 and a length of at least 8.
    if (frame) return length >= 8 && at + 10 <= file.size() ? file[at + 9] : 0;
    // Past the start of scan lies entropy-coded data, which cannot be walked by lengths.
    if (code == 0xDA || length < 2) return 0;
    // The length leaves out the marker's two bytes: a segment at 2 with length 16 leads to 20.
    at += 2 + length;
  }
  return 0;
}

void InsertMarkerSegments(MemoryStream& jpeg, std::span<const std::uint8_t> segments) {
  if (segments.empty()) return;
  const std::vector<std::uint8_t>& file = jpeg.Bytes();
  if (file.size() < 4 || file[0] != 0xFF || file[1] != 0xD8) return;
  std::size_t at = 2;
  // Only an APP0 directly after the SOI is stepped over. If its length runs past the end of the
  // file, the segments go right behind the SOI instead.
  if (file.size() >= 6 && file[2] == 0xFF && file[3] == 0xE0) {
    const std::size_t length = std::size_t{file[4]} << 8 | file[5];
    if (at + 2 + length <= file.size()) at += 2 + length;
  }
  std::vector<std::uint8_t> joined;
  joined.reserve(file.size() + segments.size());
  joined.insert(joined.end(), file.begin(), file.begin() + static_cast<std::ptrdiff_t>(at));
  joined.insert(joined.end(), segments.begin(), segments.end());
  joined.insert(joined.end(), file.begin() + static_cast<std::ptrdiff_t>(at), file.end());
  // The joined copy must be complete by now, since file refers to the stream being replaced.
  jpeg = MemoryStream(std::move(joined));
  // The stream is left at its end, so whoever reads it next has to seek back first.
  jpeg.Seek(jpeg.Size());
}

}  // namespace zentrik
