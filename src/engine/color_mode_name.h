// The colour modes as the command-line tool, its reports and the tests name them.
#pragma once

#include "engine/picture_state.h"

namespace zentrik {

inline const char* ColorModeName(ColorModeValue mode) {
  switch (mode) {
    case ColorModeValue::Grayscale:
      return "grayscale";
    case ColorModeValue::ExtraColor:
      return "extra-color";
    case ColorModeValue::Standard:
      break;
  }
  return "standard";
}

}  // namespace zentrik
