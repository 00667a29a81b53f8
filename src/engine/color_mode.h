// The colour mode the master is built in.
#pragma once

#include <cstdint>

namespace zentrik {

enum class ColorModeValue : std::uint8_t { Grayscale = 0, ExtraColor = 1, Standard = 2 };

}  // namespace zentrik
