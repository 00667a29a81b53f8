#include "import/import_picture.h"

#include <algorithm>
#include <exception>
#include <new>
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
// As many first bytes as file type detection looks at.
constexpr std::int64_t kDetectionBytes = 32;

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
    std::uint8_t* row = reader.NextRow();
    for (std::size_t i = 0; i < row_bytes; i += 3) std::swap(row[i], row[i + 2]);
    state.WorkStream->Seek(kWorkingBitmapHeaderSize + stride * k);
    state.WorkStream->Write(row, row_bytes);
    if (pad) state.WorkStream->Write(padding, pad);
  }
}

// Where the source pixel (x, y) of a width x height picture stored in the given
// orientation lies in the upright picture.
struct Placement {
  std::int64_t x;
  std::int64_t y;
};
Placement Upright(int orientation, std::int64_t x, std::int64_t y, std::int64_t width,
                  std::int64_t height) {
  switch (orientation) {
    case 2:
      return {width - 1 - x, y};
    case 3:
      return {width - 1 - x, height - 1 - y};
    case 4:
      return {x, height - 1 - y};
    case 5:
      return {y, x};
    case 6:
      return {height - 1 - y, x};
    case 7:
      return {height - 1 - y, width - 1 - x};
    case 8:
      return {y, width - 1 - x};
    default:
      return {x, y};
  }
}

bool SwapsSides(int orientation) { return orientation >= 5 && orientation <= 8; }

// AssembleRows for a source stored mirrored or turned: each pixel goes to its
// upright place. state's size is the upright one; the source is source_width wide.
void AssembleOrientedRows(PictureState& state, PictureReader& reader, int orientation,
                          std::int64_t source_width, std::int64_t source_height) {
  const std::int64_t height = state.PictureHeight;
  const std::int64_t stride = WorkingBitmapStride(state.PictureWidth);
  state.WorkStream->SetSize(kWorkingBitmapHeaderSize + stride * height);
  std::uint8_t* pixels = state.WorkStream->Data() + kWorkingBitmapHeaderSize;
  for (std::int64_t y = 0; y < source_height; ++y) {
    const std::uint8_t* row = reader.NextRow();
    for (std::int64_t x = 0; x < source_width; ++x) {
      const Placement at = Upright(orientation, x, y, source_width, source_height);
      std::uint8_t* target = pixels + stride * (height - 1 - at.y) + 3 * at.x;
      target[0] = row[3 * x + 2];
      target[1] = row[3 * x + 1];
      target[2] = row[3 * x];
    }
  }
}

void DisplayImportedPicture(PictureState& state, const ImportRequest& request,
                            ImportResult& result) {
  PictureView& view = state.views->EnsureView(ViewKind::Source);
  view.Prepare(state.PictureWidth, state.PictureHeight);
  result.source_caption = FileNamePart(request.open_file_name) + " " +
                          std::to_string(state.InputStream ? state.InputStream->Size() : 0) +
                          " Bytes";
  view.SetCaption(result.source_caption);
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
}

// The failure that ended an import, as the front end shows it: a reader's or the
// library's with its own caption, anything else under the import's caption.
ImportAbort FailureOf(std::exception_ptr failure, const std::string& caption) {
  try {
    std::rethrow_exception(failure);
  } catch (const CoreError& e) {
    return ImportAbort(e.what(), e.caption);
  } catch (const std::bad_alloc&) {
    return ImportAbort(kNotEnoughMemoryMessage, caption);
  } catch (const std::exception& e) {
    return ImportAbort(e.what(), caption);
  } catch (...) {
    return ImportAbort(kUnknownFailureMessage, caption);
  }
}

}  // namespace

void UpdateBitmapHeader(PictureState& state) {
  state.BitmapHeader = WorkingBitmapHeader(state.PictureWidth, state.PictureHeight);
}

ImageFileType DetectImageFileType(std::span<const std::uint8_t> head) {
  if (head.empty()) return ImageFileType::AutoDetect;
  // Before the first-byte checks: a Targa file may start with any byte.
  if (LooksLikeTargaHeader(head)) return ImageFileType::Targa;
  switch (head[0]) {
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

ImportResult ImportPicture(PictureState& state, const ImportRequest& request) {
  ImportResult result;
  ImageFileType type = request.type;
  // The readers fill buffers of their own: the picture on show, its regions and
  // its settings stay as they are until the new picture has been read whole.
  PictureState incoming;
  incoming.views = state.views;
  incoming.InputStream = std::move(state.InputStream);
  incoming.ScreenBits = request.screen_bits;

  // A missing input stream reads as an empty one.
  MemoryStream no_input;
  MemoryStream& input = incoming.InputStream ? *incoming.InputStream : no_input;
  ImportContext context;
  context.max_megapixels = state.MaxMegapixels;
  context.caption = kImportErrorCaption + request.open_file_name;
  context.sink = state.views;

  if (type == ImageFileType::AutoDetect) {
    const std::int64_t left = std::min<std::int64_t>(StreamBytesLeft(input), kDetectionBytes);
    type = DetectImageFileType({input.Data() + input.Position(), static_cast<std::size_t>(left)});
    if (type == ImageFileType::AutoDetect) {
      result.failure.emplace(kUnrecognizedFormatMessage, context.caption);
      return result;
    }
  }

  std::unique_ptr<PictureReader> reader;
  try {
    ReplaceStream(incoming.WorkStream);
    UpdateBitmapHeader(incoming);
    incoming.WorkStream->Write("BM", 2);
    incoming.WorkStream->Write(incoming.BitmapHeader.data(), incoming.BitmapHeader.size());

    reader = MakeReader(type, request.name);
    const ReadStart start = reader->BeginRead(input, context);
    const int orientation = start.orientation >= 1 && start.orientation <= 8 ? start.orientation : 1;
    const bool swap = SwapsSides(orientation);
    incoming.PictureWidth = swap ? start.height : start.width;
    incoming.PictureHeight = swap ? start.width : start.height;
    if (type == ImageFileType::Jpeg) incoming.GrayscaleSource = start.one_component;
    // Every reader checks before it allocates; this guards the bitmap itself.
    CheckPixelLimit(context, incoming.PictureWidth, incoming.PictureHeight);
    if (orientation == 1) {
      AssembleRows(incoming, *reader);
    } else {
      AssembleOrientedRows(incoming, *reader, orientation, start.width, start.height);
    }
    incoming.SourceProfile = start.icc_profile;
    incoming.SourceExif = start.exif;
    incoming.SourceXmp = start.xmp;
    reader->EndRead();
    reader.reset();

    UpdateBitmapHeader(incoming);
    incoming.WorkStream->Seek(kBitmapHeaderOffset);
    incoming.WorkStream->Write(incoming.BitmapHeader.data(), incoming.BitmapHeader.size());
    incoming.WorkStream->Seek(0);
  } catch (...) {
    // Every failure comes back, so that no failed import goes unexplained.
    result.failure = FailureOf(std::current_exception(), context.caption);
    if (reader) reader->EndRead();
    return result;
  }

  // The new picture is whole: from here on it replaces the one on show.
  result.replaced = true;
  state.NoRequantize = true;
  state.PictureLoaded = false;
  ClosePreviewDecoder(state);
  state.ScreenBits = incoming.ScreenBits;
  state.PictureWidth = incoming.PictureWidth;
  state.PictureHeight = incoming.PictureHeight;
  state.BitmapHeader = incoming.BitmapHeader;
  state.GrayscaleSource = incoming.GrayscaleSource;
  state.SourceProfile = std::move(incoming.SourceProfile);
  state.SourceExif = std::move(incoming.SourceExif);
  state.SourceXmp = std::move(incoming.SourceXmp);
  state.WorkStream = std::move(incoming.WorkStream);
  state.InputStream = std::move(incoming.InputStream);
  try {
    DisplayImportedPicture(state, request, result);
  } catch (...) {
    // A view failing: the old picture is gone (PictureLoaded stays clear) and the
    // caller closes what is left of it.
    result.failure = FailureOf(std::current_exception(), context.caption);
    ReleaseStreams(state);
    return result;
  }
  result.opened = true;
  result.width = state.PictureWidth;
  result.height = state.PictureHeight;
  result.one_component = state.GrayscaleSource;
  return result;
}

std::string ClipboardFileName(const std::string& open_file_name) {
  return FolderPart(open_file_name) + "ClipBoard";
}

ImportResult ImportClipboardBitmap(PictureState& state, StreamPtr bitmap_image,
                                   const std::string& open_file_name, int screen_bits) {
  state.InputStream = std::move(bitmap_image);
  state.InputStream->Seek(0);
  ImportRequest request;
  request.type = ImageFileType::Bmp;
  request.open_file_name = ClipboardFileName(open_file_name);
  request.screen_bits = screen_bits;
  return ImportPicture(state, request);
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
