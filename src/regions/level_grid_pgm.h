// Level grids as PGM images, one pixel per 8 x 8 block: the way to hand a grid to
// the command-line tool and to take the grid of a pass out of it.
//
// Reading accepts the binary (P5) and the text (P2) form with comments in the
// header, any maxval from 1 to 65535 (two bytes per sample above 255 in P5), and
// takes the sample values as levels, so every sample must be 0..3. The image must
// be exactly (width / 8 + 1) x (height / 8 + 1) for the picture. Anything else is
// refused with a message that says what is wrong; the input is never trusted for
// a size. Writing gives binary PGM with maxval 3.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zentrik {

struct LevelGridPgm {
  std::vector<std::uint8_t> cells;  // row-major levels, as BlockLevelGrid holds them
  std::string error;                // empty on success
  bool ok() const { return error.empty(); }
};

// Parses a PGM image for a picture of width x height pixels.
LevelGridPgm ParseLevelGridPgm(std::span<const std::uint8_t> data, int picture_width,
                               int picture_height);

// The most bytes a grid file for a picture of width x height is read to: room for
// the header and its comments, and for each cell a text number with its
// separator and comment or a two-byte sample.
inline constexpr std::int64_t kLevelGridHeaderRoom = 65536;
inline constexpr std::int64_t kLevelGridBytesPerCell = 8;
std::int64_t MaxLevelGridFileBytes(int picture_width, int picture_height);

// Reads and parses a file; a file that cannot be read is an error like any other.
// A file larger than MaxLevelGridFileBytes, or one that does not end (a device, a
// pipe), is refused once that many bytes are read.
LevelGridPgm ReadLevelGridPgm(const std::string& path, int picture_width, int picture_height);

// The grid of a picture of width x height pixels as binary PGM. The grid must hold
// (width / 8 + 1) x (height / 8 + 1) cells.
std::vector<std::uint8_t> FormatLevelGridPgm(std::span<const std::uint8_t> cells, int picture_width,
                                             int picture_height);

// Writes the grid to a file as every output is written (WriteFileAtomically): a
// failed write leaves no half-written file behind, and only a regular file is
// replaced. Returns an error message, empty on success.
std::string WriteLevelGridPgm(const std::string& path, std::span<const std::uint8_t> cells,
                              int picture_width, int picture_height);

}  // namespace zentrik
