// PictureWindow: one picture window (the source view or the compressed view). It owns
// the bitmap it shows (ViewBitmap), paints it at once or twice its size, and
// turns mouse presses, moves and releases into region strokes with inverting
// feedback marks. The marks live in an overlay mask: toggling an outline twice
// gives back exactly the picture, and nothing of ViewBitmap is ever changed.
//
// The window implements the PictureView port, so the engine loads and repaints it
// directly. Everything else it needs (the picture state, the region state, the
// zoom, the compression pass, the undo keys) comes from its ViewHost.
#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "base/ports.h"
#include "engine/bitmap.h"
#include "regions/level_grids.h"

class QMdiSubWindow;

namespace zentrik {

struct PictureState;

class ViewHost {
 public:
  virtual ~ViewHost() = default;
  virtual PictureState& picture() = 0;
  virtual RegionEditState& regions() = 0;
  virtual bool zoomed() const = 0;
  // Runs a handler body through the program's exception guard.
  virtual void runGuarded(const std::function<void()>& body) = 0;
  // The compression pass that ends a stroke.
  virtual void recompressPicture() = 0;
  // Undo for "Z"/"z", redo for "X"/"x"; true when the key was one of them.
  virtual bool handleUndoRedoKey(QChar key) = 0;
  // Undo is available exactly when can_undo, redo exactly when can_redo.
  virtual void updateUndoControls(bool can_undo, bool can_redo) = 0;
};

// The inverted outlines drawn over a view, in canvas pixels. A pixel is
// shown inverted when an odd number of outlines cover it, which is what drawing
// each outline in inverting mode gives: drawing one twice restores the picture.
// Only the outlines are kept, never a picture-sized mask.
//
// The outlines of finished strokes are kept apart from those of the stroke in
// progress: a repaint of the window takes the former away, the latter stay
// until their stroke ends.
class FeedbackMask {
 public:
  void Reset(QSize size);
  // Toggles the one-pixel outline of columns x0..x1-1 and rows y0..y1-1 for the
  // stroke in progress; every outline pixel is toggled exactly once, pixels
  // outside the mask are skipped.
  void ToggleOutline(int x0, int y0, int x1, int y1);
  // The outlines drawn so far belong to finished strokes.
  void Settle() { settled_ = outlines_.size(); }
  // Forgets the outlines of finished strokes; true when there were any.
  bool DropSettled();
  bool Empty() const { return outlines_.empty(); }
  bool IsSet(int x, int y) const;
  // Inverts the pixels under the outlines.
  void Paint(QPainter& painter) const;

 private:
  QSize size_;
  std::vector<QRect> outlines_;
  std::size_t settled_ = 0;  // outlines_[0, settled_) are of finished strokes
};

class PictureWindow;

// PictureCanvas (objectName PaintBox1): the drawing surface; every mouse
// position is relative to it.
class PictureCanvas : public QWidget {
  Q_OBJECT

 public:
  explicit PictureCanvas(PictureWindow* window);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  PictureWindow* window_;
};

class PictureWindow : public QWidget, public PictureView {
  Q_OBJECT

 public:
  PictureWindow(ViewHost& host, ViewKind kind, QWidget* parent = nullptr);

  // The MDI window that frames this view (set by whoever created it).
  void setFrame(QMdiSubWindow* frame) { frame_ = frame; }
  QMdiSubWindow* frame() const { return frame_; }
  ViewKind kind() const { return kind_; }

  // PictureView
  void Prepare(int width, int height) override;
  void LoadBitmap(MemoryStream& stream) override;
  Bitmap& BeginBitmapUpdate(int width, int height, int bits) override;
  void EndBitmapUpdate() override;
  void SaveBitmap(MemoryStream& stream) override;
  void CopyPictureFrom(PictureView& other) override;
  void Repaint() override;
  void SetCaption(const std::string& text) override;
  std::string Caption() const override;
  const Bitmap& ViewBitmap() const override { return view_bitmap_; }

  // Sizes the canvas and the client area to the picture at the current zoom
  // and repaints (the zoom command).
  void applyZoom();

  // The stroke handlers of the canvas; positions in canvas pixels.
  void pictureMousePress(QPoint canvas_position);
  void pictureMouseMove(QPoint canvas_position);
  void pictureMouseRelease(Qt::KeyboardModifiers modifiers);
  void paintPicture(QPainter& painter) const;
  // A paint event of the canvas is about to draw: unless the marks asked
  // for it, the window is being redrawn (uncovered, scrolled) and the marks of
  // finished strokes go.
  void canvasExposed();
  // A typed character while this view is active; true when consumed.
  bool handleTypedKey(QChar key);

  PictureCanvas* canvas() const { return canvas_; }
  int dragState() const { return drag_state_; }
  QPoint strokeStart() const { return stroke_start_; }
  QPoint strokeLast() const { return stroke_last_; }
  const FeedbackMask& marks() const { return marks_; }
  // The picture as shown, marks included, at canvas size.
  QImage rendered() const;

  // Picture position of a canvas position: halved, truncating toward zero,
  // when zoomed.
  QPoint picturePosition(QPoint canvas_position) const;

 private:
  int factor() const;
  void resizeToPicture();
  void toggleMark(int x0, int y0, int x1, int y1);
  void toggleBand(QPoint start, QPoint end);
  void toggleLineMarks(QPoint start, QPoint end);
  void toggleCellMark(QPoint position);
  void rebuildImage();

  ViewHost& host_;
  ViewKind kind_;
  QMdiSubWindow* frame_ = nullptr;
  PictureCanvas* canvas_;
  Bitmap view_bitmap_;
  QImage image_;
  FeedbackMask marks_;
  // Marks have changed since the last paint of the canvas.
  bool marks_changed_ = false;
  std::string caption_ = "Compressed";
  int picture_width_ = 0;
  int picture_height_ = 0;
  int drag_state_ = 0;
  SelectionTool stroke_tool_{};
  QPoint stroke_start_;
  QPoint stroke_last_;
};

}  // namespace zentrik
