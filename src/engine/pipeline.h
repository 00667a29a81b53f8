// The pipeline of the open picture: the fixed order in which the engine's steps
// run for each trigger. Every operation runs to its end on the caller's thread.
// Its inputs come as plain values (PassSettings); it reads no control of the
// front end and sets none: the front end decides what its controls show from
// the results and the state (PictureLoaded, the grids, CanUndo and CanRedo).
// Library failures arrive as FatalLibraryError carrying the message box's
// caption and text, which the front end shows; stream failures as StreamError.
//
// A compression pass that fails in any way leaves the picture as the last good
// pass left it: WorkStream holds that pass's output (or nothing when no pass has
// succeeded yet), the views and their captions are unchanged, and the next pass
// runs as if the failed one had never started. The compressed view's bitmap,
// which the failed pass may have begun to overwrite, is decoded again from the
// output whose preview it showed (the last good output, or the old master's when
// a new master's first pass failed; nothing after a new picture's first pass).
// That costs a decode of the picture on the calling thread, on failure only.
#pragma once

#include <cstdint>
#include <string>

#include "base/errors.h"
#include "engine/color_mode.h"

namespace zentrik {

struct PictureState;

// A pass that failed on a library error: the picture is ready for the next pass,
// so the program may go on once the message has been shown.
struct PassFailed : FatalLibraryError {
  using FatalLibraryError::FatalLibraryError;
};

// What a new master and its passes are made with.
struct PassSettings {
  int quality = 70;
  ColorModeValue mode = ColorModeValue::Standard;
};

// What the last pass made: the output's byte count, the base of its percentage
// (ReferenceSize) and the compressed view's caption. ran is false when there was
// no picture to run a pass on.
struct PassResult {
  bool ran = false;
  std::int64_t output_size = 0;
  std::int64_t reference_size = 0;
  std::string caption;
};

// After a successful import: sets up the grids and builds the master. The grids
// stand (the picture's regions can be edited) once they have been set up, even
// when building the master fails afterwards.
PassResult NewPicture(PictureState& state, const PassSettings& settings);
// Rebuilds the master in the settings' colour mode and runs a pass at their
// quality. When only the pass fails, the picture is open all the same
// (PictureLoaded) and the failure is passed on.
PassResult BuildMaster(PictureState& state, const PassSettings& settings);
// One compression pass at the quality, in the master's colour mode. Its output
// half runs on the master's worker thread, or on the calling thread when no thread
// can be had. A library failure inside the pass arrives as PassFailed; any other
// failure as it was raised.
PassResult Recompress(PictureState& state, int quality);
// Releases the picture's buffers; nothing is left to undo.
void ClearPicture(PictureState& state);
// Sizes the level grids for width x height within the state's pixel limit; the
// history is cleared first, so nothing can be undone. A size the grids refuse or
// memory they cannot get is raised as FatalLibraryError.
void SetUpLevelGrids(PictureState& state, int width, int height);
// Destroys the preview decoder, forgets its low-colour writer, destroys the table holder.
void ClosePreviewDecoder(PictureState& state);
// Frees the preview decoder with its coefficient arrays when no pass is about to
// run: WorkStream, the quality tables it was made with (a progressive save copies
// them), MasterStream and ReferenceSize stay, and the next pass opens the decoder
// again.
void ReleasePassBuffers(PictureState& state);

}  // namespace zentrik
