// Where the main window goes when it is restored from stored outer bounds. Stored
// bounds may come from another screen layout (a monitor that is gone) or be any
// number at all; bounds whose title bar would show on no screen are moved onto the
// nearest screen's available area, so the window can always be grabbed.
#pragma once

#include <QList>
#include <QRect>
#include <cstdint>

namespace zentrik {

// Outer (frame) bounds as stored: signed 32-bit, any value.
struct StoredBounds {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
};

// The strip along the top of the frame, and the width of it, that has to lie on a
// screen for the title bar to be within reach.
inline constexpr int kTitleGrip = 24;

// The outer bounds to restore. areas are the screens' available areas, the primary
// screen first. Positions are first limited to what a window system can hold
// (16-bit coordinates) and sizes to 1..32767. When the top strip of kTitleGrip
// pixels (the whole height of a lower window) lies on one area over at least
// kTitleGrip pixels (the whole width of a narrower window), the bounds are kept.
// Otherwise they are moved onto the area nearest to the middle of the top edge
// (the first of equally near ones), shrunk to that area where they are larger.
// Without areas the limited bounds are returned.
QRect KeepTitleBarOnScreen(const StoredBounds& bounds, const QList<QRect>& areas);

}  // namespace zentrik
