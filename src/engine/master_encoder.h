// EncodeMaster: the one forward transform of a picture and colour mode. Turns the
// working bitmap in WorkStream into MasterJpeg (quality 100, all-one tables) in
// MasterStream, one row at a time through MasterRowBuffer.
//
// Requires: WorkStream holds the working bitmap of PictureWidth x PictureHeight,
// MasterRowBuffer holds 3 * PictureWidth + 10 bytes, MasterStream is empty.
// Library failures throw FatalLibraryError with the message for the front end to show.
#pragma once

#include <cstdint>

namespace zentrik {

struct PictureState;

void EncodeMaster(PictureState& state);

// MasterRowBuffer filled with picture row y (0 = top) in red, green, blue order.
std::uint8_t* ReadMasterRow(PictureState& state, int y);

}  // namespace zentrik
