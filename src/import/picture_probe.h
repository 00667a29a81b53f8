// ProbePictureSize: the picture's size as its header declares it, read from the
// first bytes of the file alone, so that a picture the pixel limit refuses is
// refused before the rest of the file is read, and a batch can reserve the
// picture's pixels before it is decoded. The size is the one the reader of the
// type will check (the stored size: a turn does not change the pixel count).
// Nothing is decoded and nothing is allocated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "import/picture_reader.h"

namespace zentrik {

// How many first bytes the probe is given when the file has them: enough for the
// markers a JPEG file may carry before its frame header, the directory a TIFF
// writer puts at the start and the boxes of a HEIF file.
inline constexpr std::size_t kProbeBytes = std::size_t{1} << 20;

struct ProbedSize {
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::int64_t Pixels() const { return width * height; }
};

// The size the header in head declares for a picture read as type (AutoDetect:
// the type the first bytes give), both sides positive; nothing when head does not
// tell (a header that lies past it, one damaged, a JPEG whose height comes later,
// a HEIF file whose meta box is cut; its coded data is not needed). head may be
// the whole file or its first bytes.
std::optional<ProbedSize> ProbePictureSize(std::span<const std::uint8_t> head, ImageFileType type);

}  // namespace zentrik
