// The pipeline of the open picture: the fixed order in which the engine's steps
// run for each trigger. Every operation runs to its end on the caller's thread.
// Library failures outside an import arrive as FatalLibraryError (the message has
// been shown); stream failures as StreamError.
#pragma once

#include <string>

namespace zentrik {

struct PictureState;

// After a successful import: sets up the grids and builds the master.
void NewPicture(PictureState& state);
// Rebuilds the master in the colour mode of the option boxes and runs a pass.
void BuildMaster(PictureState& state);
// One compression pass at state.Quality.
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
