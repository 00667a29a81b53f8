/*
 * Takes one input picture through import, compression, measuring, saving and report. CompressFile
 * drives it: it asks the OutputPlan whether the output may be written, has ImportFile fill the
 * PictureState, runs the passes or a quality search on that state, then writes the side files and
 * the output. The OutputPlan is shared by files done at the same time and guarded by a mutex; the
 * picture state belongs to one file at a time. For each file the order is Clash, Wrote after a
 * save, then Ended, which must come even when the file failed, or a later file with the same
 * output waits without end.
 */
#include "cli/compress_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <new>
#include <vector>

#include "cli/batch.h"
#include "cli/json.h"
#include "engine/bmp_writer.h"
#include "engine/color_mode_name.h"
#include "engine/jpeg_reporting.h"
#include "engine/metrics.h"
#include "engine/perceptual_metrics.h"
#include "engine/pipeline.h"
#include "engine/preview_decoder.h"
#include "engine/quality_search.h"
#include "engine/save_output.h"
#include "engine/picture_import.h"
#include "import/picture_input.h"
#include "import/report_error.h"
#include "regions/level_grid_pgm.h"
#include "regions/level_grids.h"

namespace zentrik::cli {
namespace {

namespace fs = std::filesystem;

// Compares the files themselves and not their names, so a link to the input is recognized too. An
// output that does not exist yet cannot be the input, and the existence tests settle that first.
bool SameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  return fs::exists(a, ec) && fs::exists(b, ec) && fs::equivalent(a, b, ec) && !ec;
}

// Auto takes the mode the window's Open shows for the source: Grayscale for a
// one-component source, else Standard.
ColorModeValue ModeFor(ModeOption mode, bool one_component_source) {
  switch (mode) {
    case ModeOption::ExtraColor:
      return ColorModeValue::ExtraColor;
    case ModeOption::Grayscale:
      return ColorModeValue::Grayscale;
    case ModeOption::Standard:
      return ColorModeValue::Standard;
    case ModeOption::Auto:
      break;
  }
  return one_component_source ? ColorModeValue::Grayscale : ColorModeValue::Standard;
}

// Gives failures of all written files one caption. It never returns, so callers need no return or
// else after it.
[[noreturn]] void WriteFailed(const std::string& path, const std::string& text) {
  throw CoreError("Error Writing File - " + path, text);
}

// Throws CoreError when a levels file is unusable.
void ApplyRegions(PictureState& state, const CliOptions& options) {
  // The operations paint one after another on the same grid, so a later one wins where they
  // overlap.
  RegionEditState edit;
  edit.ExpertMode = true;
  for (const RegionOp& op : options.regions) {
    edit.SelectedLevel = static_cast<ExtraLevel>(op.level);
    std::vector<Point> points;
    for (auto [x, y] : op.points) points.push_back({x, y});
    switch (op.kind) {
      case RegionOp::Kind::Fill:
        FillLevelGrid(state.Levels, edit.SelectedLevel);
        break;
      case RegionOp::Kind::Rectangle:
        // Both points are there: the parser refuses a rectangle or line that does not have exactly
        // four numbers.
        PaintRectangleCells(state.Levels, edit, points[0], points[1]);
        break;
      case RegionOp::Kind::Line:
        PaintLineCells(state.Levels, edit, points[0], points[1]);
        break;
      case RegionOp::Kind::Freehand:
        PaintFreehandStroke(state.Levels, edit, points);
        break;
      case RegionOp::Kind::LevelsFile: {
        LevelGridPgm grid;
        try {
          // The reader is told the picture's size, which is known only after the import.
          grid = ReadLevelGridPgm(op.path, state.PictureWidth, state.PictureHeight);
        } catch (const std::exception&) {
          // The stream library's own text (a folder read as a file) means nothing here.
          std::error_code ec;
          throw CoreError("Error Reading File - " + op.path,
                          "Level grid: cannot read " + op.path +
                              (fs::is_directory(op.path, ec) ? ": it is a folder" : ""));
        }
        // The grid is replaced as a whole below, so its cell count must equal that of the
        // picture's own grid. Other code indexes it by the picture's size.
        if (!grid.ok() || grid.cells.size() != state.Levels.BlockLevelGrid.size()) {
          throw CoreError("Error Reading File - " + op.path,
                          grid.ok() ? "Level grid does not fit the picture" : grid.error);
        }
        // Replaces the whole grid: strokes given before the levels file are lost, those after it
        // paint on top.
        state.Levels.BlockLevelGrid = grid.cells;
        break;
      }
    }
  }
}

// Runs the passes of one file: a library failure goes on as raised, memory
// running out or any other failure becomes the file's failure under the fatal
// caption.
template <typename Passes>
void RunPasses(Passes&& passes) {
  // The order of the handlers matters. A CoreError goes on unchanged with its own caption, and
  // bad_alloc, itself a std::exception, has to come before the general case to get its own
  // message.
  try {
    passes();
  } catch (const CoreError&) {
    throw;
  } catch (const std::bad_alloc&) {
    throw FatalLibraryError("Not enough memory to compress the picture");
  } catch (const std::exception& e) {
    throw FatalLibraryError(e.what());
  }
}

// "PSNR 38.21 dB (luma 40.02 dB), SSIM 0.9712".
std::string MetricsText(const QualityMetrics& m) {
  char text[96];
  std::snprintf(text, sizeof text, "PSNR %.2f dB (luma %.2f dB), SSIM %.4f", m.psnr_rgb,
                m.psnr_luma, m.ssim);
  return text;
}

// Gives text such as "SSIMULACRA2 71.30, Butteraugli 1.234 (3-norm 0.567)", with "-" in place of
// the first score when there is none.
std::string PerceptualText(const PerceptualScores& m) {
  char text[128];
  std::string ssimulacra2 = "-";
  if (m.ssimulacra2) {
    std::snprintf(text, sizeof text, "%.2f", *m.ssimulacra2);
    // Copied out because the same buffer is filled again below.
    ssimulacra2 = text;
  }
  std::snprintf(text, sizeof text, "SSIMULACRA2 %s, Butteraugli %.3f (3-norm %.3f)",
                ssimulacra2.c_str(), m.butteraugli, m.butteraugli_3norm);
  return text;
}

// A missing SSIMULACRA2 score leaves its key out altogether. The prefix tells the whole picture
// ("") from a level: "level2_" gives "level2_butteraugli".
void AddPerceptual(JsonObject& o, const std::string& prefix, const PerceptualScores& m) {
  if (m.ssimulacra2) o.Add(prefix + "ssimulacra2", *m.ssimulacra2, 4);
  o.Add(prefix + "butteraugli", m.butteraugli, 4);
  o.Add(prefix + "butteraugli_3norm", m.butteraugli_3norm, 4);
}

void AddMetrics(JsonObject& o, const std::string& prefix, const QualityMetrics& m) {
  o.Add(prefix + "psnr", m.psnr_rgb, 4).Add(prefix + "psnr_luma", m.psnr_luma, 4);
  o.Add(prefix + "ssim", m.ssim, 5);
}

// "-83.9 %": the output's size against the input file's ("+2.0 %" when larger).
std::string SavingText(std::int64_t input_bytes, std::int64_t output_bytes) {
  // Guards the division: an empty input has no percentage.
  if (input_bytes <= 0) return "-";
  char text[32];
  // The sign is always printed. For 200000 bytes in and 32200 out this is 100 * -167800 / 200000,
  // or "-83.9 %".
  std::snprintf(text, sizeof text, "%+.1f %%",
                100.0 * double(output_bytes - input_bytes) / double(input_bytes));
  return text;
}

// Writes the whole stream to standard output; throws when it cannot.
void WriteStandardOutput(const MemoryStream& stream) {
  const std::uint8_t* data = stream.Data();
  std::int64_t left = stream.Size();
  // write may take only part of the data, as with a pipe, so the rest is offered again until
  // nothing is left.
  while (left > 0) {
    const ssize_t n = ::write(1, data, static_cast<std::size_t>(left));
    if (n < 0) {
      // A signal that came before any byte was written is no failure; the same piece is tried
      // again.
      if (errno == EINTR) continue;
      throw StreamError(std::string("Cannot write to standard output. ") + std::strerror(errno));
    }
    data += n;
    left -= n;
  }
}

// The folder a file's name is in, as written ("." for none).
fs::path FolderOfName(const std::string& name) {
  // Normalizing makes "x.jpg" and "./x.jpg" name the same folder, so Clash does not give its hint
  // for a mere difference in spelling.
  const fs::path folder = fs::path(name).parent_path().lexically_normal();
  return folder.empty() ? fs::path(".") : folder;
}

}  // namespace

// Works out each output name and the identities of inputs and outputs before any file is done. All
// the lists go by the index of the file in the options.
OutputPlan::OutputPlan(const CliOptions& options)
    : files_(options.files),
      written_(options.files.size()),
      ended_(options.files.size()),
      flat_folder_(!options.output_dir.empty() && !options.recursive && !options.keep_tree) {
  for (std::size_t i = 0; i < files_.size(); ++i) {
    const std::string& file = files_[i];
    std::string folder = options.output_dir;
    // subfolders is empty when neither -r nor --keep-tree filled it, hence the check of the index.
    if (i < options.subfolders.size() && !options.subfolders[i].empty())
      folder = (fs::path(folder) / options.subfolders[i]).string();
    const std::string& name = file == "-" ? std::string(kStandardInputName) : file;
    // With -o the name is taken as it is. Otherwise the input's name is used: standard input,
    // named "stdin", becomes "stdin.jpg".
    outputs_.push_back(options.output.empty() ? OutputNameInFolder(folder, name) : options.output);
    inputs_.push_back(IdentityOf(file));
    planned_.push_back(IdentityOf(outputs_.back()));
  }
}

// Returns why the file's output must not be written, or an empty string. It may block. Take
// a/x.png and b/x.png with -d out: both plan out/x.jpg, so the second waits for the first. If the
// first wrote it, the second is refused; if the first failed, the second may go ahead.
std::string OutputPlan::Clash(std::size_t file) const {
  std::unique_lock<std::mutex> lock(mutex_);
  ended_changed_.wait(lock, [&] {
    // Only files earlier in the list are waited for, so two files can never wait for each other.
    // It also settles which one gets the name: the first in the list, whichever thread is faster.
    for (std::size_t other = 0; other < file; ++other) {
      if (!ended_[other] && planned_[other] == planned_[file]) return false;
    }
    return true;
  });
  // Taken anew and not from planned_, because files done since the constructor ran may have
  // created this output. The lock is still held, so written_ cannot change during the search
  // below.
  const FileIdentity output = IdentityOf(outputs_[file]);
  for (std::size_t other = 0; other < files_.size(); ++other) {
    if (other != file && written_[other] && *written_[other] == output) {
      std::string clash = outputs_[file] + " would replace the output of " + files_[other];
      // The hint is given only where --keep-tree would help: a flat -d folder and inputs from
      // different folders.
      if (flat_folder_ && FolderOfName(files_[other]) != FolderOfName(files_[file]))
        clash += " (--keep-tree keeps the folders of the inputs apart below -d)";
      return clash;
    }
  }
  // The file's own input (however often it is named) is the --overwrite check's.
  for (std::size_t other = 0; other < files_.size(); ++other) {
    // With x.png and x.jpg as inputs and their own folder as -d, the output of x.png would destroy
    // the other input. This is refused even with --overwrite, which covers only a file's own
    // input.
    if (!(inputs_[other] == inputs_[file]) && inputs_[other] == output)
      return outputs_[file] + " would replace the input " + files_[other];
  }
  return {};
}

void OutputPlan::Wrote(std::size_t file) {
  // Has to run after the save, when the file exists and can be identified. The file system is
  // asked before the lock is taken, so others are not held up by it.
  FileIdentity written = IdentityOf(outputs_[file]);
  std::lock_guard<std::mutex> lock(mutex_);
  written_[file] = std::move(written);
}

void OutputPlan::Ended(std::size_t file) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set for failed files too, since Clash waits on this flag and not on a successful write.
    ended_[file] = true;
  }
  // Several files may be waiting, each for a different one, so all are woken and check their own
  // condition again.
  ended_changed_.notify_all();
}

// Fills the state with the input's bytes and the decoded picture, and throws on any failure. The
// state's limits for megapixels and file size must be set before the call. The result carries the
// hold on the pixel budget, so the share is kept as long as the caller keeps the result.
ImportedFile ImportFile(PictureState& state, ImageFileType type, const std::string& file,
                        const std::string& full_path, int screen_bits) {
  ImportRequest request;
  request.type = type;
  // The name libtiff's messages may carry (and the reader takes off them).
  request.name = file == "-" ? full_path : file;
  request.open_file_name = full_path;
  request.screen_bits = screen_bits;
  ImportContext bounds;
  // The limits go in with the bounds, so the input can be checked against them while it is opened.
  bounds.max_megapixels = state.MaxMegapixels;
  bounds.caption = kImportErrorCaption + full_path;
  ImportedFile imported;
  try {
    PictureInput input =
        file == "-"
            ? PictureInput::OpenDescriptor(0, full_path, type, bounds, state.MaxFileMegabytes)
            : PictureInput::OpenFile(file, type, bounds, state.MaxFileMegabytes);
    // The picture's pixels are taken from the run's budget before it is decoded;
    // one whose header does not tell its size takes the whole budget until its
    // import has found it.
    imported.pixels = std::make_unique<PixelBudget::Hold>(
        input.Size() ? input.Size()->Pixels() : std::numeric_limits<std::int64_t>::max());
    state.InputStream = input.ReadAll();
  } catch (const CoreError&) {
    throw;
  } catch (const CannotOpenFile& e) {
    // Caught ahead of the general handler to add the system's reason to the message.
    throw ImportAbort(std::string(e.what()) + ": " + e.reason(), kImportErrorCaption + full_path);
  } catch (const std::exception& e) {
    throw ImportAbort(e.what(), kImportErrorCaption + full_path);
  }
  imported.input_bytes = state.InputStream->Size();
  imported.result = ImportPicture(state, request);
  // The import hands a failure back as a value; it is thrown here so that callers have one way of
  // failing to deal with.
  if (imported.result.failure) throw *imported.result.failure;
  // The real size replaces the estimate from the header. The width is widened first, because the
  // product can exceed 32 bits: 60000 * 60000 is 3.6 billion.
  imported.pixels->Resize(std::int64_t{state.PictureWidth} * state.PictureHeight);
  return imported;
}

// Does one file from start to report and returns its input and output sizes. The checks that can
// refuse the output come before the import, so a refused file costs no decoding. Failures leave as
// exceptions; a missed quality target does not, and the output is still written.
CompressedFile CompressFile(PictureState& state, HeadlessShell& shell, const CliOptions& options,
                            OutputPlan& plan, std::size_t file, const std::string& full_path) {
  const std::string& output = plan.Output(file);
  const std::string& input = options.files[file];
  const bool to_stdout = output == "-";
  // Covers the file's own input only. Clash below looks at the other files' inputs and outputs.
  if (!options.overwrite && !to_stdout && SameFile(output, input)) {
    WriteFailed(output, "The output is the input file itself (use --overwrite to replace it)");
  }
  if (const std::string clash = plan.Clash(file); !clash.empty()) WriteFailed(output, clash);
  // -p gives the output the input's times as they were before the run wrote anything.
  std::optional<struct stat> input_times;
  if (options.preserve && input != "-") {
    struct stat status {};
    // A failed stat is not reported here: the times just stay unset, and the output keeps its own.
    if (::stat(input.c_str(), &status) == 0) input_times = status;
  }
  // The picture holds its pixels of the run's budget until the file is done.
  const ImportedFile imported =
      ImportFile(state, options.type, input, full_path, options.low_color ? 8 : 24);
  const std::string& source_caption = imported.result.source_caption;

  const bool jpeg_source = imported.result.type == ImageFileType::Jpeg;
  state.KeepInOutput = options.keep;
  PassSettings settings;
  settings.quality = options.quality;
  // Has to wait for the import, which finds out whether the source has one component.
  settings.mode = ModeFor(options.mode, imported.result.one_component);
  state.OptimizeSize = options.optimize_size;
  state.Tables = options.tables;
  // Only the look search reads the preview of every pass. The preview file and
  // the metrics (which the JSON line carries) are made once the passes are done,
  // from a standard decode of the output, which gives the preview's pixels; the
  // metrics compare it with the source.
  const bool look_target = options.target_look || options.target_distance;
  // Each of these compares the output with the source, so the source's pixels must outlive the
  // passes; see DropSourcePixels below.
  const bool measured = options.metrics || options.target_ssim || look_target;
  const bool preview_read = options.metrics || !options.preview_out.empty();
  // Passes that need not make a preview save that work. The SSIM and look searches judge every
  // pass by it, so they keep it.
  state.SkipPreview = !options.target_ssim && !look_target;
  state.DropSourcePixels = !measured;
  // A picture done before in this thread leaves its preview: nothing shows it now.
  if (state.SkipPreview && shell.Compressed()) shell.Compressed()->bitmap = Bitmap();
  PassResult pass;
  std::optional<QualitySearchResult> search;
  RunPasses([&] {
    // A search runs passes of its own, so with a target the extra pass after painting the regions
    // would be wasted.
    const bool targeted = options.target_size || options.target_ssim || look_target;
    // The searches start from the master only; the first pass is theirs to choose.
    pass = NewPicture(state, settings);
    if (!options.regions.empty()) {
      ApplyRegions(state, options);
      // The first pass ran before the regions were painted, so without a search a second one is
      // needed to bring them into the output.
      if (!targeted) pass = Recompress(state, settings.quality);
    }
    // The parser refuses more than one target, so the order of these branches decides nothing for
    // a parsed command line.
    if (options.target_size) {
      search = SearchTargetSize(state, *options.target_size, options.progressive);
    } else if (options.target_ssim) {
      search = SearchTargetSsim(state, *options.target_ssim, options.progressive);
    } else if (look_target) {
      const LookTarget target =
          options.target_look ? LookTarget{LookMetric::Ssimulacra2, *options.target_look}
                              : LookTarget{LookMetric::Butteraugli, *options.target_distance};
      search = SearchTargetLook(state, target, options.progressive);
    }
    // The pass the search settled on replaces the first one; its caption goes into the report.
    if (search) pass = search->pass;
    // No pass runs again: the save needs the output and its tables only.
    ReleasePassBuffers(state);
    // Needed only where the passes made no preview. It must run before the metrics and the preview
    // file, which both read the compressed view.
    if (preview_read && state.SkipPreview && !options.low_color && state.WorkStream) {
      PictureView& view = shell.EnsureView(ViewKind::Compressed);
      DecodeOutputPreview(*state.WorkStream, EngineJpegReporting(state),
                          view.BeginBitmapUpdate(state.PictureWidth, state.PictureHeight, 24));
      view.EndBitmapUpdate();
    }
  });
  // PSNR and SSIM are measured for --metrics only; the look search has them anyway.
  std::optional<PictureMetrics> metrics;
  // Values the search has already worked out are taken over instead of being measured a second
  // time.
  if (search && search->metrics) {
    metrics = search->metrics;
  } else if (options.metrics) {
    try {
      // A picture the measuring refuses as unsuitable just goes without metrics; the handler is
      // empty because the compression itself is good.
      metrics = MeasurePass(state);
    } catch (const std::invalid_argument&) {
    }
  }
  // The perceptual metrics cost about a second of the machine's cores per 24 MP:
  // only --metrics asks for them, the JSON line carries them then.
  std::optional<PerceptualMetrics> perceptual;
  if (options.metrics && metrics && search && search->perceptual) {
    perceptual = search->perceptual;
  } else if (options.metrics && metrics) {
    try {
      // Failing here costs the scores, not the file: the message goes out and the output is still
      // saved.
      perceptual = MeasurePassPerceptual(state);
    } catch (const std::exception& e) {
      Reporter::Error("zentrik-cli: " + full_path + ": no perceptual metrics: " + e.what());
    }
  }
  // A missed target is reported but not thrown. Quality 1 is the end of the range for a size, and
  // quality 100 for the others, which is why the messages differ.
  if (search && !search->outcome.met) {
    const std::string why = options.target_size
                                ? "even quality 1 gives " + std::to_string(search->saved_size) +
                                      " bytes, more than the target " +
                                      std::to_string(*options.target_size)
                            : options.target_look     ? "even quality 100 does not reach the target look"
                            : options.target_distance ? "even quality 100 does not reach the target distance"
                                                      : "even quality 100 does not reach the target SSIM";
    Reporter::Error("zentrik-cli: " + full_path + ": " + why);
  }

  // A dry run goes through all the work above but leaves out this file, the preview and the
  // output.
  if (!options.levels_out.empty() && !options.dry_run) {
    const std::string error = WriteLevelGridPgm(options.levels_out, state.Levels.BlockLevelGrid,
                                                state.PictureWidth, state.PictureHeight);
    if (!error.empty()) WriteFailed(options.levels_out, error);
  }
  try {
    if (!options.preview_out.empty() && !options.dry_run) {
      const Bitmap& preview = shell.Compressed()->ViewBitmap();
      MemoryStream image;
      image.Reserve(static_cast<std::int64_t>(preview.Pixels().size()) + kLowColorHeaderSize);
      WritePreviewImage(preview, image);
      // Writing left the position at the end, so the stream is rewound before it is handed on to
      // be saved.
      image.Seek(0);
      WriteFileAtomically(options.preview_out, image);
    }
  } catch (const std::exception& e) {
    WriteFailed(options.preview_out, e.what());
  }
  // A JPEG source smaller than the output: said, or replaced by a lossless copy.
  const std::int64_t saved_size = SavedOutputSize(state, options.progressive);
  // An equal size does not count as larger. Sources of other types are left out, because the
  // comparison is meant for JPEG against JPEG.
  const bool larger_than_source = jpeg_source && saved_size > imported.input_bytes;
  // A copy of a source stored turned would come out turned: the output is written then.
  const bool lossless_copy = larger_than_source && options.no_larger && !to_stdout &&
                             state.SourceOrientation == 1;
  // Stays at -1 while no size is known from here; 0 would be a possible size. The report then asks
  // the written file.
  std::int64_t streamed = -1;
  try {
    if (options.dry_run) {
      // Nothing is written: the size is the one the save would have.
      streamed = lossless_copy ? imported.input_bytes : saved_size;
    } else if (lossless_copy) {
      std::unique_ptr<MemoryStream> source_file;
      try {
        source_file = MemoryStream::LoadFromFile(input);
      } catch (const std::exception& e) {
        throw CoreError(kImportErrorCaption + full_path, e.what());
      }
      SaveLosslessCopy(state, *source_file, output, options.progressive);
    } else if (to_stdout) {
      // Standard output has no file whose size could be read later, so the size is taken from the
      // stream as it goes out.
      EmitOutput(state, options.progressive, [&](const MemoryStream& stream) {
        WriteStandardOutput(stream);
        streamed = stream.Size();
      });
    } else {
      SaveOutput(state, output, options.progressive);
    }
  } catch (const CoreError&) {
    // Keeps a caption that is already set; the next handler would replace it with the one for
    // writing.
    throw;
  } catch (const std::exception& e) {
    // Names the target in words, since the file name would be a bare "-" here.
    WriteFailed(to_stdout ? "standard output" : output, e.what());
  }
  // Reached only after a successful save, as a failure has thrown by now. From here on Clash
  // refuses this output to the other files.
  if (!options.dry_run) plan.Wrote(file);
  // Comes after the save, because writing the file would set the times again.
  if (options.preserve && !options.dry_run && !to_stdout && input_times) {
    // utimensat expects the access time first and the modification time second.
    const timespec times[2] = {input_times->st_atim, input_times->st_mtim};
    if (::utimensat(AT_FDCWD, output.c_str(), times, 0) != 0)
      WriteFailed(output, std::string("Cannot set the modification time. ") + std::strerror(errno));
  }

  std::error_code ec;
  // Called with an error code, so a file that cannot be examined does not throw. The value is used
  // only when ec is clear.
  const auto written = to_stdout ? 0 : fs::file_size(output, ec);
  // Takes the best source there is: the size noted above, else the file's own, and if that cannot
  // be read, the size of the work stream.
  const std::int64_t output_bytes = streamed >= 0 ? streamed
                                    : ec          ? state.WorkStream->Size()
                                                  : std::int64_t(written);
  const std::string& caption = pass.caption;
  if (options.json) {
    const std::int64_t baseline = state.WorkStream->Size();
    // Based on the work stream and not on the saved file, so it need not agree with output_bytes.
    // The division drops the fraction: 41000 of 250000 gives 16. A reference size of 0 gives 0.
    const std::int64_t percent = state.ReferenceSize > 0 ? baseline * 100 / state.ReferenceSize : 0;
    JsonObject o;
    o.Add("input", full_path)
        .Add("output", output)
        .Add("width", std::int64_t{state.PictureWidth})
        .Add("height", std::int64_t{state.PictureHeight})
        .Add("mode", std::string(ColorModeName(state.ColorMode)))
        .Add("quality", std::int64_t{state.Quality})
        .Add("input_bytes", imported.input_bytes)
        .Add("output_bytes", output_bytes)
        .Add("reference_size", state.ReferenceSize)
        .Add("percent", percent)
        .Add("caption", caption);
    // These keys appear only when a target was searched for. Booleans in this object are written
    // as 1 or 0.
    if (search) {
      o.Add("target", std::string(options.target_size       ? "size"
                                  : options.target_ssim     ? "ssim"
                                  : options.target_look     ? "look"
                                                            : "distance"))
          .Add("target_met", std::int64_t{search->outcome.met});
      // Tables scaled between two qualities: quality plus this fraction.
      if (search->outcome.fraction > 0) o.Add("quality_fraction", search->outcome.fraction);
    }
    // Tests the metrics themselves and not --metrics, so values the search measured on its own are
    // reported here too. The text report below shows them only on request.
    if (metrics) {
      AddMetrics(o, "", metrics->whole);
      if (perceptual) AddPerceptual(o, "", perceptual->whole);
      if (metrics->has_regions) {
        for (int level = 0; level < 4; ++level) {
          const std::string prefix = "level" + std::to_string(level) + "_";
          // A level without metrics gets no keys at all, so a reader must not expect all four.
          if (metrics->levels[level]) AddMetrics(o, prefix, *metrics->levels[level]);
          if (perceptual && perceptual->levels[level])
            AddPerceptual(o, prefix, *perceptual->levels[level]);
        }
      }
    }
    // The JSON form marks this in the line itself, where the text form sends a separate message.
    if (larger_than_source) o.Add("larger_than_source", std::int64_t{1});
    if (options.no_larger)
      o.Add("written", std::string(lossless_copy ? "lossless-copy" : "output"));
    if (options.dry_run) o.Add("dry_run", std::int64_t{1});
    Reporter::Report(o.Text());
  } else {
    // One report per file, so that files done side by side do not mix their lines.
    std::string report = source_caption + " -> " + caption + " (" +
                         SavingText(imported.input_bytes, output_bytes) + ") " + output +
                         (options.dry_run ? " (dry run: not written)" : "");
    // Worth a line only after a search, since otherwise the quality is the one the options held.
    if (search) report += "\nquality: " + std::to_string(state.Quality);
    if (options.metrics && metrics) {
      report += "\nmetrics: " + MetricsText(metrics->whole);
      if (perceptual) report += ", " + PerceptualText(perceptual->whole);
      static const char* const kLevelNames[] = {"unmarked", "level 1", "level 2", "level 3"};
      // The region test sits in the loop's condition, so without regions the loop does not run
      // even once.
      for (int level = 0; metrics->has_regions && level < 4; ++level) {
        if (!metrics->levels[level]) continue;
        report += std::string("\nmetrics ") + kLevelNames[level] + ": " +
                  MetricsText(*metrics->levels[level]);
        if (perceptual && perceptual->levels[level])
          report += ", " + PerceptualText(*perceptual->levels[level]);
      }
    }
    if (lossless_copy) {
      report += "\nwrote a lossless copy of the source: the output would be larger";
    } else if (larger_than_source) {
      Reporter::Error("zentrik-cli: " + full_path + ": the output (" + std::to_string(saved_size) +
                      " bytes) is larger than the JPEG source (" +
                      std::to_string(imported.input_bytes) + " bytes)");
    }
    Reporter::Report(report);
  }
  // The size before and after, for the caller to use. They are the same numbers the report was
  // made from.
  return {imported.input_bytes, output_bytes};
}

}  // namespace zentrik::cli
