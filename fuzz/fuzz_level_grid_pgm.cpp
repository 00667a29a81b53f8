// Level grid files come from users: any bytes must give either a grid of the
// picture's shape with levels 0..3 or a message, and a grid read must write back
// to an image that reads as the same grid.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "regions/level_grid_pgm.h"
#include "regions/level_grids.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The first two bytes choose the picture size, so small grids of every shape
  // meet the parser; the rest is the file.
  if (size < 2) return 0;
  const int width = 1 + data[0];
  const int height = 1 + data[1];
  const std::span<const std::uint8_t> file(data + 2, size - 2);

  const zentrik::LevelGridPgm read = zentrik::ParseLevelGridPgm(file, width, height);
  if (!read.ok()) {
    if (!read.cells.empty()) std::abort();
    return 0;
  }
  const zentrik::GridShape shape = zentrik::BlockGridShape(width, height);
  if (read.cells.size() != static_cast<std::size_t>(shape.columns * shape.rows)) std::abort();
  for (std::uint8_t level : read.cells) {
    if (level > 3) std::abort();
  }
  const zentrik::LevelGridPgm again = zentrik::ParseLevelGridPgm(
      zentrik::FormatLevelGridPgm(read.cells, width, height), width, height);
  if (!again.ok() || again.cells != read.cells) std::abort();
  return 0;
}
