// RegionHistory: a ring of four snapshots of the block level grid plus one redo
// snapshot. The buffers are sized once per picture.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace zentrik {

struct RegionHistory {
  std::array<std::vector<std::uint8_t>, 4> UndoBuffers;
  std::vector<std::uint8_t> RedoBuffer;
  int UndoCount = 0;
  int RedoCount = 0;
  int SlotIndex = 0;
};

}  // namespace zentrik
