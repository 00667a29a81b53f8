// The segments an output file carries of its source beside the picture: the
// colour profile as APP2 ICC chunks (kept by default; only one of the output's
// own colour space, see OutputProfilesFor) and, when asked, the EXIF
// (orientation 1, GPS tags only when asked) and XMP (GPS properties only when
// asked) packets as APP1 segments. They go right after the start of the file and
// its JFIF segment; a file with none of them to carry is left byte for byte as
// the encoder wrote it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/memory_stream.h"

namespace zentrik {

struct PictureState;

// What the output keeps of the source's data.
struct OutputMetadata {
  bool profile = true;
  bool metadata = false;  // EXIF and XMP
  bool gps = false;       // with metadata: the EXIF's GPS tags and XMP's GPS properties too
};

// The marker segments (each FF, code, length, payload) for the source's data in
// a JPEG file of that many components. A profile whose header names another
// colour space than such a file's (gray for one component, RGB for three, CMYK
// for four) is left out.
std::vector<std::uint8_t> OutputMarkerSegments(std::span<const std::uint8_t> profile,
                                               std::span<const std::uint8_t> exif,
                                               std::span<const std::uint8_t> xmp,
                                               const OutputMetadata& keep, int components);
// For the picture's output held in jpeg, with the profile of its component count
// (with OptimizeSize none where that profile renders as sRGB, see RendersAsSrgb).
std::vector<std::uint8_t> OutputMarkerSegments(const PictureState& state,
                                               const MemoryStream& jpeg);

// The profile the picture's output in the master's colour mode carries (empty
// when none): what a colour-managed viewer shows the saved file through.
const std::vector<std::uint8_t>& OutputProfile(const PictureState& state);

// The component count of the frame of a JPEG file (0 when it has none).
int FrameComponents(const MemoryStream& jpeg);

// Puts the segments into a JPEG file held in jpeg after its SOI and JFIF APP0.
void InsertMarkerSegments(MemoryStream& jpeg, std::span<const std::uint8_t> segments);

}  // namespace zentrik
