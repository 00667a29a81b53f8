#include "engine/save_output.h"

#include "base/safe_file.h"
#include "engine/output_encoder.h"
#include "engine/output_markers.h"
#include "engine/picture_state.h"

namespace zentrik {
namespace {

// Clears NoRequantize and drops the transcode's streams however the save ends.
struct ProgressiveScope {
  explicit ProgressiveScope(PictureState& state) : state(state) {}
  ~ProgressiveScope() {
    state.NoRequantize = false;
    state.InputStream.reset();
    state.SaveStream.reset();
  }
  PictureState& state;
};

// Transcodes WorkStream into its progressive form in SaveStream and hands it to use.
template <typename Use>
void WithProgressiveOutput(PictureState& state, Use&& use) {
  ProgressiveScope scope(state);
  state.InputStream = std::make_unique<MemoryStream>(state.WorkStream->Bytes());
  state.InputStream->Seek(0);
  ReplaceStream(state.SaveStream);
  state.NoRequantize = true;
  EncodeProgressive(state);
  // The transcode copies no markers: the output's own go in again.
  InsertMarkerSegments(*state.SaveStream, OutputMarkerSegments(state, *state.SaveStream));
  state.NoRequantize = false;
  state.InputStream.reset();
  state.SaveStream->Seek(0);
  use(*state.SaveStream);
}

}  // namespace

std::int64_t ProgressiveOutputSize(PictureState& state) {
  if (!state.WorkStream || state.WorkStream->Size() == 0) return 0;
  std::int64_t size = 0;
  WithProgressiveOutput(state, [&](const MemoryStream& output) { size = output.Size(); });
  return size;
}

void SaveLosslessCopy(PictureState& state, const MemoryStream& source, const std::string& file_name,
                      bool progressive) {
  ProgressiveScope scope(state);
  state.InputStream = std::make_unique<MemoryStream>(source.Bytes());
  state.InputStream->Seek(0);
  ReplaceStream(state.SaveStream);
  EncodeLosslessCopy(state, progressive);
  InsertMarkerSegments(*state.SaveStream, OutputMarkerSegments(state, *state.SaveStream));
  state.InputStream.reset();
  state.SaveStream->Seek(0);
  WriteFileAtomically(file_name, *state.SaveStream);
}

void EmitOutput(PictureState& state, bool progressive,
                const std::function<void(const MemoryStream&)>& write) {
  // Only a finished pass leaves an output; an empty stream is never one.
  if (!state.WorkStream || state.WorkStream->Size() == 0)
    throw StreamError("No compressed picture to save");
  if (progressive) {
    WithProgressiveOutput(state, write);
    return;
  }
  state.WorkStream->Seek(0);
  write(*state.WorkStream);
}

void SaveOutput(PictureState& state, const std::string& file_name, bool progressive) {
  EmitOutput(state, progressive,
             [&](const MemoryStream& stream) { WriteFileAtomically(file_name, stream); });
}

}  // namespace zentrik
