/*
 * Turns a zoom choice into a factor and maps positions between picture and view with it. Whole
 * factors go through integer arithmetic; the others use floating point with a small slack against
 * rounding errors. ViewLength and ViewSize build on ViewCoordinate, so sizes and positions round
 * alike.
 */
#include "app/zoom.h"

#include <algorithm>
#include <cmath>

namespace zentrik {
namespace {
// Products and quotients that are whole numbers in exact arithmetic stay whole
// although the zoom is a binary fraction (a Fit zoom of 1/3, say).
constexpr double kSlack = 1e-9;

// Factors below 1 must fail here: cast to int they would be 0, and PictureCoordinate divides by
// the result.
bool IsWhole(double zoom) { return zoom >= 1 && zoom == std::floor(zoom); }
}  // namespace

// The tighter side decides: 1000 x 500 in a viewport of 500 x 400 gives min(0.5, 0.8) = 0.5. An
// empty viewport counts as one pixel.
double FitZoom(QSize picture, QSize viewport) {
  if (picture.width() <= 0 || picture.height() <= 0) return 1.0;
  const double across = static_cast<double>(std::max(1, viewport.width())) / picture.width();
  const double down = static_cast<double>(std::max(1, viewport.height())) / picture.height();
  const double smallest = 1.0 / std::max(picture.width(), picture.height());
  return std::clamp(std::min(across, down), smallest, 1.0);
}

double EffectiveZoom(const ZoomChoice& choice, QSize picture, QSize viewport,
                     double device_pixel_ratio) {
  switch (choice.mode) {
    case ZoomMode::Fit:
      return FitZoom(picture, viewport);
    case ZoomMode::ActualPixels:
      // At a ratio of 2 the zoom is 0.5.
      return device_pixel_ratio > 0 ? 1.0 / device_pixel_ratio : 1.0;
    case ZoomMode::Factor:
      break;
  }
  return choice.factor > 0 ? choice.factor : 1.0;
}

// The slack makes a zoom a hair off a step count as being on it, so the step is not returned
// again. From 0.3 the way up is 0.5 and the way down 0.25.
double NextZoomStep(double zoom, int direction) {
  if (direction > 0) {
    for (double step : kZoomSteps)
      if (step > zoom * (1 + kSlack)) return step;
  } else {
    for (auto it = std::rbegin(kZoomSteps); it != std::rend(kZoomSteps); ++it)
      if (*it < zoom * (1 - kSlack)) return *it;
  }
  return zoom;
}

int ViewCoordinate(int picture_position, double zoom) {
  if (IsWhole(zoom)) return picture_position * static_cast<int>(zoom);
  // In doubles 100 * 0.29 comes out just below 29; without the slack the floor would be 28.
  return static_cast<int>(std::floor(picture_position * zoom + kSlack));
}

int ViewLength(int picture_length, double zoom) {
  return std::max(1, ViewCoordinate(picture_length, zoom));
}

QSize ViewSize(QSize picture, double zoom) {
  return QSize(ViewLength(picture.width(), zoom), ViewLength(picture.height(), zoom));
}

int PictureCoordinate(int view_position, double zoom) {
  // Integer division truncates toward zero, as the halving at Zoom x 2 does.
  if (IsWhole(zoom)) return view_position / static_cast<int>(zoom);
  const double p = view_position / zoom;
  // The slack points away from zero on both sides, and the rounding then goes toward it: at zoom
  // 0.4, 5 gives 12 and -1 gives -2.
  return static_cast<int>(p < 0 ? std::ceil(p - kSlack) : std::floor(p + kSlack));
}

QPoint PicturePoint(QPoint view_position, double zoom) {
  return QPoint(PictureCoordinate(view_position.x(), zoom),
                PictureCoordinate(view_position.y(), zoom));
}

}  // namespace zentrik
