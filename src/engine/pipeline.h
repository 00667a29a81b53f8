// The pipeline of the open picture: the fixed order in which the engine's steps
// run for each trigger. Every operation runs to its end on the caller's thread.
// Library failures outside an import arrive as FatalLibraryError (the message has
// been shown); stream failures as StreamError.
//
// A compression pass that fails in any way leaves the picture as the last good
// pass left it: WorkStream holds that pass's output (or nothing when no pass has
// succeeded yet), the views and their captions are unchanged, and the next pass
// runs as if the failed one had never started.
#pragma once

#include <string>

#include "import/report_error.h"

namespace zentrik {

struct PictureState;

// A pass that failed on a library error: the message has been shown and the
// picture is ready for the next pass, so the program may go on.
struct PassFailed : FatalLibraryError {
  using FatalLibraryError::FatalLibraryError;
};

// After a successful import: sets up the grids and builds the master.
void NewPicture(PictureState& state);
// Rebuilds the master in the colour mode of the option boxes and runs a pass. When
// only the pass fails, the picture is open all the same (PictureLoaded, quality
// controls enabled) and the failure is passed on.
void BuildMaster(PictureState& state);
// One compression pass at state.Quality. Its output half runs on the master's
// worker thread, or on the calling thread when no thread can be had. A library
// failure inside the pass arrives as PassFailed; any other failure as it was raised.
void Recompress(PictureState& state);
// Releases the picture's buffers.
void ClearPicture(PictureState& state);
// Sizes the level grids for width x height within the state's pixel limit and
// tells the window that nothing can be undone. A size the grids refuse or memory
// they cannot get is shown and raised as RaiseError (report_error.h) does.
void SetUpLevelGrids(PictureState& state, int width, int height);
// Destroys the preview decoder, forgets its low-colour writer, destroys the table holder.
void ClosePreviewDecoder(PictureState& state);

}  // namespace zentrik
