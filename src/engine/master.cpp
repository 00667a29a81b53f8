#include "engine/master.h"

#include "engine/bmp_writer.h"
#include "engine/preview_decoder_object.h"
#include "engine/quality_tables.h"

namespace zentrik {

Master::Master() = default;
Master::~Master() = default;

void Master::Close() {
  // The writer's memory belongs to the decoder's pools: forget it first.
  LowColorWriter.reset();
  PreviewDecoder.reset();
  EmptyBlockStream.reset();
  TableHolder.reset();
  ReopenPreviewDecoder = false;
}

}  // namespace zentrik
