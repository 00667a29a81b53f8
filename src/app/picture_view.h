// Tchild: one picture window (the source view or the compressed view). It owns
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

#include "engine/bitmap.h"
#include "engine/ports.h"
#include "regions/level_grids.h"

class QMdiSubWindow;

namespace zentrik {

struct PictureState;

class ViewHost {
 public:
  virtual ~ViewHost() = default;
  virtual PictureState& Picture() = 0;
  virtual RegionEditState& Regions() = 0;
  virtual bool Zoomed() const = 0;
  // Runs a handler body through the program's exception guard.
  virtual void RunGuarded(const std::function<void()>& body) = 0;
  // The compression pass that ends a stroke.
  virtual void RecompressPicture() = 0;
  // Undo for "Z"/"z", redo for "X"/"x"; true when the key was one of them.
  virtual bool HandleUndoRedoKey(QChar key) = 0;
};

// The inverted outlines drawn over a view, in paint-box pixels. A pixel is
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

class Tchild;

// PaintBox1: the drawing surface; every mouse position is relative to it.
class PaintBox : public QWidget {
  Q_OBJECT

 public:
  explicit PaintBox(Tchild* form);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  Tchild* form_;
};

class Tchild : public QWidget, public PictureView {
  Q_OBJECT

 public:
  Tchild(ViewHost& host, ViewKind kind, QWidget* parent = nullptr);

  // The MDI window that frames this view (set by whoever created it).
  void SetFrame(QMdiSubWindow* frame) { frame_ = frame; }
  QMdiSubWindow* Frame() const { return frame_; }
  ViewKind Kind() const { return kind_; }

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

  // Sizes the paint box and the client area to the picture at the current zoom
  // and repaints (the zoom command).
  void ApplyZoom();

  // The stroke handlers of the paint box; positions in paint-box pixels.
  void Image1MouseDown(QPoint box_position);
  void Image1MouseMove(QPoint box_position);
  void Image1MouseUp(Qt::KeyboardModifiers modifiers);
  void PaintBox1Paint(QPainter& painter) const;
  // A paint event of the paint box is about to draw: unless the marks asked
  // for it, the window is being redrawn (uncovered, scrolled) and the marks of
  // finished strokes go.
  void PaintBox1Exposed();
  // A typed character while this view is active; true when consumed.
  bool FormKeyPress(QChar key);

  PaintBox* PaintBox1() const { return paint_box_; }
  int DragState() const { return drag_state_; }
  QPoint StrokeStart() const { return stroke_start_; }
  QPoint StrokeLast() const { return stroke_last_; }
  const FeedbackMask& Marks() const { return marks_; }
  // The picture as shown, marks included, at paint-box size.
  QImage Rendered() const;

  // Picture position of a paint-box position: halved, truncating toward zero,
  // when zoomed.
  QPoint PicturePosition(QPoint box_position) const;

 private:
  int Factor() const;
  void ResizeToPicture();
  void ToggleMark(int x0, int y0, int x1, int y1);
  void ToggleBand(QPoint start, QPoint end);
  void ToggleLineMarks(QPoint start, QPoint end);
  void ToggleCellMark(QPoint position);
  void RebuildImage();

  ViewHost& host_;
  ViewKind kind_;
  QMdiSubWindow* frame_ = nullptr;
  PaintBox* paint_box_;
  Bitmap view_bitmap_;
  QImage image_;
  FeedbackMask marks_;
  // Marks have changed since the last paint of the paint box.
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
