/*
 * Computes control positions with integer arithmetic and clamping, keeping no state.
 * placeObjectControls settles the handles first, because the row of button and panel depends on
 * where the bottom-right handle ended up. The two are then placed relative to each other and
 * clamped last, so staying inside the area wins over keeping them apart.
 */
#include "core/Placement.h"

#include <algorithm>

#include "core/Objects.h"

namespace tess {

namespace {

// The lower bound is applied last and so wins when size exceeds the range: fit(50, 100, 0, 80)
// gives min(50, -20), then 0.
int fit(int v, int size, int lo, int hi) { return std::max(lo, std::min(v, hi - size)); }

// Strict comparisons: boxes that only touch, such as 20-wide ones at 0 and 20, do not overlap.
bool overlap(TPoint a, TPoint b, Extent s) {
  return a.X < b.X + s.width && b.X < a.X + s.width && a.Y < b.Y + s.height && b.Y < a.Y + s.height;
}

}  // namespace

TPoint keepInside(TPoint p, Extent s, const Rect& area) {
  return {fit(p.X, s.width, area.left, area.right), fit(p.Y, s.height, area.top, area.bottom)};
}

TPoint besideCursor(TPoint cursor, TPoint offset, Extent s, const Rect& area) {
  TPoint p{cursor.X + offset.X, cursor.Y + offset.Y};
  if (p.X + s.width > area.right) p.X = cursor.X - offset.X - s.width;
  if (p.Y + s.height > area.bottom) p.Y = cursor.Y - offset.Y - s.height;
  return keepInside(p, s, area);
}

ObjectControls placeObjectControls(const ToolState& s, Extent handle, Extent save, Extent info,
                                   const Rect& area) {
  ObjectControls c;
  const TPoint tl = handlePosition(s, Handle::TopLeft);
  const TPoint br = handlePosition(s, Handle::BottomRight);
  c.topLeft = keepInside(tl, handle, area);
  c.bottomRight = keepInside(br, handle, area);
  // An object smaller than a handle, pushed into a corner: both handles would land on the
  // same spot. They stand side by side instead, the top-left one on the left.
  if (overlap(c.topLeft, c.bottomRight, handle) && !overlap(tl, br, handle)) {
    if (c.topLeft.X + 2 * handle.width <= area.right)
      c.bottomRight.X = c.topLeft.X + handle.width;
    else
      c.topLeft.X = c.bottomRight.X - handle.width;
  }

  const int right = s.Tool2_XMax;
  // An object under the toolbar has its handles pushed below it: the row goes under them.
  const int bottom = std::max(s.Tool2_YMax, c.bottomRight.Y);
  // Dragging may leave the corners crossed, so the upper one is looked up.
  const int top = std::min(s.Tool2_YMin, s.Tool2_YMax);
  // Decided per height, so the taller panel can go above the object while the button still fits
  // below.
  const auto row = [&](int height) {
    if (bottom + 30 + height <= area.bottom) return bottom + 30;
    if (top - 30 - height >= area.top) return top - 30 - height;
    return c.bottomRight.Y - 10 - height;
  };
  c.save = {right - 10 - save.width, row(save.height)};
  c.info = {right + 10, row(info.height)};
  if (c.info.X + info.width > area.right) {
    // Clamped before the panel is measured from it, otherwise a later shift of the button could
    // close the gap.
    c.save = keepInside(c.save, save, area);
    c.info.X = c.save.X - 10 - info.width;
  } else if (c.save.X < area.left) {
    c.info = keepInside(c.info, info, area);
    c.save.X = c.info.X + info.width + 10;
  }
  c.save = keepInside(c.save, save, area);
  c.info = keepInside(c.info, info, area);
  return c;
}

int centred(int start, int span, int size) { return start + (span - size) / 2; }

Span stripSpan(int start, int span, int size) {
  if (size <= span) return {centred(start, span, size), size};
  return {start, std::max(span, 0)};
}

}  // namespace tess
