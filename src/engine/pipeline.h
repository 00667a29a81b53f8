// The pipeline of the open picture: the fixed order in which the engine's steps
// run for each trigger.
#pragma once

#include <string>

namespace zentrik {

struct PictureState;

// Destroys the preview decoder, forgets its low-colour writer, destroys the table holder.
void ClosePreviewDecoder(PictureState& state);

}  // namespace zentrik
