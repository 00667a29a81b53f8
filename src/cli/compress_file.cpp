#include "cli/compress_file.h"

#include <cstdio>
#include <filesystem>
#include <new>
#include <vector>

#include "cli/json.h"
#include "engine/bmp_writer.h"
#include "engine/color_mode_name.h"
#include "engine/pipeline.h"
#include "engine/preview_decoder.h"
#include "engine/save_output.h"
#include "import/import_picture.h"
#include "import/report_error.h"
#include "regions/level_grid_pgm.h"
#include "regions/level_grids.h"

namespace zentrik::cli {
namespace {

namespace fs = std::filesystem;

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

[[noreturn]] void WriteFailed(const std::string& path, const std::string& text) {
  throw CoreError("Error Writing File - " + path, text);
}

// Throws CoreError when a levels file is unusable.
void ApplyRegions(PictureState& state, const CliOptions& options) {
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
        PaintRectangleCells(state.Levels, edit, points[0], points[1]);
        break;
      case RegionOp::Kind::Line:
        PaintLineCells(state.Levels, edit, points[0], points[1]);
        break;
      case RegionOp::Kind::Freehand:
        PaintFreehandStroke(state.Levels, edit, points);
        break;
      case RegionOp::Kind::LevelsFile: {
        const LevelGridPgm grid =
            ReadLevelGridPgm(op.path, state.PictureWidth, state.PictureHeight);
        if (!grid.ok() || grid.cells.size() != state.Levels.BlockLevelGrid.size()) {
          throw CoreError("Error Reading File - " + op.path,
                          grid.ok() ? "Level grid does not fit the picture" : grid.error);
        }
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

}  // namespace

OutputPlan::OutputPlan(const CliOptions& options)
    : files_(options.files), written_(options.files.size()) {
  for (const std::string& file : files_) {
    outputs_.push_back(options.output.empty() ? OutputNameInFolder(options.output_dir, file)
                                              : options.output);
    inputs_.push_back(IdentityOf(file));
  }
}

std::string OutputPlan::Clash(std::size_t file) const {
  const FileIdentity output = IdentityOf(outputs_[file]);
  for (std::size_t other = 0; other < files_.size(); ++other) {
    if (other != file && written_[other] && *written_[other] == output)
      return outputs_[file] + " would replace the output of " + files_[other];
  }
  // The file's own input (however often it is named) is the --overwrite check's.
  for (std::size_t other = 0; other < files_.size(); ++other) {
    if (!(inputs_[other] == inputs_[file]) && inputs_[other] == output)
      return outputs_[file] + " would replace the input " + files_[other];
  }
  return {};
}

void OutputPlan::Wrote(std::size_t file) { written_[file] = IdentityOf(outputs_[file]); }

ImportedFile ImportFile(PictureState& state, ImageFileType type, const std::string& full_path,
                        int screen_bits) {
  try {
    state.InputStream = MemoryStream::LoadFromFile(full_path);
  } catch (const std::exception& e) {
    throw ImportAbort(e.what(), kImportErrorCaption + full_path);
  }
  ImportedFile imported;
  imported.input_bytes = state.InputStream->Size();
  ImportRequest request;
  request.type = type;
  request.name = full_path;
  request.open_file_name = full_path;
  request.screen_bits = screen_bits;
  imported.result = ImportPicture(state, request);
  if (imported.result.failure) throw *imported.result.failure;
  return imported;
}

void CompressFile(PictureState& state, HeadlessShell& shell, const CliOptions& options,
                  OutputPlan& plan, std::size_t file, const std::string& full_path) {
  const std::string& output = plan.Output(file);
  if (!options.overwrite && SameFile(output, full_path)) {
    WriteFailed(output, "The output is the input file itself (use --overwrite to replace it)");
  }
  if (const std::string clash = plan.Clash(file); !clash.empty()) WriteFailed(output, clash);
  const ImportedFile imported =
      ImportFile(state, options.type, full_path, options.low_color ? 8 : 24);
  const std::string& source_caption = imported.result.source_caption;

  state.KeepInOutput = options.keep;
  PassSettings settings;
  settings.quality = options.quality;
  settings.mode = ModeFor(options.mode, imported.result.one_component);
  PassResult pass;
  RunPasses([&] {
    pass = NewPicture(state, settings);
    if (!options.regions.empty()) {
      ApplyRegions(state, options);
      pass = Recompress(state, settings.quality);
    }
  });

  if (!options.levels_out.empty()) {
    const std::string error = WriteLevelGridPgm(options.levels_out, state.Levels.BlockLevelGrid,
                                                state.PictureWidth, state.PictureHeight);
    if (!error.empty()) WriteFailed(options.levels_out, error);
  }
  try {
    if (!options.preview_out.empty()) {
      const Bitmap& preview = shell.Compressed()->ViewBitmap();
      MemoryStream image;
      image.Reserve(static_cast<std::int64_t>(preview.Pixels().size()) + kLowColorHeaderSize);
      WritePreviewImage(preview, image);
      image.Seek(0);
      WriteFileAtomically(options.preview_out, image);
    }
  } catch (const std::exception& e) {
    WriteFailed(options.preview_out, e.what());
  }
  try {
    SaveOutput(state, output, options.progressive);
  } catch (const CoreError&) {
    throw;
  } catch (const std::exception& e) {
    WriteFailed(output, e.what());
  }
  plan.Wrote(file);

  std::error_code ec;
  const auto written = fs::file_size(output, ec);
  const std::int64_t output_bytes = ec ? state.WorkStream->Size() : std::int64_t(written);
  const std::string& caption = pass.caption;
  if (options.json) {
    const std::int64_t baseline = state.WorkStream->Size();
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
    std::printf("%s\n", o.Text().c_str());
  } else {
    std::printf("%s -> %s %s\n", source_caption.c_str(), caption.c_str(), output.c_str());
  }
}

}  // namespace zentrik::cli
