// The segments an output file carries of its source beside the picture: the
// colour profile as APP2 ICC chunks (kept by default) and, when asked, the EXIF
// (orientation 1, GPS tags only when asked) and XMP packets as APP1 segments.
// They go right after the start of the file and its JFIF segment; a file with
// none of them to carry is left byte for byte as the encoder wrote it.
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
  bool gps = false;       // with metadata: the EXIF's GPS tags too
};

// The marker segments (each FF, code, length, payload) for the source's data.
std::vector<std::uint8_t> OutputMarkerSegments(std::span<const std::uint8_t> profile,
                                               std::span<const std::uint8_t> exif,
                                               std::span<const std::uint8_t> xmp,
                                               const OutputMetadata& keep);
std::vector<std::uint8_t> OutputMarkerSegments(const PictureState& state);

// Puts the segments into a JPEG file held in jpeg after its SOI and JFIF APP0.
void InsertMarkerSegments(MemoryStream& jpeg, std::span<const std::uint8_t> segments);

}  // namespace zentrik
