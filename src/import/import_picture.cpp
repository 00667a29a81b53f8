#include "import/import_picture.h"

#include <cstdint>
#include <exception>
#include <new>
#include <string_view>
#include <utility>

#include "base/working_bitmap.h"
#include "engine/picture_state.h"
#include "engine/pipeline.h"
#include "import/report_error.h"
#include "import/stream_access.h"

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
    case ImageFileType::Png:
      return MakePngReader();
    case ImageFileType::Webp:
      return MakeWebpReader();
    case ImageFileType::Heif:
      return MakeHeifReader();
    case ImageFileType::Pnm:
      return MakePnmReader();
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
    std::uint8_t* row = reader.NextRow();
    for (std::size_t i = 0; i < row_bytes; i += 3) std::swap(row[i], row[i + 2]);
    state.WorkStream->Seek(kWorkingBitmapHeaderSize + stride * k);
    state.WorkStream->Write(row, row_bytes);
    if (pad) state.WorkStream->Write(padding, pad);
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

// The readers leave showing their failures to the import: each is shown here,
// once, as the failure ends the import.
void ShowReaderFailure(Shell& shell, const CoreError& failure) noexcept {
  try {
    shell.ShowMessage(failure.caption, failure.what(), MessageIcon::Exclamation);
  } catch (...) {
    // A message that cannot be shown must not hide the failure itself.
  }
}

void ShowUnreportedFailure(Shell& shell, const std::string& caption,
                           std::exception_ptr failure) noexcept {
  try {
    try {
      std::rethrow_exception(failure);
    } catch (const ImportAbort&) {
    } catch (const FatalLibraryError&) {
    } catch (const std::bad_alloc&) {
      shell.ShowMessage(caption, kNotEnoughMemoryMessage, MessageIcon::Exclamation);
    } catch (const std::exception& e) {
      shell.ShowMessage(caption, e.what(), MessageIcon::Exclamation);
    } catch (...) {
      shell.ShowMessage(caption, kUnknownFailureMessage, MessageIcon::Exclamation);
    }
  } catch (...) {
    // A message that cannot be shown must not hide the failure itself.
  }
}

}  // namespace

void UpdateBitmapHeader(PictureState& state) {
  state.BitmapHeader = WorkingBitmapHeader(state.PictureWidth, state.PictureHeight);
}

namespace {

// Signatures that need more than the first byte; checked before the first-byte table.
bool IsPng(std::string_view head) { return head.starts_with("\x89PNG\r\n\x1a\n"); }
bool IsWebp(std::string_view head) {
  return head.size() >= 12 && head.starts_with("RIFF") && head.substr(8, 4) == "WEBP";
}
// An ISO base media file whose ftyp box names a HEIF or AVIF brand.
bool IsHeif(std::string_view head) {
  if (head.size() < 12 || head.substr(4, 4) != "ftyp") return false;
  static constexpr std::string_view kBrands[] = {"heic", "heix", "heim", "heis", "hevc",
                                                 "hevx", "mif1", "msf1", "avif", "avis"};
  for (const std::string_view brand : kBrands) {
    if (head.substr(8, 4) == brand) return true;
  }
  return false;
}
bool IsPnm(std::string_view head) {
  return head.size() >= 3 && head[0] == 'P' && head[1] >= '1' && head[1] <= '6' &&
         std::string_view(" \t\n\r\v\f").find(head[2]) != std::string_view::npos;
}

}  // namespace

ImageFileType DetectImageFileType(const std::uint8_t* head, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(head), size);
  if (IsPng(bytes)) return ImageFileType::Png;
  if (IsWebp(bytes)) return ImageFileType::Webp;
  if (IsHeif(bytes)) return ImageFileType::Heif;
  if (IsPnm(bytes)) return ImageFileType::Pnm;
  const int first_byte = size > 0 ? head[0] : -1;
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
  // The readers fill buffers of their own: the picture on show, its regions and
  // its settings stay as they are until the new picture has been read whole.
  PictureState incoming;
  incoming.shell = state.shell;
  incoming.InputStream = std::move(state.InputStream);
  incoming.ScreenBits = shell.MeasureScreenBits();
  shell.ShowBusyCursor();

  // A missing input stream reads as an empty one.
  MemoryStream no_input;
  MemoryStream& input = incoming.InputStream ? *incoming.InputStream : no_input;
  ImportContext context;
  context.max_megapixels = state.MaxMegapixels;
  context.caption = kImportErrorCaption + shell.OpenFileName();
  context.sink = &shell;

  if (type == ImageFileType::AutoDetect) {
    std::uint8_t head[kDetectionBytes];
    const std::int64_t start = input.Position();
    const std::size_t got = input.Read(head, sizeof head);
    input.Seek(start);
    type = DetectImageFileType(head, got);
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
    incoming.WorkStream->Write("BM", 2);
    incoming.WorkStream->Write(incoming.BitmapHeader.data(), incoming.BitmapHeader.size());
    incoming.ImportInProgress = true;

    try {
      reader = MakeReader(type, name);
      const ReadStart start = reader->BeginRead(input, context);
      incoming.PictureWidth = start.width;
      incoming.PictureHeight = start.height;
      if (type == ImageFileType::Jpeg) incoming.GrayscaleSource = start.one_component;
      // Every reader checks before it allocates; this guards the bitmap itself.
      CheckPixelLimit(context, incoming.PictureWidth, incoming.PictureHeight);
      AssembleRows(incoming, *reader);
      reader->EndRead();
      reader.reset();
    } catch (const CoreError& failure) {
      ShowReaderFailure(shell, failure);
      throw;
    }

    UpdateBitmapHeader(incoming);
    incoming.WorkStream->Seek(kBitmapHeaderOffset);
    incoming.WorkStream->Write(incoming.BitmapHeader.data(), incoming.BitmapHeader.size());
    incoming.WorkStream->Seek(0);
  } catch (...) {
    // ImportAbort and FatalLibraryError have been shown by then; anything else
    // (memory for a large picture running out) is shown here, so that no failed
    // import goes unexplained.
    ShowUnreportedFailure(shell, context.caption, std::current_exception());
    if (reader) reader->EndRead();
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
    ShowUnreportedFailure(shell, context.caption, std::current_exception());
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
