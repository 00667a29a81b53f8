#include "engine/pipeline.h"

#include <exception>
#include <thread>

#include "engine/bitmap.h"
#include "engine/huffman_statistics.h"
#include "engine/master_encoder.h"
#include "engine/output_encoder.h"
#include "engine/picture_state.h"
#include "engine/preview_decoder.h"
#include "engine/quality_tables.h"
#include "engine/report_error.h"
#include "regions/level_grids.h"
#include "regions/region_history.h"

namespace zentrik {
namespace {

// Every pipeline operation shows the hourglass and restores the cursor however it ends.
class BusyCursor {
 public:
  explicit BusyCursor(Shell& shell) : shell_(shell) { shell_.ShowBusyCursor(); }
  ~BusyCursor() { shell_.RestoreCursor(); }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;

 private:
  Shell& shell_;
};

ColorModeValue ModeFromBoxes(const Shell& shell) {
  if (shell.ExtraColorChecked()) return ColorModeValue::ExtraColor;
  if (shell.GrayscaleChecked()) return ColorModeValue::Grayscale;
  return ColorModeValue::Standard;
}

}  // namespace

void ClosePreviewDecoder(PictureState& state) {
  // The writer's memory belongs to the decoder's pools: forget it first.
  state.LowColorWriter.reset();
  state.PreviewDecoder.reset();
  state.TableHolder.reset();
}

void ClearPicture(PictureState& state) {
  ClosePreviewDecoder(state);
  ReleaseLevelGrids(state);
  ClearRegionHistory(state);
  state.MasterRowBuffer.clear();
  state.MasterRowBuffer.shrink_to_fit();
  state.WorkStream.reset();
  state.InputStream.reset();
  state.NoRequantize = true;
}

void NewPicture(PictureState& state) {
  state.GridSize = (state.PictureHeight / 8 + 1) * (state.PictureWidth / 8 + 1);
  ClearPicture(state);
  state.shell->EnsureView(ViewKind::Compressed).Prepare(state.PictureWidth, state.PictureHeight);
  AllocateLevelGrids(state, state.PictureWidth, state.PictureHeight);
  state.shell->EnableRegionControls();
  BuildMaster(state);
}

void BuildMaster(PictureState& state) {
  Shell& shell = *state.shell;
  BusyCursor cursor(shell);
  ClosePreviewDecoder(state);
  state.ColorMode = ModeFromBoxes(shell);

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
  state.MasterRowBuffer.shrink_to_fit();
  state.WorkStream.reset();

  state.MasterStream->Seek(0);
  OpenPreviewDecoder(state);

  if (state.LowColorFirstPass) {
    state.LowColorFirstPass = false;
    state.NoRequantize = true;
    const int quality = state.Quality;
    state.Quality = 100;
    try {
      Recompress(state);
    } catch (...) {
      state.Quality = quality;
      throw;
    }
    state.Quality = quality;
    shell.EnsureView(ViewKind::Source).CopyPictureFrom(shell.EnsureView(ViewKind::Compressed));
  }
  state.NoRequantize = false;
  Recompress(state);

  state.PictureLoaded = true;
  shell.EnableQualityControls();
}

void Recompress(PictureState& state) {
  // A pass needs the master's decoder; without a picture there is nothing to do.
  if (!state.PreviewDecoder) return;
  // The deferred-stroke flag lives with the region editing state; whoever holds it
  // clears it before calling a pass.
  DeriveChromaLevels(state);
  Shell& shell = *state.shell;
  BusyCursor cursor(shell);
  ComputeQualityTables(state, state.Quality);
  // The new file is usually about as large as the last one: room for it up front
  // spares the stream its regrowth copies.
  const std::int64_t previous_size = state.WorkStream ? state.WorkStream->Size() : 0;
  ReplaceStream(state.WorkStream).Reserve(previous_size + previous_size / 4);
  PictureView& view = shell.EnsureView(ViewKind::Compressed);
  OutputEncoder encoder;
  OutputCounting counting;
  BeginOutput(state, encoder, counting);
  // The sweep that requantizes the blocks also counts the Huffman symbols, so the
  // file is written in one entropy sweep with the tables the library's optimiser
  // would build.
  auto statistics = std::make_unique<HuffmanStatistics>();
  counting.statistics = statistics.get();
  BeginPreviewPass(state, counting);

  // Two threads. Both sweep the rows first; the file can only be coded once the
  // whole sweep has been counted, so the preview decode is what is left to run
  // beside it: then this thread decodes the preview while the other codes the
  // output, and the two share nothing. The preview goes straight into the
  // compressed view's bitmap, which nothing else touches during the pass.
  const bool low_color = PreviewIsLowColor(state);
  std::exception_ptr output_failure;
  std::int64_t reference_size = 0;
  {
    std::jthread output([&] {
      try {
        SweepRemainingRows(state, 1);
        CollectStatistics(state, *statistics);
        FinishOutput(state, encoder, statistics.get());
      } catch (...) {
        output_failure = std::current_exception();
      }
    });
    SweepRemainingRows(state, 0);
    Bitmap& picture =
        view.BeginBitmapUpdate(state.PictureWidth, state.PictureHeight, low_color ? 8 : 24);
    reference_size =
        low_color ? RenderLowColorPreview(state, picture) : RenderTrueColorPreview(state, picture);
  }
  if (output_failure) {
    try {
      std::rethrow_exception(output_failure);
    } catch (const FatalLibraryError& e) {
      ReportError(state, e.what());
      throw;
    }
  }

  view.EndBitmapUpdate();
  view.Repaint();
  state.ReferenceSize = reference_size;
  ShowCompressedSize(state, state.WorkStream->Size(), reference_size);
}

}  // namespace zentrik
