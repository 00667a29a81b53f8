// Zoom of a picture window: the steps the View menu offers, Fit, and the
// mapping between picture pixels and view (canvas) pixels at any zoom. The
// zoom only changes what is shown; the picture and its pass are the same at
// every zoom.
#pragma once

#include <QPoint>
#include <QSize>

namespace zentrik {

enum class ZoomMode {
  Fit,           // the largest zoom up to 100 % that shows the whole picture
  Factor,        // one of the steps, or any factor a step command reached
  ActualPixels,  // one picture pixel per device pixel
};

struct ZoomChoice {
  ZoomMode mode = ZoomMode::Fit;
  double factor = 1.0;  // for Factor
  bool operator==(const ZoomChoice&) const = default;
};

// The fixed steps, smallest first; 2 is the zoom of Zoom x 2.
inline constexpr double kZoomSteps[] = {0.25, 0.5, 1.0, 2.0, 4.0};

// Fit for a picture shown in a viewport: at most 1, and never so small that
// the picture would be less than a pixel across.
double FitZoom(QSize picture, QSize viewport);

// The zoom a choice gives for the picture in the viewport on a screen with the
// given device pixel ratio.
double EffectiveZoom(const ZoomChoice& choice, QSize picture, QSize viewport,
                     double device_pixel_ratio);

// The next step above (direction > 0) or below (direction < 0) the zoom; the
// zoom itself at the end of the steps.
double NextZoomStep(double zoom, int direction);

// The view pixel where a picture column or row starts: floor(position * zoom).
int ViewCoordinate(int picture_position, double zoom);
// Length in view pixels of a picture side; at least one pixel.
int ViewLength(int picture_length, double zoom);
QSize ViewSize(QSize picture, double zoom);
// The picture column or row under a view pixel: position / zoom, truncated
// toward zero (positions left of or above the picture stay negative).
int PictureCoordinate(int view_position, double zoom);
QPoint PicturePoint(QPoint view_position, double zoom);

}  // namespace zentrik
