#include "engine/pipeline.h"

#include "engine/master_encoder.h"
#include "engine/picture_state.h"

namespace zentrik {

void ClosePreviewDecoder(PictureState& state) {
  state.LowColorWriter.reset();
  state.PreviewDecoder.reset();
  state.TableHolder.reset();
}

void ClearPicture(PictureState& state) {
  ClosePreviewDecoder(state);
  state.BlockLevelGrid.clear();
  state.ChromaLevelGrid.clear();
  state.MasterRowBuffer.clear();
  state.WorkStream.reset();
  state.InputStream.reset();
  state.NoRequantize = true;
}

void NewPicture(PictureState& state) {
  state.GridSize = (state.PictureHeight / 8 + 1) * (state.PictureWidth / 8 + 1);
  ClearPicture(state);
  state.shell->EnsureView(ViewKind::Compressed).Prepare(state.PictureWidth, state.PictureHeight);
  state.BlockLevelGrid.assign(static_cast<std::size_t>(state.GridSize), 0);
  state.ChromaLevelGrid.assign(
      static_cast<std::size_t>((state.PictureHeight / 16 + 1) * (state.PictureWidth / 16 + 1)), 0);
  state.shell->EnableRegionControls();
  BuildMaster(state);
}

void BuildMaster(PictureState& state) {
  Shell& shell = *state.shell;
  shell.ShowBusyCursor();
  ClosePreviewDecoder(state);
  state.ColorMode = shell.ExtraColorChecked()  ? ColorModeValue::ExtraColor
                    : shell.GrayscaleChecked() ? ColorModeValue::Grayscale
                                               : ColorModeValue::Standard;
  state.MasterRowBuffer.assign(3 * static_cast<std::size_t>(state.PictureWidth) + 10, 0);
  MemoryStream& work = ReplaceStream(state.WorkStream);
  if (state.DisplayBitmap) {
    state.DisplayBitmap->SaveToStream(work);
  } else {
    shell.EnsureView(ViewKind::Source).SaveBitmap(work);
  }
  ReplaceStream(state.MasterStream);
  EncodeMaster(state);
  state.MasterRowBuffer.clear();
  state.WorkStream.reset();
  state.MasterStream->Seek(0);
  state.NoRequantize = false;
  Recompress(state);
  state.PictureLoaded = true;
  shell.EnableQualityControls();
  shell.RestoreCursor();
}

void Recompress(PictureState& state) {
  state.shell->ShowBusyCursor();
  state.shell->RestoreCursor();
}

}  // namespace zentrik
