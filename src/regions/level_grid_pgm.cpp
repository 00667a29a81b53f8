/*
 * Converts between grids of block levels and PGM images, in memory and on disk. Reading a file
 * loads a bounded number of bytes and hands them to the parser, which walks them with one
 * forward-moving cursor: header first, then one sample per cell, then a check for leftovers. The
 * header has to match the grid shape derived from the picture size before any cell storage is
 * allocated. Writing checks the cell count, builds the whole image in memory and then stores it in
 * one step. Failures of the format or the file come back as message text, not as exceptions.
 */
#include "regions/level_grid_pgm.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>

#include "base/safe_file.h"
#include "regions/level_grids.h"

namespace zentrik {
namespace {

// FormatLevelGridPgm writes this same number as a literal maxval, so the two have to change
// together.
constexpr int kMaxLevel = 3;
// No header number of a real grid comes near this; larger ones are refused before
// anything could overflow.
constexpr std::int64_t kMaxHeaderNumber = 1000000000;

bool IsSpace(std::uint8_t c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// A cursor over bytes it does not own, so the data must outlive it. Next and Peek do no bounds
// check: callers test AtEnd or Left first.
class Scanner {
 public:
  explicit Scanner(std::span<const std::uint8_t> data) : data_(data) {}

  // Skips whitespace and '#' comments, which run to the end of the line.
  void SkipSpaceAndComments() {
    while (pos_ < data_.size()) {
      if (IsSpace(data_[pos_])) {
        ++pos_;
      } else if (data_[pos_] == '#') {
        while (pos_ < data_.size() && data_[pos_] != '\n' && data_[pos_] != '\r') ++pos_;
      } else {
        break;
      }
    }
  }

  // A decimal number after optional whitespace and comments; nothing when the next
  // character is not a digit or the number is absurdly large.
  std::optional<std::int64_t> Number() {
    SkipSpaceAndComments();
    if (pos_ >= data_.size() || data_[pos_] < '0' || data_[pos_] > '9') return std::nullopt;
    std::int64_t value = 0;
    while (pos_ < data_.size() && data_[pos_] >= '0' && data_[pos_] <= '9') {
      // The limit is tested after every digit, so value is at most 1000000000 before the
      // multiplication and the result always fits 64 bits.
      value = value * 10 + (data_[pos_++] - '0');
      if (value > kMaxHeaderNumber) return std::nullopt;
    }
    // A number runs up to whitespace, a comment or the end.
    if (pos_ < data_.size() && !IsSpace(data_[pos_]) && data_[pos_] != '#') return std::nullopt;
    return value;
  }

  bool AtEnd() const { return pos_ >= data_.size(); }
  std::size_t Left() const { return data_.size() - pos_; }
  std::uint8_t Next() { return data_[pos_++]; }
  std::uint8_t Peek() const { return data_[pos_]; }

  // Whatever follows the image may only be whitespace (an editor's last newline).
  bool OnlySpaceLeft() const {
    for (std::size_t i = pos_; i < data_.size(); ++i) {
      if (!IsSpace(data_[i])) return false;
    }
    return true;
  }

 private:
  std::span<const std::uint8_t> data_;
  std::size_t pos_ = 0;
};

std::string Size(std::int64_t a, std::int64_t b) {
  return std::to_string(a) + " x " + std::to_string(b);
}

// The result carries no cells, and its non-empty error makes ok() false, so cells parsed before a
// failure never reach the caller.
LevelGridPgm Fail(std::string message) { return {{}, "Level grid: " + std::move(message)}; }

}  // namespace

LevelGridPgm ParseLevelGridPgm(std::span<const std::uint8_t> data, int picture_width,
                               int picture_height) {
  // Needed because the shape formula gives at least one cell even for size 0 (0 / 8 + 1 = 1),
  // which would let a 1 x 1 image pass.
  if (picture_width <= 0 || picture_height <= 0) {
    return Fail("no picture size to read it for (" + Size(picture_width, picture_height) + ")");
  }
  // For example, a 100 x 50 picture needs 100 / 8 + 1 = 13 columns and 50 / 8 + 1 = 7 rows, 91
  // cells.
  const GridShape shape = BlockGridShape(picture_width, picture_height);
  if (data.size() < 2 || data[0] != 'P' || (data[1] != '5' && data[1] != '2')) {
    return Fail("not a PGM image (it must start with P5 or P2)");
  }
  const bool binary = data[1] == '5';
  Scanner scan(data.subspan(2));
  // Without this test "P513 7" would be read as a P5 image of width 13.
  if (!scan.AtEnd() && !IsSpace(scan.Peek()) && scan.Peek() != '#') {
    return Fail("not a PGM image (it must start with P5 or P2)");
  }
  const std::optional<std::int64_t> width = scan.Number();
  const std::optional<std::int64_t> height = scan.Number();
  const std::optional<std::int64_t> maxval = scan.Number();
  if (!width || !height || !maxval) return Fail("bad PGM header (width, height and maxval)");
  if (*maxval < 1 || *maxval > 65535) {
    return Fail("bad PGM maxval " + std::to_string(*maxval) + " (must be 1 to 65535)");
  }
  // From here on the cell count comes from the picture, not from the file, so a forged header
  // cannot make the resize below large.
  if (*width != shape.columns || *height != shape.rows) {
    return Fail("the image is " + Size(*width, *height) + " cells, but a " +
                Size(picture_width, picture_height) + " pixel picture needs " +
                Size(shape.columns, shape.rows));
  }

  const std::int64_t count = std::int64_t{shape.columns} * shape.rows;
  const int sample_bytes = *maxval > 255 ? 2 : 1;
  if (binary) {
    // Exactly one whitespace character separates the header from the samples.
    if (scan.AtEnd() || !IsSpace(scan.Next())) return Fail("bad PGM header (no raster follows)");
    // This one check covers every unchecked Next in the loop below. With 91 two-byte cells, 181
    // bytes are refused as 181 / 2 = 90 of 91 cells.
    if (static_cast<std::int64_t>(scan.Left()) < count * sample_bytes) {
      return Fail("the image data ends early (" + std::to_string(scan.Left() / sample_bytes) +
                  " of " + std::to_string(count) + " cells)");
    }
  }

  LevelGridPgm result;
  result.cells.resize(static_cast<std::size_t>(count));
  for (std::int64_t i = 0; i < count; ++i) {
    std::int64_t value = 0;
    if (binary) {
      value = scan.Next();
      // Two-byte samples have the high byte first: bytes 0 and 2 give 0 * 256 + 2 = 2.
      if (sample_bytes == 2) value = value * 256 + scan.Next();
    } else {
      const std::optional<std::int64_t> number = scan.Number();
      if (!number) {
        // Number does not say why it failed, so skip ahead to tell data that ran out from a
        // character that is no number.
        scan.SkipSpaceAndComments();
        if (scan.AtEnd()) {
          return Fail("the image data ends early (" + std::to_string(i) + " of " +
                      std::to_string(count) + " cells)");
        }
        // Column, then row, both from 0: with 13 columns, i = 15 is cell 2, 1.
        return Fail("cell " + std::to_string(i % shape.columns) + ", " +
                    std::to_string(i / shape.columns) + " is not a number");
      }
      value = *number;
    }
    // Samples are not scaled by maxval. With maxval 255 a 4 is refused, and with maxval 1 so is a
    // 2.
    if (value > kMaxLevel || value > *maxval) {
      return Fail("cell " + std::to_string(i % shape.columns) + ", " +
                  std::to_string(i / shape.columns) + " holds " + std::to_string(value) +
                  " (levels are 0 to " +
                  std::to_string(std::min<std::int64_t>(kMaxLevel, *maxval)) + ")");
    }
    result.cells[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value);
  }
  // Comments may follow the last number of a text image; after a binary raster a '#' counts as
  // extra data.
  if (binary ? !scan.OnlySpaceLeft() : (scan.SkipSpaceAndComments(), !scan.AtEnd())) {
    return Fail("more data than the " + Size(shape.columns, shape.rows) + " cells");
  }
  return result;
}

std::int64_t MaxLevelGridFileBytes(int picture_width, int picture_height) {
  if (picture_width <= 0 || picture_height <= 0) return kLevelGridHeaderRoom;
  const GridShape shape = BlockGridShape(picture_width, picture_height);
  // A 100 x 50 picture gives 65536 + 8 * 91 = 66264 bytes.
  return kLevelGridHeaderRoom + kLevelGridBytesPerCell * std::int64_t{shape.columns} * shape.rows;
}

LevelGridPgm ReadLevelGridPgm(const std::string& path, int picture_width, int picture_height) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return Fail("cannot open " + path);
  // Read in chunks up to what a grid of the picture can take, so that a larger
  // file, or one that never ends, is refused without being read whole.
  const std::int64_t limit = MaxLevelGridFileBytes(picture_width, picture_height);
  std::vector<std::uint8_t> bytes;
  constexpr std::int64_t kChunk = 1 << 16;
  while (file && static_cast<std::int64_t>(bytes.size()) <= limit) {
    const std::size_t start = bytes.size();
    // Reads at most one byte past the limit, which is enough to prove the file too large. With a
    // limit of 66264 the second chunk asks for 66265 - 65536 = 729 bytes.
    const std::int64_t want = std::min<std::int64_t>(kChunk, limit + 1 - std::int64_t(start));
    bytes.resize(start + static_cast<std::size_t>(want));
    file.read(reinterpret_cast<char*>(bytes.data() + start), want);
    // Drops the part of the chunk that a short read left unfilled.
    bytes.resize(start + static_cast<std::size_t>(file.gcount()));
  }
  // Reaching the end of the file sets only eofbit and failbit, so badbit here means a real read
  // error. On some systems a folder opens and fails only when read.
  if (file.bad()) {
    std::error_code ec;
    return Fail("cannot read " + path +
                (std::filesystem::is_directory(path, ec) ? ": it is a folder" : ""));
  }
  if (static_cast<std::int64_t>(bytes.size()) > limit) {
    const GridShape shape = BlockGridShape(std::max(picture_width, 1), std::max(picture_height, 1));
    return Fail(path + " is larger than a grid of " + Size(shape.columns, shape.rows) +
                " cells can be (more than " + std::to_string(limit) + " bytes)");
  }
  LevelGridPgm result = ParseLevelGridPgm(bytes, picture_width, picture_height);
  if (!result.ok()) result.error += " (" + path + ")";
  return result;
}

std::vector<std::uint8_t> FormatLevelGridPgm(std::span<const std::uint8_t> cells, int picture_width,
                                             int picture_height) {
  const GridShape shape = BlockGridShape(picture_width, picture_height);
  // The newline after the 3 is the single whitespace character the parser expects before the
  // samples.
  const std::string header =
      "P5\n" + std::to_string(shape.columns) + " " + std::to_string(shape.rows) + "\n3\n";
  std::vector<std::uint8_t> out(header.begin(), header.end());
  out.insert(out.end(), cells.begin(), cells.end());
  return out;
}

std::string WriteLevelGridPgm(const std::string& path, std::span<const std::uint8_t> cells,
                              int picture_width, int picture_height) {
  const GridShape shape = BlockGridShape(picture_width, picture_height);
  // A wrong count would put a header on the file that does not match its raster.
  if (static_cast<std::int64_t>(cells.size()) != std::int64_t{shape.columns} * shape.rows) {
    return "Level grid: " + std::to_string(cells.size()) + " cells do not make a " +
           Size(shape.columns, shape.rows) + " grid";
  }
  const std::vector<std::uint8_t> bytes = FormatLevelGridPgm(cells, picture_width, picture_height);
  try {
    WriteFileAtomically(path, bytes);
  } catch (const StreamError& e) {
    // Only StreamError becomes a returned message; other exceptions, such as running out of
    // memory, pass to the caller.
    return e.what();
  }
  return {};
}

}  // namespace zentrik
