/*
 * Limits stored bounds to a range where the rectangle arithmetic fits an int, then tries the areas
 * in order. The first one that shows enough of the title strip ends the search with the limited
 * bounds; until then the nearest area is remembered. If none fits, the window is shrunk and moved
 * into that nearest area.
 */
#include "app/window_bounds.h"

#include <algorithm>
#include <limits>

namespace zentrik {
namespace {

constexpr std::int64_t kMinCoordinate = -32768;
constexpr std::int64_t kMaxCoordinate = 32767;
constexpr std::int64_t kMaxSize = 32767;

// The strip must lie on the area in its full height, so a title bar cut by the top edge fails.
// With an area starting at x = 0, a window 200 wide passes at x = -176 (24 pixels show) but not at
// -177.
bool TitleBarOn(const QRect& window, const QRect& area) {
  const QRect strip(window.x(), window.y(), window.width(), std::min(window.height(), kTitleGrip));
  const QRect shown = strip & area;
  return !shown.isEmpty() && shown.height() == strip.height() &&
         shown.width() >= std::min(window.width(), kTitleGrip);
}

// Squared distance from point to the nearest pixel of area.
std::int64_t DistanceSquared(const QPoint& point, const QRect& area) {
  // At most one difference is positive, and inside the area's span the 0 wins. right() is the last
  // pixel itself: for an area 0..1919, x = 2000 is 81 away.
  const std::int64_t dx = std::max<std::int64_t>(
      {0, std::int64_t{area.left()} - point.x(), std::int64_t{point.x()} - area.right()});
  const std::int64_t dy = std::max<std::int64_t>(
      {0, std::int64_t{area.top()} - point.y(), std::int64_t{point.y()} - area.bottom()});
  return dx * dx + dy * dy;
}

}  // namespace

QRect KeepTitleBarOnScreen(const StoredBounds& bounds, const QList<QRect>& areas) {
  const QRect window(
      static_cast<int>(std::clamp<std::int64_t>(bounds.left, kMinCoordinate, kMaxCoordinate)),
      static_cast<int>(std::clamp<std::int64_t>(bounds.top, kMinCoordinate, kMaxCoordinate)),
      static_cast<int>(std::clamp<std::int64_t>(bounds.width, 1, kMaxSize)),
      static_cast<int>(std::clamp<std::int64_t>(bounds.height, 1, kMaxSize)));
  const QRect* nearest = nullptr;
  std::int64_t nearest_distance = std::numeric_limits<std::int64_t>::max();
  const QPoint top_middle(window.x() + window.width() / 2, window.y());
  for (const QRect& area : areas) {
    // An empty area has no pixels to move the window onto, so it must not become the nearest.
    if (area.isEmpty()) continue;
    if (TitleBarOn(window, area)) return window;
    const std::int64_t distance = DistanceSquared(top_middle, area);
    if (distance < nearest_distance) {
      nearest = &area;
      nearest_distance = distance;
    }
  }
  if (!nearest) return window;
  const int width = std::min(window.width(), nearest->width());
  const int height = std::min(window.height(), nearest->height());
  // The width was cut to the area's first, so the upper limit is never below the lower one, as
  // std::clamp requires. Example: a window 800 wide at x = 3000 goes to 1120 on an area 0..1919.
  const int left =
      std::clamp(window.x(), nearest->left(), nearest->left() + nearest->width() - width);
  const int top =
      std::clamp(window.y(), nearest->top(), nearest->top() + nearest->height() - height);
  return QRect(left, top, width, height);
}

}  // namespace zentrik
