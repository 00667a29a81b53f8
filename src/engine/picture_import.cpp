/*
 * Brings a picture in by two stages: ReadPicture decodes it into a local ImportedPicture, and only
 * then are its parts moved into PictureState and shown. A clipboard bitmap takes the same path as
 * a BMP request. A failure caught in either stage ends up in result.failure, and result.replaced
 * tells whether the old picture had already been given up.
 */
#include "engine/picture_import.h"

#include <exception>
#include <memory>
#include <utility>

#include "base/bitmap.h"
#include "base/working_bitmap.h"
#include "engine/picture_state.h"
#include "engine/pipeline.h"

namespace zentrik {
namespace {

void ReleaseStreams(PictureState& state) {
  state.WorkStream.reset();
  state.InputStream.reset();
}

// Needs the state's size and WorkStream set. The streams are released last because the caption
// takes its byte count from one and the pixels come from the other.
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
    // Loaded before it enters the state, so a failed load leaves DisplayBitmap empty.
    auto bitmap = std::make_unique<Bitmap>();
    bitmap->LoadFromStream(*state.WorkStream);
    state.DisplayBitmap = std::move(bitmap);
    // Makes BuildMaster run a first pass at quality 100 and copy the compressed view's picture
    // into the source view.
    state.LowColorFirstPass = true;
  }
  ReleaseStreams(state);
}

}  // namespace

void UpdateBitmapHeader(PictureState& state) {
  state.BitmapHeader = WorkingBitmapHeader(state.PictureWidth, state.PictureHeight);
}

ImportResult ImportPicture(PictureState& state, const ImportRequest& request) {
  ImportResult result;
  // The picture on show, its regions and its settings stay as they are until the
  // new picture has been read whole.
  StreamPtr input_stream = std::move(state.InputStream);
  // A missing input stream reads as an empty one.
  MemoryStream no_input;
  // Refers to the stream itself, not to the pointer, so moving input_stream into the state later
  // does not disturb it.
  MemoryStream& input = input_stream ? *input_stream : no_input;
  ImportContext context;
  context.max_megapixels = state.MaxMegapixels;
  context.caption = kImportErrorCaption + request.open_file_name;
  context.sink = state.views;

  ImportedPicture picture;
  try {
    picture = ReadPicture(input, context, request.type, request.name);
  } catch (const ImportAbort& failure) {
    // The local input_stream still owns the input, so returning here frees it; of the state, only
    // InputStream has changed.
    result.failure = failure;
    return result;
  }

  // The new picture is whole: from here on it replaces the one on show.
  result.replaced = true;
  state.NoRequantize = true;
  state.PictureLoaded = false;
  ClosePreviewDecoder(state);
  state.ScreenBits = request.screen_bits;
  state.PictureWidth = picture.width;
  state.PictureHeight = picture.height;
  // Worked out from the width and height set just above, so it has to follow them.
  UpdateBitmapHeader(state);
  state.GrayscaleSource = picture.one_component;
  state.SourceProfile = std::move(picture.icc_profile);
  state.OutputProfiles = std::move(picture.output_profiles);
  state.SourceExif = std::move(picture.exif);
  state.SourceXmp = std::move(picture.xmp);
  state.SourceOrientation = picture.orientation;
  state.WorkStream = std::move(picture.bitmap);
  state.InputStream = std::move(input_stream);
  try {
    DisplayImportedPicture(state, request, result);
  } catch (...) {
    // A view failing: the old picture is gone (PictureLoaded stays clear) and the
    // caller closes what is left of it.
    result.failure = ImportFailureOf(std::current_exception(), context.caption);
    // A throw on the way skips the release at the end of DisplayImportedPicture, so it is done
    // here.
    ReleaseStreams(state);
    return result;
  }
  result.opened = true;
  // The reader's own answer, since the request may have said AutoDetect.
  result.type = picture.type;
  result.width = state.PictureWidth;
  result.height = state.PictureHeight;
  result.one_component = state.GrayscaleSource;
  return result;
}

ImportResult ImportClipboardBitmap(PictureState& state, StreamPtr bitmap_image,
                                   const std::string& open_file_name, int screen_bits) {
  state.InputStream = std::move(bitmap_image);
  // The clipboard stream must not be null, unlike the input of ImportPicture. It is rewound
  // because reading has to start at its first byte.
  state.InputStream->Seek(0);
  ImportRequest request;
  request.type = ImageFileType::Bmp;
  request.open_file_name = ClipboardFileName(open_file_name);
  request.screen_bits = screen_bits;
  return ImportPicture(state, request);
}

}  // namespace zentrik
