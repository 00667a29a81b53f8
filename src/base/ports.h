// The ports through which the engine and the import reach the front end:
// PictureViews (the picture windows and the message sink) and PictureView (one per
// picture window). They are one-way: the core draws into the views and shows
// messages that are not failures, but reads no control of the front end; what it
// needs comes in as plain values and what it did goes back as results or, for a
// failure, as an exception (errors.h) that the front end shows. The Qt program
// implements the ports over its picture windows; the headless implementation
// (engine/headless.h) serves the command-line tool, the benchmark, the fuzzers and
// the tests. Port calls never throw into the engine except for stream failures in
// LoadBitmap.
#pragma once

#include <string>

#include "base/memory_stream.h"

namespace zentrik {

class Bitmap;

enum class MessageIcon { Exclamation, Information, Question, Error };
enum class ViewKind { Source, Compressed };

// Where the core's messages go that are not failures (a warning shown while
// reading goes on); failures travel as exceptions (errors.h).
class MessageSink {
 public:
  virtual ~MessageSink() = default;
  virtual void ShowMessage(const std::string& caption, const std::string& text,
                           MessageIcon icon) = 0;
};

class PictureView {
 public:
  virtual ~PictureView() = default;
  // Sizes the view's client area to the picture (twice as large when zoomed).
  virtual void Prepare(int width, int height) = 0;
  // Loads the view's bitmap from a BMP image at the stream's position.
  virtual void LoadBitmap(MemoryStream& stream) = 0;
  // A compression pass writes its preview straight into the view's bitmap, so no
  // second picture-sized image exists: BeginBitmapUpdate gives the bitmap Reset to
  // the size (its storage kept) for the engine to fill, EndBitmapUpdate makes the
  // view take it as if loaded. A pass that fails in between puts back the picture
  // the view showed before (its last good preview, decoded again, or none), ends
  // the update and repaints the view.
  virtual Bitmap& BeginBitmapUpdate(int width, int height, int bits) = 0;
  virtual void EndBitmapUpdate() = 0;
  // Saves the view's bitmap as a working bitmap.
  virtual void SaveBitmap(MemoryStream& stream) = 0;
  // Gives this view its own copy of the other view's bitmap.
  virtual void CopyPictureFrom(PictureView& other) = 0;
  virtual void Repaint() = 0;
  virtual void SetCaption(const std::string& text) = 0;
  virtual std::string Caption() const = 0;
  virtual const Bitmap& ViewBitmap() const = 0;
};

// The picture windows the core draws into, and where its messages go that are
// not failures. FindView gives nullptr when the window does not exist,
// EnsureView creates it first.
class PictureViews : public MessageSink {
 public:
  virtual PictureView* FindView(ViewKind kind) = 0;
  virtual PictureView& EnsureView(ViewKind kind) = 0;
};

}  // namespace zentrik
