#include "engine/pipeline.h"

#include <exception>
#include <memory>
#include <new>
#include <system_error>

#include "engine/bitmap.h"
#include "engine/huffman_statistics.h"
#include "engine/jpeg_reporting.h"
#include "engine/master.h"
#include "engine/master_encoder.h"
#include "engine/output_encoder.h"
#include "engine/pass_faults.h"
#include "engine/pass_worker.h"
#include "engine/picture_state.h"
#include "engine/preview_decoder.h"
#include "engine/quality_tables.h"
#include "import/report_error.h"
#include "regions/level_grids.h"
#include "regions/region_history.h"

namespace zentrik {
namespace {

// The master's worker, started on first use; nullptr when no thread can be had,
// and the pass then runs both halves on the calling thread.
PassWorker* WorkerOf(Master& master) {
  const PassFaults* faults = InstalledPassFaults();
  if (faults && faults->thread_start) return nullptr;
  if (!master.PassWorker) {
    try {
      master.PassWorker = std::make_unique<PassWorker>();
    } catch (const std::system_error&) {
      return nullptr;
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
  }
  return master.PassWorker.get();
}

// The pass itself; a failure leaves WorkStream and the decoder for the caller to mend.
PassResult RunPass(PictureState& state, std::int64_t previous_size) {
  PictureViews& views = *state.views;
  Master& master = state.Master;
  const JpegReporting reporting = EngineJpegReporting(state);
  ComputeQualityTables(master, reporting, state.Quality);
  // The new file is usually about as large as the last one: room for it up front
  // spares the stream its regrowth copies.
  ReplaceStream(state.WorkStream).Reserve(previous_size + previous_size / 4);
  PictureView& view = views.EnsureView(ViewKind::Compressed);
  OutputEncoder encoder;
  OutputCounting counting;
  BeginOutput(master, reporting, state.WorkStream.get(), encoder, counting);
  // The sweep that requantizes the blocks also counts the Huffman symbols, so the
  // file is written in one entropy sweep with the tables the library's optimiser
  // would build.
  auto statistics = std::make_unique<HuffmanStatistics>();
  counting.statistics = statistics.get();
  PassLevels levels;
  levels.grids = &state.Levels;
  levels.mode = state.ColorMode;
  levels.width = state.PictureWidth;
  levels.height = state.PictureHeight;
  BeginPreviewPass(master, levels, state.NoRequantize, counting);

  // Two threads. Both sweep the rows first; the file can only be coded once the
  // whole sweep has been counted, so the preview decode is what is left to run
  // beside it: then this thread decodes the preview while the other codes the
  // output, and the two share nothing. The preview goes straight into the
  // compressed view's bitmap, which nothing else touches during the pass.
  // Without the second thread the output half runs first, here.
  const bool low_color = PreviewIsLowColor(master);
  PreviewDecoderObject& decoder = *master.PreviewDecoder;
  OutputJob output;
  output.sweep = &PreviewSweep(decoder);
  output.statistics = statistics.get();
  output.encoder = &encoder;
  output.output_arrays = OutputCoefficientArrays(decoder);
  PassWorker* worker = WorkerOf(master);
  if (worker) {
    worker->Post(output);
  } else {
    RunOutputJob(output);
  }
  std::exception_ptr preview_failure;
  std::int64_t reference_size = 0;
  try {
    if (PassFaultIn(&PassFaults::bad_alloc_in_half, 0)) throw std::bad_alloc();
    SweepRemainingRows(PreviewSweep(decoder), 0);
    Bitmap& picture =
        view.BeginBitmapUpdate(state.PictureWidth, state.PictureHeight, low_color ? 8 : 24);
    reference_size = low_color ? RenderLowColorPreview(master, picture)
                               : RenderTrueColorPreview(decoder, picture);
  } catch (...) {
    preview_failure = std::current_exception();
  }
  if (worker) worker->Wait();
  // One failure is passed on: the preview's goes first.
  if (preview_failure) std::rethrow_exception(preview_failure);
  if (output.failure) std::rethrow_exception(output.failure);

  view.EndBitmapUpdate();
  view.Repaint();
  state.ReferenceSize = reference_size;
  PassResult result;
  result.ran = true;
  result.output_size = state.WorkStream->Size();
  result.reference_size = reference_size;
  result.caption = CompressedCaption(result.output_size, reference_size);
  view.SetCaption(result.caption);
  return result;
}

// What a pass replaces, kept aside until the pass has succeeded: the last good
// output and the quality tables it was made with (a progressive save copies them).
struct LastGoodPass {
  StreamPtr output;
  std::unique_ptr<TableHolderObject> tables;
};

// After a failed pass: the last good pass back in place and the decoder where a
// finished pass leaves it, or closed to be opened again by the next pass.
void MendFailedPass(PictureState& state, LastGoodPass& last_good) {
  Master& master = state.Master;
  if (master.PreviewDecoder && !AbandonPreviewPass(*master.PreviewDecoder)) {
    master.Close();
    master.ReopenPreviewDecoder = true;
  }
  state.WorkStream = std::move(last_good.output);
  master.TableHolder = std::move(last_good.tables);
}

// Opens the master's decoder for the state's display and takes the picture's size from it.
void OpenMasterDecoder(PictureState& state) {
  const PreviewSize size =
      OpenPreviewDecoder(state.Master, EngineJpegReporting(state), state.ScreenBits);
  state.PictureWidth = size.width;
  state.PictureHeight = size.height;
}

}  // namespace

void ClosePreviewDecoder(PictureState& state) { state.Master.Close(); }

void ClearPicture(PictureState& state) {
  ClosePreviewDecoder(state);
  ReleaseLevelGrids(state.Levels);
  ClearRegionHistory(state.Levels);
  state.MasterRowBuffer.clear();
  state.MasterRowBuffer.shrink_to_fit();
  state.WorkStream.reset();
  state.InputStream.reset();
  state.NoRequantize = true;
}

void SetUpLevelGrids(PictureState& state, int width, int height) {
  ReleaseLevelGrids(state.Levels);
  ClearRegionHistory(state.Levels);
  // A size without a grid is the grids' own message.
  if (width > 0 && height > 0) {
    const std::string refusal = PixelLimitRefusal(state.MaxMegapixels, width, height);
    if (!refusal.empty()) throw FatalLibraryError(refusal);
  }
  AllocateLevelGrids(state.Levels, width, height);
}

PassResult NewPicture(PictureState& state, const PassSettings& settings) {
  state.Levels.GridSize = (state.PictureHeight / 8 + 1) * (state.PictureWidth / 8 + 1);
  ClearPicture(state);
  state.views->EnsureView(ViewKind::Compressed).Prepare(state.PictureWidth, state.PictureHeight);
  SetUpLevelGrids(state, state.PictureWidth, state.PictureHeight);
  return BuildMaster(state, settings);
}

PassResult BuildMaster(PictureState& state, const PassSettings& settings) {
  PictureViews& views = *state.views;
  ClosePreviewDecoder(state);
  state.ColorMode = settings.mode;

  state.MasterRowBuffer.assign(3 * static_cast<std::size_t>(state.PictureWidth) + 10, 0);
  MemoryStream& work = ReplaceStream(state.WorkStream);
  if (state.DisplayBitmap) {
    state.DisplayBitmap->SaveToStream(work);
  } else {
    views.EnsureView(ViewKind::Source).SaveBitmap(work);
  }
  ReplaceStream(state.Master.MasterStream);
  try {
    EncodeMaster(state);
  } catch (...) {
    // WorkStream held the working bitmap, which nothing may take for an output.
    state.WorkStream.reset();
    throw;
  }
  state.MasterRowBuffer.clear();
  state.MasterRowBuffer.shrink_to_fit();
  state.WorkStream.reset();

  state.Master.MasterStream->Seek(0);
  OpenMasterDecoder(state);

  if (state.LowColorFirstPass) {
    state.LowColorFirstPass = false;
    state.NoRequantize = true;
    try {
      Recompress(state, 100);
    } catch (...) {
      state.Quality = settings.quality;
      throw;
    }
    views.EnsureView(ViewKind::Source).CopyPictureFrom(views.EnsureView(ViewKind::Compressed));
  }
  state.NoRequantize = false;
  PassResult result;
  try {
    result = Recompress(state, settings.quality);
  } catch (...) {
    // The master stands: the picture is open, and the next quality change runs
    // the pass again.
    state.PictureLoaded = true;
    throw;
  }

  state.PictureLoaded = true;
  return result;
}

PassResult Recompress(PictureState& state, int quality) {
  state.Quality = quality;
  // A pass needs the master's decoder; without a picture there is nothing to do.
  Master& master = state.Master;
  if (!master.PreviewDecoder && !master.ReopenPreviewDecoder) return PassResult{};
  // The deferred-stroke flag lives with the region editing state; whoever holds it
  // clears it before calling a pass.
  DeriveChromaLevels(state.Levels, state.ColorMode == ColorModeValue::Standard);
  LastGoodPass last_good{std::move(state.WorkStream), std::move(master.TableHolder)};
  try {
    if (!master.PreviewDecoder) {
      master.MasterStream->Seek(0);
      OpenMasterDecoder(state);
      master.ReopenPreviewDecoder = false;
    }
    return RunPass(state, last_good.output ? last_good.output->Size() : 0);
  } catch (const FatalLibraryError& e) {
    MendFailedPass(state, last_good);
    throw PassFailed(e.what(), e.caption);
  } catch (...) {
    MendFailedPass(state, last_good);
    throw;
  }
}

}  // namespace zentrik
