#include "import/import_picture.h"

#include <exception>
#include <new>
#include <utility>

#include "engine/picture_state.h"
#include "engine/pipeline.h"
#include "import/report_error.h"
#include "import/stream_access.h"
#include "import/working_bitmap.h"

namespace zentrik {
namespace {

constexpr const char* kNotEnoughMemoryMessage = "Not enough memory to open the picture";
constexpr const char* kUnknownFailureMessage = "The picture could not be opened";

std::unique_ptr<PictureReader> MakeReader(ImageFileType type, const std::string& name) {
  switch (type) {
    case ImageFileType::Jpeg:
      return MakeJpegReader();
    case ImageFileType::Tiff:
      return MakeTiffReader(name);
    default:
      return MakeBmpTargaReader();
  }
}

void ReleaseStreams(PictureState& state) {
  state.WorkStream.reset();
  state.InputStream.reset();
}

// Rows arrive top row first and are written bottom-up, so the first write grows
// the stream to its final size at once.
void AssembleRows(PictureState& state, PictureReader& reader) {
  const std::int64_t width = state.PictureWidth;
  const std::int64_t height = state.PictureHeight;
  const std::int64_t stride = WorkingBitmapStride(width);
  const std::size_t row_bytes = static_cast<std::size_t>(3 * width);
  const std::uint8_t padding[4] = {0, 0, 0, 0};
  const std::size_t pad = static_cast<std::size_t>(stride - 3 * width);
  state.WorkStream->Reserve(kWorkingBitmapHeaderSize + stride * height);
  for (std::int64_t k = height - 1; k >= 0; --k) {
    std::uint8_t* row = reader.NextRow(state);
    for (std::size_t i = 0; i < row_bytes; i += 3) std::swap(row[i], row[i + 2]);
    state.WorkStream->Seek(kWorkingBitmapHeaderSize + stride * k);
    WriteWork(state, row, row_bytes);
    if (pad) WriteWork(state, padding, pad);
  }
}

void DisplayImportedPicture(PictureState& state) {
  Shell& shell = *state.shell;
  PictureView& view = shell.EnsureView(ViewKind::Source);
  view.Prepare(state.PictureWidth, state.PictureHeight);
  view.SetCaption(FileNamePart(shell.OpenFileName()) + " " +
                  std::to_string(state.InputStream ? state.InputStream->Size() : 0) + " Bytes");
  state.DisplayBitmap.reset();
  if (state.ScreenBits > 8) {
    view.LoadBitmap(*state.WorkStream);
    view.Repaint();
  } else {
    auto bitmap = std::make_unique<Bitmap>();
    bitmap->LoadFromStream(*state.WorkStream);
    state.DisplayBitmap = std::move(bitmap);
    state.LowColorFirstPass = true;
  }
  ReleaseStreams(state);
  if (!shell.BatchActive()) shell.SetGrayscaleChecked(state.GrayscaleSource);
}

void ShowUnreportedFailure(PictureState& state, std::exception_ptr failure) noexcept {
  try {
    std::rethrow_exception(failure);
  } catch (const ImportAbort&) {
  } catch (const FatalLibraryError&) {
  } catch (const std::bad_alloc&) {
    ReportError(state, kNotEnoughMemoryMessage);
  } catch (const std::exception& e) {
    ReportError(state, e.what());
  } catch (...) {
    ReportError(state, kUnknownFailureMessage);
  }
}

}  // namespace

void UpdateBitmapHeader(PictureState& state) {
  state.BitmapHeader = WorkingBitmapHeader(state.PictureWidth, state.PictureHeight);
}

ImageFileType DetectImageFileType(int first_byte) {
  switch (first_byte) {
    case 0x00:
      return ImageFileType::Targa;
    case 0x42:
      return ImageFileType::Bmp;
    case 0x49:
    case 0x4D:
      return ImageFileType::Tiff;
    case 0xFF:
      return ImageFileType::Jpeg;
    default:
      return ImageFileType::AutoDetect;
  }
}

bool ImportPicture(PictureState& state, ImageFileType type, const std::string& name) {
  Shell& shell = *state.shell;
  // The readers fill a record of their own: the picture on show, its regions and
  // its settings stay as they are until the new picture has been read whole.
  PictureState incoming;
  incoming.shell = state.shell;
  incoming.MaxMegapixels = state.MaxMegapixels;
  incoming.InputStream = std::move(state.InputStream);
  incoming.ScreenBits = shell.MeasureScreenBits();
  shell.ShowBusyCursor();

  if (type == ImageFileType::AutoDetect) {
    const int first = ReadInputByte(incoming);
    if (first >= 0) UnreadInputByte(incoming);
    type = DetectImageFileType(first);
    if (type == ImageFileType::AutoDetect) {
      shell.ShowMessage(kImportErrorCaption + shell.OpenFileName(), kUnrecognizedFormatMessage,
                        MessageIcon::Exclamation);
      return false;
    }
  }

  std::unique_ptr<PictureReader> reader;
  try {
    ReplaceStream(incoming.WorkStream);
    UpdateBitmapHeader(incoming);
    WriteWork(incoming, "BM", 2);
    WriteWork(incoming, incoming.BitmapHeader.data(), incoming.BitmapHeader.size());
    incoming.ImportInProgress = true;

    reader = MakeReader(type, name);
    reader->BeginRead(incoming);
    if (type == ImageFileType::Jpeg) incoming.GrayscaleSource = reader->OneComponent();
    // Every reader checks before it allocates; this guards the bitmap itself.
    CheckPixelLimit(incoming, incoming.PictureWidth, incoming.PictureHeight);
    AssembleRows(incoming, *reader);
    reader->EndRead(incoming);
    reader.reset();

    UpdateBitmapHeader(incoming);
    incoming.WorkStream->Seek(kBitmapHeaderOffset);
    WriteWork(incoming, incoming.BitmapHeader.data(), incoming.BitmapHeader.size());
    incoming.WorkStream->Seek(0);
  } catch (...) {
    // ImportAbort and FatalLibraryError have been shown by whoever raised them;
    // anything else (memory for a large picture running out) is shown here, so
    // that no failed import goes unexplained.
    ShowUnreportedFailure(incoming, std::current_exception());
    if (reader) reader->EndRead(incoming);
    return false;
  }

  // The new picture is whole: from here on it replaces the one on show.
  state.NoRequantize = true;
  state.PictureLoaded = false;
  shell.DisablePictureControls();
  ClosePreviewDecoder(state);
  state.ScreenBits = incoming.ScreenBits;
  state.PictureWidth = incoming.PictureWidth;
  state.PictureHeight = incoming.PictureHeight;
  state.BitmapHeader = incoming.BitmapHeader;
  state.GrayscaleSource = incoming.GrayscaleSource;
  state.WorkStream = std::move(incoming.WorkStream);
  state.InputStream = std::move(incoming.InputStream);
  try {
    state.ImportInProgress = true;
    DisplayImportedPicture(state);
  } catch (...) {
    // A view failing: the old picture is gone (PictureLoaded stays clear) and the
    // caller closes what is left of it.
    ShowUnreportedFailure(state, std::current_exception());
    ReleaseStreams(state);
    state.ImportInProgress = false;
    return false;
  }
  state.ImportInProgress = false;
  return true;
}

bool ImportClipboardBitmap(PictureState& state, StreamPtr bitmap_image) {
  state.InputStream = std::move(bitmap_image);
  state.InputStream->Seek(0);
  const std::string kept_name = state.shell->OpenFileName();
  state.shell->SetOpenFileName(FolderPart(kept_name) + "ClipBoard");
  if (ImportPicture(state, ImageFileType::Bmp, std::string())) return true;
  state.shell->SetOpenFileName(kept_name);  // the picture kept on show keeps its name
  return false;
}

std::string FileNamePart(const std::string& path) {
  const auto slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FolderPart(const std::string& path) {
  const auto slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace zentrik
