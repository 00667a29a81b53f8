// The engine operations the window triggers, as one replaceable table: the
// program uses the engine's own; the window tests wrap them to count passes.
#pragma once

#include <functional>

#include "engine/pipeline.h"

namespace zentrik {

struct PictureState;

struct PipelineCalls {
  std::function<PassResult(PictureState&, const PassSettings&)> NewPicture = &zentrik::NewPicture;
  std::function<PassResult(PictureState&, const PassSettings&)> BuildMaster = &zentrik::BuildMaster;
  std::function<PassResult(PictureState&, int quality)> Recompress = &zentrik::Recompress;
  std::function<void(PictureState&)> ClearPicture = &zentrik::ClearPicture;
};

}  // namespace zentrik
