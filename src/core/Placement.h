#pragma once
// Where the controls that stand on the overlay go: the handles, "Save Object" button and
// size panel of a detected object, and the readout that follows the cursor. Device pixels.
//
// `area` is the part of the overlay a control can be used on: the capture less the rows
// under the toolbar, e.g. {0, 32, 1920, 1080} for a 1920x1080 screen at scale 1.

#include "core/Raster.h"
#include "core/ToolState.h"

namespace tess {

struct Extent {
  int width = 0;
  int height = 0;
};

// Where a window `size` long starts when centred on a monitor that starts at `start` and is
// `span` long, along one axis. Integer division truncates toward zero, so the odd pixel
// goes to the far side, and a window wider than the monitor overhangs it on both sides:
// the 1110-wide strip on a 1025-wide monitor at 0 starts at -42, on a 1024-wide one at -43.
int centred(int start, int span, int size);

struct Span {
  int start = 0;
  int size = 0;
  bool operator==(const Span&) const = default;
};

// The strip along a monitor that starts at `start` and is `span` wide: centred where it
// fits, otherwise as wide as the monitor and flush with its left edge, never reaching onto
// the monitor beside it. The 1110-wide strip on 1920 at 0 is {405, 1110}; on 1024 at 1920
// it is {1920, 1024}, its right-hand buttons cut off rather than its left-hand ones.
Span stripSpan(int start, int span, int size);

// p moved as little as needed for a control of size s at p to lie inside area. When area
// is too small for it, its top-left corner stays inside.
TPoint keepInside(TPoint p, Extent s, const Rect& area);

// The readout at cursor + offset, or mirrored to the other side of the cursor along an
// axis where it would leave area; never on the cursor itself, which would take the moves
// away from the picture. A 98x50 panel at offset (20, 30), cursor (1900, 500), area
// 1920 wide: x = 1900 - 20 - 98 = 1782, y = 530.
TPoint besideCursor(TPoint cursor, TPoint offset, Extent s, const Rect& area);

struct ObjectControls {
  TPoint topLeft;      // handle, nominally handlePosition(TopLeft)
  TPoint bottomRight;  // handle, nominally handlePosition(BottomRight)
  TPoint save;         // "Save Object", nominally (Tool2_XMax - width - 10, Tool2_YMax + 30)
  TPoint info;         // size panel, nominally (Tool2_XMax + 10, Tool2_YMax + 30)
};

// The object's controls at their usual places wherever they fit in area. Otherwise:
// - a handle is pushed inside (onto the object); if that puts it on the other handle, it
//   keeps to its own side of it;
// - the button and the panel go 30 below the object's bottom (below the bottom-right
//   handle's top when the toolbar pushes that handle lower); where they do not fit, 30
//   above the object's top; where neither fits, just above the bottom-right handle;
// - the panel goes left of the button when there is no room right of the object, the
//   button right of the panel when there is none left of it.
// E.g. the object (1800, 1000)-(1920, 1080) on 1920x1080: handles at (1780, 980) and
// (1900, 1060), button (100x25) at (1810, 945), panel (98x50) at (1702, 920).
ObjectControls placeObjectControls(const ToolState& s, Extent handle, Extent save, Extent info,
                                   const Rect& area);

}  // namespace tess
