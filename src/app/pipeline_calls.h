// The engine operations the window triggers, as one replaceable table: the
// program uses the engine's own; the window tests wrap them to count passes
// and to order the background work.
#pragma once

#include <functional>
#include <thread>
#include <utility>

#include "engine/pipeline.h"

namespace zentrik {

struct PictureState;

struct PipelineCalls {
  std::function<PassResult(PictureState&, const PassSettings&)> NewPicture = &zentrik::NewPicture;
  std::function<PassResult(PictureState&, const PassSettings&)> BuildMaster = &zentrik::BuildMaster;
  std::function<PassResult(PictureState&, int quality)> Recompress = &zentrik::Recompress;
  std::function<void(PictureState&)> ClearPicture = &zentrik::ClearPicture;
  // Runs work off the GUI thread (the status bar's metrics): a thread of its own.
  std::function<void(std::function<void()>)> RunInBackground = [](std::function<void()> job) {
    std::thread(std::move(job)).detach();
  };
};

}  // namespace zentrik
