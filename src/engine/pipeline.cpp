#include "engine/pipeline.h"

#include "engine/picture_state.h"

namespace zentrik {

void ClosePreviewDecoder(PictureState& state) {
  state.LowColorWriter.reset();
  state.PreviewDecoder.reset();
  state.TableHolder.reset();
}

}  // namespace zentrik
