#pragma once
// The overlay's arithmetic between Qt's logical positions and the device pixels the tools
// work in, on a scaled screen. No Qt: the overlay control hands in its numbers and uses
// what comes back.

#include "core/Placement.h"
#include "core/Raster.h"
#include "core/ToolState.h"

namespace tess {

struct PointF {
  double x = 0;
  double y = 0;
};

// Captured (device) pixels per logical pixel. `dpr` is the window's ratio. At a fractional
// output scale on Wayland Qt 6.4 rounds that ratio up (1.5 is 2) and the compositor shrinks
// the window; with `pictureMayRule` (Wayland) the captured picture's own ratio to the
// screen's logical size is taken instead when it is below `dpr` by less than one and the
// same across and down: a 2880 by 1620 picture of a 1920 by 1080 screen at `dpr` 2 is 1.5.
// An empty picture or screen leaves `dpr`.
double overlayScale(double dpr, Extent picture, Extent logicalScreen, bool pictureMayRule);

// The logical rectangle that shows device rectangle `r` at scale `s`, widened to whole
// logical pixels: device 3..7 at 1.5 is logical 2..5.
Rect logicalCover(const Rect& r, double s);

// The device pixel under a logical point. Wayland hands positions over in 1/256 of a logical
// pixel: at 1.5 the left edge of device pixel 1001 comes as 1000.998 / 1.5 = 667.332, which
// floors to 1000 without the slack of s / 400. The slack is less than the step between two
// positions, so no other position moves to the next pixel.
TPoint devicePixel(PointF p, double s);

// The overlay's top-left corner on the desktop, in device pixels: Qt keeps a screen's
// top-left corner in device pixels and scales the distances from it. `widget` is the
// overlay's top-left corner in Qt's global (logical) coordinates.
TPoint deviceOrigin(TPoint screenTopLeft, TPoint widget, double s);

// Qt rounds an event to a whole logical pixel (X11 at 1.5 or 2): the windowing system's own
// pointer, relative to the overlay's device origin, gives the device pixel exactly. It is
// taken when it lies within ceil(s) device pixels of the event's pixel both ways (the
// rounding of one logical pixel); farther off it is another moment's pointer, and the
// event's pixel stands.
TPoint reconcilePointer(TPoint fromEvent, TPoint pointer, double s);

// Wayland: the widget's event position `widget` was rounded to a whole logical pixel, while
// the window's own event had the exact one (`exact`, relative to the widget). When the two
// are within one logical pixel both ways they are the same event, and the exact position's
// device pixel is taken; otherwise the widget's.
TPoint reconcileWindowEvent(PointF widget, PointF exact, double s);

}  // namespace tess
