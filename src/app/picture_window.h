// PictureWindow: one picture window (the source view or the compressed view). It owns
// the bitmap it shows (ViewBitmap), paints it at its zoom (Fit or a step from
// 25 % to 400 %) in a scrolled canvas, and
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
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/display_colour.h"
#include "app/zoom.h"
#include "base/ports.h"
#include "base/bitmap.h"
#include "regions/level_grids.h"
#include "regions/region_history.h"

class QMdiSubWindow;
class QScrollArea;

namespace zentrik {

struct PictureState;
class PictureWindow;

class ViewHost {
 public:
  virtual ~ViewHost() = default;
  virtual PictureState& picture() = 0;
  virtual RegionEditState& regions() = 0;
  // Runs a handler body through the program's exception guard.
  virtual void runGuarded(const std::function<void()>& body) = 0;
  // The compression pass that ends a stroke.
  virtual void recompressPicture() = 0;
  // Undo for "Z"/"z", redo for "X"/"x"; true when the key was one of them.
  virtual bool handleUndoRedoKey(QChar key) = 0;
  // The view has been sized to a new picture.
  virtual void viewPrepared(PictureWindow&) {}
  // The view's bitmap is about to be replaced or rewritten: nothing may be
  // reading it on another thread from here on.
  virtual void viewBitmapChanging(PictureWindow&) {}
  // The view was scrolled, or its zoom changed.
  virtual void viewMoved(PictureWindow&) {}
  // Ctrl+wheel over the canvas: one zoom step in (direction > 0) or out, with
  // the picture under the viewport position kept in place.
  virtual void viewWheelZoom(PictureWindow&, int /*direction*/, QPoint /*viewport_position*/) {}
  // Undo is available exactly when can_undo, redo exactly when can_redo.
  virtual void updateUndoControls(bool can_undo, bool can_redo) = 0;
  // The largest client area the view may take where it now stands: what the
  // workspace leaves it.
  virtual QSize viewLimit(const PictureWindow&) { return QSize(1 << 14, 1 << 14); }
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
  // Forgets the outlines of the stroke in progress; true when there were any.
  bool DropUnsettled();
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
  void wheelEvent(QWheelEvent* event) override;

 private:
  PictureWindow* window_;
};

class PictureWindow : public QWidget, public PictureView {
  Q_OBJECT

 public:
  // Drawn over the picture, under the marks, at canvas size; never into a bitmap.
  using Overlay = std::function<void(QPainter&, const PictureWindow&)>;

  PictureWindow(ViewHost& host, ViewKind kind, QWidget* parent = nullptr);

  // The MDI window that frames this view (set by whoever created it).
  void setFrame(QMdiSubWindow* frame);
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
  // Between BeginBitmapUpdate and its end: a pass is writing the bitmap.
  bool bitmapUpdating() const { return updating_; }
  // After a failed pass, which ends its update once the last good preview is back:
  // the window paints again from then on in any case.
  void passFailed() { updating_ = false; }

  // Sizes the canvas and the client area to the picture at the current zoom
  // and repaints.
  void applyZoom();
  // Shows the picture at another zoom. The picture point under the anchor (a
  // viewport position; the middle of the viewport without one) stays there.
  void setZoom(const ZoomChoice& choice, std::optional<QPoint> anchor = std::nullopt);
  ZoomChoice zoomChoice() const { return zoom_choice_; }
  // The zoom the next Prepare sizes the view to.
  void setZoomForNextPicture(const ZoomChoice& choice) { zoom_choice_ = choice; }
  // View pixels per picture pixel.
  double zoom() const { return zoom_; }
  QSize pictureSize() const { return QSize(picture_width_, picture_height_); }
  // The largest client area the window takes: Fit fits the picture into it,
  // and the window grows to it at most when the zoom changes.
  void setRoom(QSize client);
  QSize room() const { return room_; }
  QScrollArea* scroller() const { return scroller_; }
  // The program is sizing the window to its picture or zoom now.
  bool sizing() const { return sizing_; }
  // The picture position at the top left corner of the viewport, and scrolling
  // to show one there.
  QPointF scrolledTo() const;
  void scrollTo(QPointF picture_position);
  QSize sizeHint() const override;

  // The stroke handlers of the canvas; positions in canvas pixels.
  void pictureMousePress(QPoint canvas_position);
  void pictureMouseMove(QPoint canvas_position);
  void pictureMouseRelease(Qt::KeyboardModifiers modifiers);
  // Draws the bitmap's pixels under area of a view at another zoom (the split
  // window's); visible is the part of that view on the screen. No overlay, no marks.
  void drawPicture(QPainter& painter, const QRect& area, double zoom, const QRect& visible) const;
  // Draws the canvas pixels in area (all of it when empty).
  void paintPicture(QPainter& painter, const QRect& area = QRect()) const;
  // A paint event of the canvas is about to draw: unless the marks asked
  // for it, the window is being redrawn (uncovered, scrolled) and the marks of
  // finished strokes go.
  void canvasExposed();
  void runWheelZoom(int direction, QPoint viewport_position);
  // A typed character while this view is active; true when consumed.
  bool handleTypedKey(QChar key);
  // Esc: the stroke being dragged ends here, its marks erased; its release
  // paints nothing and starts no pass. False when no stroke was being dragged.
  bool cancelStroke();
  // Space held: a drag pans the picture instead of painting.
  void setPanKeyHeld(bool held);
  bool panning() const { return panning_; }
  // The canvas's mouse events while panning; true when the event was the pan's.
  bool panPress(QPoint canvas_position);
  bool panMove(QPoint canvas_position);
  bool panRelease();

  PictureCanvas* canvas() const { return canvas_; }
  int dragState() const { return drag_state_; }
  QPoint strokeStart() const { return stroke_start_; }
  QPoint strokeLast() const { return stroke_last_; }
  const FeedbackMask& marks() const { return marks_; }
  // The picture as shown, marks included, at canvas size.
  QImage rendered() const;

  // Picture position of a canvas position: divided by the zoom, truncating
  // toward zero (halved at Zoom x 2).
  QPoint picturePosition(QPoint canvas_position) const;
  // Canvas pixels per picture pixel.
  double zoomFactor() const { return zoom_; }

  // The size of the picture shown: ViewBitmap's, empty while it holds none.
  QSize shownSize() const;
  // The whole picture as shown (RGB32, display colours applied), built from
  // ViewBitmap when asked for and not kept; the views paint part by part.
  QImage shownImage() const;
  // The pixels of part (picture coordinates, inside the picture) as shown.
  QImage shownPart(const QRect& part) const;
  // The profile the view's pixels are shown through: the source's in the source
  // view, the one the saved output carries in the compressed view.
  const std::vector<std::uint8_t>& shownProfile() const;
  // Draws the shown pixels of the picture rectangle area, each as a factor x
  // factor square at its place, converting only those from ViewBitmap. The
  // pixels of kept (the part on the screen), when it holds area, are converted
  // once and kept until the bitmap changes; others are converted band by band
  // and dropped.
  void drawShown(QPainter& painter, const QRect& area, int factor, const QRect& kept) const;
  // A picture shown instead of the bitmap's (same size); a null image shows
  // the bitmap again. ViewBitmap is left as it is.
  void setReplacement(QImage image);
  bool hasReplacement() const { return !replacement_.isNull(); }
  void setOverlay(Overlay overlay) { overlay_ = std::move(overlay); }
  // Redraws the overlay; marks of finished strokes stay, as after a mark change.
  void refreshOverlay();
  // The marks of finished strokes go now (the stroke being drawn keeps its own).
  void dropFinishedMarks();

  // The canvas's mouse press: a press that only brings this window to the
  // front starts no stroke unless the pointer then moves to another cell.
  void canvasMousePress(QPoint canvas_position);

 signals:
  // ViewBitmap has a new picture (a load, a copy or a direct update).
  void pictureChanged();
  // SetCaption ran, even with the caption it had.
  void captionSet();
  // A stroke has changed the level grid at its release.
  void strokeCommitted();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void resizeToPicture();
  // The canvas at the zoom the choice gives now.
  void sizeCanvas();
  void sizeClient(QSize client);
  // The picture as drawn below 100 % (and at Actual Pixels) where the bitmap
  // cannot be box scaled part by part, scaled once per zoom and picture;
  // painting is then a plain copy. The replacement when given, else the bitmap.
  const QImage& scaledImage(const QImage* replacement, double device_zoom) const;
  // The picture pixels under shown (view coordinates at the zoom); visible is
  // the part on the screen.
  void drawAt(QPainter& painter, const QRect& shown, double zoom, const QRect& visible,
              const QImage* replacement) const;
  // Draws the device pixels of area (device coordinates) of the bitmap reduced
  // to the device zoom, making only those; the pixels of kept (the part on the
  // screen), when it holds area, are kept like the picture pixels at whole
  // zooms. The painter maps device pixels one to one.
  void drawReduced(QPainter& painter, const QRect& area, double zoom, const QRect& kept) const;
  void toggleMark(int x0, int y0, int x1, int y1);
  void toggleBand(QPoint start, QPoint end);
  void toggleLineMarks(QPoint start, QPoint end);
  void toggleCellMark(QPoint position);
  void rebuildImage();
  // Makes kept_ hold the shown pixels of keep at the zoom (1 for picture
  // pixels, below 1 for the reduced image's), reusing those it has already.
  void keepShown(const QRect& keep, double zoom = 1.0) const;
  // Fills the shown pixels of part at the zoom into rows of line bytes from to.
  void fillShown(const QRect& part, double zoom, uchar* to, qsizetype line) const;

  ViewHost& host_;
  ViewKind kind_;
  QMdiSubWindow* frame_ = nullptr;
  PictureCanvas* canvas_;
  Bitmap view_bitmap_;
  mutable DisplayColour display_colour_;
  // The shown pixels of the rectangle kept_rect_ (at most a viewport's worth)
  // of the picture, or below 100 % of its image reduced to kept_zoom_, for the
  // paints of strokes and scrolls; kept_rect_ is emptied when the bitmap changes.
  mutable std::unique_ptr<uchar[]> kept_pixels_;  // kept_'s, kept_bytes_ of them
  mutable std::size_t kept_bytes_ = 0;
  mutable QImage kept_;
  mutable QRect kept_rect_;
  mutable double kept_zoom_ = 1.0;
  mutable QImage scaled_;
  mutable qint64 scaled_from_ = 0;  // cacheKey of the picture scaled_ was made from
  QScrollArea* scroller_;
  ZoomChoice zoom_choice_;
  double zoom_ = 1.0;
  QSize room_{1 << 14, 1 << 14};
  QSize wanted_client_;
  bool sizing_ = false;
  FeedbackMask marks_;
  // Marks have changed since the last paint of the canvas.
  bool marks_changed_ = false;
  std::string caption_ = "Compressed";
  bool updating_ = false;
  int picture_width_ = 0;
  int picture_height_ = 0;
  int drag_state_ = 0;
  SelectionTool stroke_tool_{};
  QPoint stroke_start_;
  QPoint stroke_last_;
  QImage replacement_;
  Overlay overlay_;
  // The undo step the stroke's press took, to be taken back when it is cancelled.
  ReplacedSnapshot press_snapshot_;
  bool press_took_snapshot_ = false;
  // The dragged stroke was cancelled: its release does nothing.
  bool stroke_cancelled_ = false;
  bool pan_key_held_ = false;
  bool panning_ = false;
  QPoint pan_from_;  // viewport position of the pan's press
  QPoint pan_scroll_;  // the scroll bars' values then
  // This window was activated by the press being delivered now.
  bool activated_by_press_ = false;
  // The press only activated the window; its canvas position.
  bool activation_press_ = false;
  QPoint activation_position_;
};

}  // namespace zentrik
