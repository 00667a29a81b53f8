// The two ports through which the engine and the import reach the window: Shell
// (control states, cursor, option boxes, messages) and PictureView (one per picture
// window). The Qt program implements them over its widgets; the headless
// implementation (engine/headless.h) serves the command-line tool and the tests.
// Port calls never throw into the engine except for stream failures in LoadBitmap.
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
  // view take it as if loaded. A pass that fails in between leaves the rows
  // undefined and never ends the update; the view shows what it showed before.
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

class Shell : public MessageSink {
 public:
  virtual ~Shell() = default;

  // Control states of the main window.
  virtual void DisablePictureControls() = 0;
  virtual void EnableRegionControls() = 0;
  virtual void EnableQualityControls() = 0;
  // Undo is available exactly when can_undo, redo exactly when can_redo.
  virtual void UpdateUndoControls(bool can_undo, bool can_redo) = 0;

  virtual void ShowBusyCursor() = 0;
  virtual void RestoreCursor() = 0;
  virtual int MeasureScreenBits() = 0;

  // Option boxes the engine reads or sets.
  virtual bool GrayscaleChecked() const = 0;
  virtual void SetGrayscaleChecked(bool checked) = 0;
  virtual bool ExtraColorChecked() const = 0;
  virtual bool ProgressiveChecked() const = 0;

  // The open dialog's current file name: the full path used in error captions.
  virtual std::string OpenFileName() const = 0;
  virtual void SetOpenFileName(const std::string& path) = 0;
  virtual bool BatchActive() const = 0;

  // The one place a message box is shown.
  void ShowMessage(const std::string& caption, const std::string& text,
                   MessageIcon icon) override = 0;

  // The picture windows: FindView gives nullptr when the window does not exist,
  // EnsureView creates it first.
  virtual PictureView* FindView(ViewKind kind) = 0;
  virtual PictureView& EnsureView(ViewKind kind) = 0;
};

}  // namespace zentrik
