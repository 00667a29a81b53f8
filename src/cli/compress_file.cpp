#include "cli/compress_file.h"

#include <cstdio>
#include <filesystem>
#include <vector>

#include "cli/json.h"
#include "engine/color_mode_name.h"
#include "engine/pipeline.h"
#include "engine/preview_decoder.h"
#include "engine/save_output.h"
#include "engine/bmp_writer.h"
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

void SetModeBoxes(HeadlessShell& shell, ModeOption mode) {
  // Auto keeps what the import set from the source, as the window's Open does.
  shell.extra_color = mode == ModeOption::ExtraColor;
  if (mode == ModeOption::Standard) shell.grayscale = false;
  if (mode == ModeOption::Grayscale) shell.grayscale = true;
}

// False (with the message shown) when a levels file is unusable.
bool ApplyRegions(PictureState& state, HeadlessShell& shell, const CliOptions& options) {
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
          shell.ShowMessage("Error Reading File - " + op.path,
                            grid.ok() ? "Level grid does not fit the picture" : grid.error,
                            MessageIcon::Exclamation);
          return false;
        }
        state.Levels.BlockLevelGrid = grid.cells;
        break;
      }
    }
  }
  return true;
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

std::optional<std::int64_t> ImportFile(PictureState& state, HeadlessShell& shell,
                                       ImageFileType type, const std::string& full_path) {
  try {
    state.InputStream = MemoryStream::LoadFromFile(full_path);
  } catch (const std::exception& e) {
    shell.ShowMessage(kImportErrorCaption + full_path, e.what(), MessageIcon::Exclamation);
    return std::nullopt;
  }
  const std::int64_t input_bytes = state.InputStream->Size();
  if (!ImportPicture(state, type, full_path)) return std::nullopt;
  return input_bytes;
}

bool CompressFile(PictureState& state, HeadlessShell& shell, const CliOptions& options,
                  OutputPlan& plan, std::size_t file, const std::string& full_path) {
  const std::string& output = plan.Output(file);
  if (!options.overwrite && SameFile(output, full_path)) {
    shell.ShowMessage("Error Writing File - " + output,
                      "The output is the input file itself (use --overwrite to replace it)",
                      MessageIcon::Exclamation);
    return false;
  }
  if (const std::string clash = plan.Clash(file); !clash.empty()) {
    shell.ShowMessage("Error Writing File - " + output, clash, MessageIcon::Exclamation);
    return false;
  }
  shell.screen_bits = options.low_color ? 8 : 24;
  shell.extra_color = false;
  const std::optional<std::int64_t> input_bytes = ImportFile(state, shell, options.type, full_path);
  if (!input_bytes) return false;
  const std::string source_caption = shell.Source()->Caption();

  SetModeBoxes(shell, options.mode);
  state.Quality = options.quality;
  try {
    NewPicture(state);
    if (!options.regions.empty()) {
      if (!ApplyRegions(state, shell, options)) return false;
      Recompress(state);
    }
  } catch (const FatalLibraryError&) {
    return false;  // shown already
  }

  auto write_failed = [&](const std::string& path, const std::string& text) {
    shell.ShowMessage("Error Writing File - " + path, text, MessageIcon::Exclamation);
    return false;
  };
  if (!options.levels_out.empty()) {
    const std::string error = WriteLevelGridPgm(options.levels_out, state.Levels.BlockLevelGrid,
                                                state.PictureWidth, state.PictureHeight);
    if (!error.empty()) return write_failed(options.levels_out, error);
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
    return write_failed(options.preview_out, e.what());
  }
  try {
    SaveOutput(state, output, options.progressive);
  } catch (const FatalLibraryError&) {
    return false;
  } catch (const std::exception& e) {
    return write_failed(output, e.what());
  }
  plan.Wrote(file);

  std::error_code ec;
  const auto written = fs::file_size(output, ec);
  const std::int64_t output_bytes = ec ? state.WorkStream->Size() : std::int64_t(written);
  const std::string caption = shell.Compressed()->Caption();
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
        .Add("input_bytes", *input_bytes)
        .Add("output_bytes", output_bytes)
        .Add("reference_size", state.ReferenceSize)
        .Add("percent", percent)
        .Add("caption", caption);
    std::printf("%s\n", o.Text().c_str());
  } else {
    std::printf("%s -> %s %s\n", source_caption.c_str(), caption.c_str(), output.c_str());
  }
  return true;
}

}  // namespace zentrik::cli
