#include "engine/pipeline.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "base/bitmap.h"
#include "engine/bmp_writer.h"
#include "engine/fractional_tables.h"
#include "engine/huffman_statistics.h"
#include "engine/jpeg_reporting.h"
#include "engine/master.h"
#include "engine/master_encoder.h"
#include "engine/output_encoder.h"
#include "engine/output_markers.h"
#include "engine/pass_faults.h"
#include "engine/picture_state.h"
#include "engine/preview_decoder.h"
#include "engine/preview_decoder_object.h"
#include "engine/quality_tables.h"
#include "engine/stripe_encoder.h"
#include "engine/trellis.h"
#include "engine/worker_pool.h"
#include "import/report_error.h"
#include "regions/level_grids.h"
#include "regions/region_history.h"

namespace zentrik {
namespace {

// The threads this pass may use: the process's pool, or the calling thread alone
// when no other thread can be had.
int PassThreads(const WorkerPool& pool) {
  const PassFaults* faults = InstalledPassFaults();
  if (faults && faults->thread_start) return 1;
  return pool.Threads();
}

// Brings the pages of the stream's room up to size bytes into memory, keeping its
// bytes and position: a stream's new room is taken from the system untouched, and
// its first write would otherwise pay for every page then.
void TouchStreamRoom(MemoryStream& stream, std::int64_t size) {
  const std::int64_t kept = stream.Size();
  if (size <= kept) return;
  const std::int64_t position = stream.Position();
  stream.SetSize(size);
  stream.SetSize(kept);
  stream.Seek(position);
}

// The first round of the size-optimising search: the blocks chosen with the
// standard tables' code lengths are counted (and written nowhere), and the code
// lengths of the tables those counts give are what the pass's own round uses.
void CountTrellisRound(Master& master, const PassLevels& levels, OutputCounting& counting,
                       TrellisCodes& trellis, WorkerPool& pool, int threads) {
  for (int slot = 0; slot < NUM_HUFF_TBLS; ++slot) {
    trellis.ac[slot] = StandardAcCodeLengths(slot == 0 ? 0 : 1);
    trellis.dc[slot] = StandardDcCodeLengths(slot == 0 ? 0 : 1);
  }
  counting.trellis = &trellis;
  auto first_round = std::make_unique<HuffmanStatistics>();
  PassSweep& sweep = PreviewSweep(*master.PreviewDecoder);
  BeginCountingSweep(master, levels, counting, *first_round);
  pool.Run(threads, threads, [&sweep](int, int) { SweepRemainingRows(sweep); });
  CollectStatistics(sweep, *first_round);
  for (int slot = 0; slot < NUM_HUFF_TBLS; ++slot) {
    OptimalHuffmanTable table;
    if (BuildOptimalTable(first_round->ac[slot], table))
      trellis.ac[slot] = AcCodeLengthsOf(table.bits, table.huffval);
    OptimalHuffmanTable dc_table;
    if (BuildOptimalTable(first_round->dc[slot], dc_table))
      trellis.dc[slot] = DcCodeLengthsOf(dc_table.bits, dc_table.huffval);
  }
}

// What a pass replaces, kept aside until the pass has succeeded: the last good
// output and the quality tables it was made with (a progressive save copies them),
// and what the compressed view showed once the pass begins to write its bitmap:
// the preview of shown (the output, or the one a new master replaced), as a
// true-colour or a low-colour picture with its palette, or nothing.
struct LastGoodPass {
  StreamPtr output;
  std::unique_ptr<TableHolderObject> tables;
  MemoryStream* shown = nullptr;
  bool view_written = false;
  bool view_empty = true;
  int view_bits = 24;
  std::vector<PaletteEntry> view_palette;
};

}  // namespace

QuantTableSet PassTableSet(const PictureState& state) {
  if (state.Tables) return *state.Tables;
  return state.OptimizeSize ? QuantTableSet::Perceptual : QuantTableSet::Standard;
}

namespace {

// The pass itself; a failure leaves WorkStream and the decoder for the caller to mend.
PassResult RunPass(PictureState& state, LastGoodPass& last_good) {
  const std::int64_t previous_size = last_good.output ? last_good.output->Size() : 0;
  PictureViews& views = *state.views;
  Master& master = state.Master;
  const JpegReporting reporting = EngineJpegReporting(state);
  const double fraction = state.OptimizeSize ? state.QualityFraction : 0.0;
  const QuantTableSet tables = PassTableSet(state);
  ComputeFractionalTables(master, state.Quality, fraction, [&](int quality) {
    ComputeQualityTables(master, reporting, quality, tables);
  });
  // The new file is usually about as large as the last one: room for it up front
  // spares the stream its regrowth copies.
  const std::int64_t room = previous_size + previous_size / 4;
  ReplaceStream(state.WorkStream).Reserve(room);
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
  WorkerPool& pool = PassPool();
  const int threads = PassThreads(pool);
  PreviewDecoderObject& decoder = *master.PreviewDecoder;
  PassSweep& sweep = PreviewSweep(decoder);
  TrellisCodes trellis;
  if (state.OptimizeSize && !state.NoRequantize) {
    trellis.tables = PassTableSet(state);
    trellis.strength = TrellisStrengthForQuality(state.Quality, trellis.tables);
    trellis.shape = TrellisShapeFor(trellis.tables);
    CountTrellisRound(master, levels, counting, trellis, pool, threads);
    counting.trellis = &trellis;
  }
  BeginPreviewPass(master, levels, state.NoRequantize, counting);

  // Every thread sweeps bands of rows first; the file can only be coded once the
  // whole sweep has been counted. Then the output's stripes and the preview decode
  // run side by side, the stripes taken first so that the file's size is known
  // early. The preview goes straight into the compressed view's bitmap, which
  // nothing else touches during the pass; nothing reaches the window from another
  // thread, so failures are shown here.
  const bool low_color = PreviewIsLowColor(master);
  const bool render = PreviewRenders(master);
  // One thread first touches the new file's room, so that joining its stripes at
  // the end writes into memory already there.
  MemoryStream& work = *state.WorkStream;
  pool.Run(threads, threads, [&](int index, int) {
    if (index + 1 == threads) TouchStreamRoom(work, room);
    SweepRemainingRows(sweep);
  });
  CollectStatistics(sweep, *statistics);

  const std::vector<OutputStripe>& stripes = OutputStripes(decoder);
  StripeJob stripe_job;
  std::exception_ptr output_failure;
  if (stripes.size() > 1) {
    try {
      PrepareStripes(stripe_job, encoder, decoder, *statistics);
    } catch (...) {
      output_failure = std::current_exception();
    }
  }
  // Without a preview the view's bitmap is left as it is; no task writes to it.
  if (render) {
    const Bitmap& shown = view.ViewBitmap();
    last_good.view_empty = shown.Empty();
    last_good.view_bits = shown.BitsPerPixel();
    last_good.view_palette = shown.Palette();
    last_good.view_written = true;
  }
  Bitmap unused;
  Bitmap& picture =
      render ? view.BeginBitmapUpdate(state.PictureWidth, state.PictureHeight, low_color ? 8 : 24)
             : unused;
  // The true-colour preview renders in bands, each on a decoder of its own.
  const int preview_tasks = !render ? 0 : low_color ? 1 : PreviewBandCount(decoder);
  std::vector<std::exception_ptr> preview_failures(static_cast<std::size_t>(preview_tasks));
  std::vector<std::exception_ptr> stripe_failures(stripes.size());
  std::int64_t reference_size = low_color ? 0
                                : render  ? BeginTrueColorPreview(decoder, picture)
                                          : TrueColorReferenceSize(decoder);
  const int output_tasks = output_failure ? 0 : static_cast<int>(stripes.size());
  const bool in_bands = PassInBands(decoder);
  const auto render_band = [&](int index, int thread) {
    try {
      if (index == 0 && PassFaultIn(&PassFaults::bad_alloc_in_half, 0)) throw std::bad_alloc();
      if (low_color) {
        reference_size = RenderLowColorPreview(master, picture);
      } else if (in_bands) {
        RenderPassBand(decoder, index, thread, picture);
      } else {
        RenderPreviewBand(decoder, index, picture);
      }
    } catch (...) {
      preview_failures[static_cast<std::size_t>(index)] = std::current_exception();
    }
  };
  // The file is finished once its last stripe is coded: the calling thread then
  // joins it and shows its size while the other threads may still be rendering
  // the preview. The low-colour preview's reference size is only known once it has
  // rendered, so its caption waits for it.
  std::mutex coded_mutex;
  std::condition_variable coded;
  int stripes_left = output_tasks;
  std::vector<char> stripe_coded(stripes.size(), 0);
  bool finished = false;
  const std::string previous_caption = view.Caption();
  bool caption_shown = false;
  const auto finish_output = [&] {
    finished = true;
    for (const std::exception_ptr& failure : stripe_failures)
      if (!output_failure && failure) output_failure = failure;
    if (output_failure) return;
    try {
      if (stripes.size() > 1) JoinStripes(stripe_job, *state.WorkStream);
      InsertMarkerSegments(*state.WorkStream, OutputMarkerSegments(state, *state.WorkStream));
    } catch (...) {
      output_failure = std::current_exception();
      return;
    }
    if (low_color) return;
    view.SetCaption(CompressedCaption(state.WorkStream->Size(), reference_size));
    caption_shown = true;
  };
  const auto code_stripe = [&](int k) {
    try {
      if (stripes.size() == 1) {
        if (PassFaultIn(&PassFaults::bad_alloc_in_half, 1)) throw std::bad_alloc();
        FinishOutput(encoder, const_cast<jvirt_barray_ptr*>(stripes[0].arrays), statistics.get());
      } else {
        EncodeStripe(stripe_job, k);
      }
    } catch (...) {
      stripe_failures[static_cast<std::size_t>(k)] = std::current_exception();
    }
    std::lock_guard<std::mutex> lock(coded_mutex);
    stripe_coded[static_cast<std::size_t>(k)] = 1;
    --stripes_left;
    coded.notify_all();
  };
  // The caller finishes the file once every stripe is coded: with wait, after the
  // stripes still under way (tasks are taken in index order, so once it reaches a
  // band every stripe is under way on some thread and the wait cannot stall),
  // else only when none is left. The low-colour preview, one long task, starts at
  // once and finishes the file after it.
  const auto finish_when_coded = [&](int thread, bool wait) {
    if (thread != 0 || finished || low_color) return;
    {
      std::unique_lock<std::mutex> lock(coded_mutex);
      if (wait) coded.wait(lock, [&] { return stripes_left == 0; });
      if (stripes_left > 0) return;
    }
    finish_output();
  };
  // A band whose arrays stripe k is coded from renders once that stripe is done:
  // the stripe's coder lowers the DCs of the row it codes while it codes it.
  const bool shared_bands = StripesInPreviewBands(decoder);
  const auto before_band = [&](int band, int thread) {
    finish_when_coded(thread, true);
    if (!shared_bands || band >= output_tasks) return;
    std::unique_lock<std::mutex> lock(coded_mutex);
    coded.wait(lock, [&] { return stripe_coded[static_cast<std::size_t>(band)] != 0; });
  };
  MessageSink* const decoder_sink = PreviewMessageSink(decoder, nullptr);
  if (in_bands) {
    // Band k's blocks exist only in its thread's band decoder: one task sweeps
    // them there, codes stripe k from them and renders the band. The caller
    // finishes the file as soon as it finds every stripe coded between its steps;
    // once every band is taken, the stripes left are being coded and it waits for them.
    std::atomic<int> bands_taken{0};
    pool.Run(preview_tasks, std::min(threads, PassBandThreads(decoder)),
             [&](int index, int thread) {
               bands_taken.fetch_add(1);
               try {
                 SweepPassBand(decoder, index, thread);
               } catch (...) {
                 preview_failures[static_cast<std::size_t>(index)] = std::current_exception();
               }
               if (index < output_tasks) code_stripe(index);
               finish_when_coded(thread, false);
               render_band(index, thread);
               finish_when_coded(thread, bands_taken.load() == preview_tasks);
             });
  } else {
    pool.Run(output_tasks + preview_tasks, threads, [&](int index, int thread) {
      if (index < output_tasks) {
        code_stripe(index);
      } else {
        before_band(index - output_tasks, thread);
        render_band(index - output_tasks, thread);
      }
    });
  }
  PreviewMessageSink(decoder, decoder_sink);
  if (!finished) finish_output();
  // One failure is passed on: the preview's goes first. A caption shown before
  // the preview failed goes back to the last good pass's.
  for (const std::exception_ptr& failure : preview_failures) {
    if (!failure) continue;
    if (caption_shown) view.SetCaption(previous_caption);
    std::rethrow_exception(failure);
  }
  if (output_failure) std::rethrow_exception(output_failure);

  if (render) {
    view.EndBitmapUpdate();
    view.Repaint();
  }
  state.ReferenceSize = reference_size;
  if (render) state.PreviewColours = low_color ? PreviewColourCount(master) : 0;
  PassResult result;
  result.ran = true;
  result.output_size = state.WorkStream->Size();
  result.reference_size = reference_size;
  result.caption = CompressedCaption(result.output_size, reference_size);
  if (!caption_shown) view.SetCaption(result.caption);
  return result;
}

// After a failed pass that had begun to write the compressed view's bitmap: the
// bitmap holds the last good preview again, decoded anew from the output it shows
// (keeping a copy of the preview through every pass would cost the picture's size
// once more), or nothing when that output is gone or cannot be decoded now.
void RestoreCompressedView(PictureState& state, const LastGoodPass& last_good) {
  PictureView& view = state.views->EnsureView(ViewKind::Compressed);
  // The pass's failure is the message shown; the decode shows none of its own.
  JpegReporting reporting = EngineJpegReporting(state);
  reporting.sink = nullptr;
  bool restored = false;
  if (last_good.shown && !last_good.view_empty) {
    try {
      Bitmap& picture = view.BeginBitmapUpdate(state.PictureWidth, state.PictureHeight,
                                               last_good.view_bits);
      if (last_good.view_bits == 8) {
        DecodeOutputLowColorPreview(*last_good.shown, reporting, last_good.view_palette,
                                    state.PreviewColours, picture);
      } else {
        DecodeOutputPreview(*last_good.shown, reporting, picture);
      }
      restored = true;
    } catch (...) {
    }
  }
  if (!restored) view.BeginBitmapUpdate(0, 0, 24);
  view.EndBitmapUpdate();
  view.Repaint();
}

// After a failed pass: the last good pass back in place, the compressed view
// showing its preview and the decoder where a finished pass leaves it, or closed
// to be opened again by the next pass.
void MendFailedPass(PictureState& state, LastGoodPass& last_good) {
  Master& master = state.Master;
  if (master.PreviewDecoder && !AbandonPreviewPass(*master.PreviewDecoder)) {
    master.Close();
    master.ReopenPreviewDecoder = true;
  }
  state.WorkStream = std::move(last_good.output);
  master.TableHolder = std::move(last_good.tables);
  if (last_good.view_written) RestoreCompressedView(state, last_good);
}

// One pass at the quality; after a failure the compressed view shows the preview
// of shown (the last good output when null).
PassResult RecompressShowing(PictureState& state, int quality, MemoryStream* shown);

// Empties the source view's bitmap, giving its memory back.
void DropSourceView(PictureViews& views) {
  PictureView& source = views.EnsureView(ViewKind::Source);
  source.BeginBitmapUpdate(0, 0, 24);
  source.EndBitmapUpdate();
}

// Opens the master's decoder for the state's display and takes the picture's size from it.
void OpenMasterDecoder(PictureState& state) {
  const PreviewSize size =
      OpenPreviewDecoder(state.Master, EngineJpegReporting(state), state.ScreenBits,
                         !state.SkipPreview, nullptr, state.PassesInBands);
  state.PictureWidth = size.width;
  state.PictureHeight = size.height;
}

// Encodes the master from the source picture's own rows in the state's colour
// mode and opens the decoder on it; the picture's size is taken from the decoder.
void OpenMasterFromSource(PictureState& state) {
  PictureViews& views = *state.views;
  MasterSource source;
  source.bitmap = state.DisplayBitmap ? state.DisplayBitmap.get()
                                      : &views.EnsureView(ViewKind::Source).ViewBitmap();
  source.width = state.PictureWidth;
  source.height = state.PictureHeight;
  source.mode = state.ColorMode;
  MemoryStream& master_jpeg = ReplaceStream(state.Master.MasterStream);
  const JpegReporting reporting = EngineJpegReporting(state);
  const MasterBandPlan plan =
      PlanMasterBands(source.width, source.height, source.mode, PassPool().Threads());
  if (plan.count <= 1) {
    EncodeMaster(source, reporting, master_jpeg);
    master_jpeg.Seek(0);
    OpenMasterDecoder(state);
    return;
  }
  // Bands encoded and read back side by side go straight into the decoder, which
  // is opened on empty blocks of the master's size.
  MemoryStream& empty = ReplaceStream(state.Master.EmptyBlockStream);
  WriteEmptyMaster(reporting, source.width, source.height, source.mode, empty);
  empty.Seek(0);
  MasterBandEncoder encoder(source, reporting, plan);
  MasterBlocks blocks;
  blocks.stream = &empty;
  blocks.bands = plan.count;
  blocks.encode = [&encoder](int band) { encoder.Encode(band); };
  blocks.copy = [&encoder](int band, const MasterBlockRows& rows) { encoder.Copy(band, rows); };
  blocks.encoded = [&state, &views] {
    if (state.DropSourcePixels) DropSourceView(views);
  };
  const PreviewSize size = OpenPreviewDecoder(state.Master, reporting, state.ScreenBits,
                                              !state.SkipPreview, &blocks, state.PassesInBands);
  // Without the joined stream a decoder is opened again from the source.
  if (state.KeepMasterStream || state.DropSourcePixels) {
    try {
      encoder.Join(master_jpeg);
    } catch (...) {
      // A decoder without its master's stream could not be opened again.
      state.Master.Close();
      throw;
    }
  }
  state.PictureWidth = size.width;
  state.PictureHeight = size.height;
}

}  // namespace

void ClosePreviewDecoder(PictureState& state) { state.Master.Close(); }

void ReleasePassBuffers(PictureState& state) {
  Master& master = state.Master;
  if (!master.PreviewDecoder) return;
  // The writer's memory belongs to the decoder's pools.
  master.LowColorWriter.reset();
  master.PreviewDecoder.reset();
  master.ReopenPreviewDecoder = true;
}

void ClearPicture(PictureState& state) {
  ClosePreviewDecoder(state);
  ReleaseLevelGrids(state.Levels);
  ClearRegionHistory(state.Levels);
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
  // The old master's output leaves WorkStream, but its preview stays on show
  // until a pass of the new master has succeeded: the first pass's failure
  // shows it again.
  StreamPtr shown = std::move(state.WorkStream);
  if (state.SkipPreview) shown.reset();
  OpenMasterFromSource(state);
  if (state.DropSourcePixels) DropSourceView(views);

  if (state.LowColorFirstPass) {
    state.LowColorFirstPass = false;
    state.NoRequantize = true;
    try {
      RecompressShowing(state, 100, shown.get());
    } catch (...) {
      state.Quality = settings.quality;
      throw;
    }
    shown.reset();
    views.EnsureView(ViewKind::Source).CopyPictureFrom(views.EnsureView(ViewKind::Compressed));
  }
  state.NoRequantize = false;
  PassResult result;
  try {
    result = RecompressShowing(state, settings.quality, shown.get());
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
  return RecompressShowing(state, quality, nullptr);
}

namespace {

PassResult RecompressShowing(PictureState& state, int quality, MemoryStream* shown) {
  state.Quality = quality;
  // A pass needs the master's decoder; without a picture there is nothing to do.
  Master& master = state.Master;
  if (!master.PreviewDecoder && !master.ReopenPreviewDecoder) return PassResult{};
  // The deferred-stroke flag lives with the region editing state; whoever holds it
  // clears it before calling a pass.
  DeriveChromaLevels(state.Levels, state.ColorMode == ColorModeValue::Standard);
  LastGoodPass last_good;
  last_good.output = std::move(state.WorkStream);
  last_good.tables = std::move(master.TableHolder);
  last_good.shown = shown ? shown : last_good.output.get();
  try {
    // A decoder opened without a preview cannot give one: a pass that wants it
    // opens a new one.
    if (!master.PreviewDecoder || (!state.SkipPreview && !PreviewRenders(master))) {
      if (master.MasterStream && master.MasterStream->Size() > 0) {
        master.MasterStream->Seek(0);
        OpenMasterDecoder(state);
      } else {
        OpenMasterFromSource(state);
      }
      master.ReopenPreviewDecoder = false;
    }
    return RunPass(state, last_good);
  } catch (const FatalLibraryError& e) {
    MendFailedPass(state, last_good);
    throw PassFailed(e.what(), e.caption);
  } catch (...) {
    MendFailedPass(state, last_good);
    throw;
  }
}

}  // namespace

}  // namespace zentrik
