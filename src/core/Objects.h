#pragma once
// The object slots on the overlay, the handle drag of a detected rectangle, and the
// cut-out pipeline behind "Save object".

#include <array>
#include <cstddef>

#include "core/Color.h"
#include "core/MarkedPicture.h"
#include "core/Raster.h"
#include "core/ToolState.h"

namespace tess {

// Restores the overlay from the capture, then outlines every checked slot k = 0..9
// (XMin, YMin)-(XMax, YMax) with the drawRectOutline rules (corners put in order, the
// larger column and row left out), later slots drawn over earlier ones. An unwritten
// slot (0,0)-(0,0) covers no pixel.
void DrawObjects(MarkedPicture& ov, const Raster& capture, const ToolState& s,
                 const std::array<bool, kUsedSlotCount>& checked, Pixel pen);

// What a detection makes of the box it found, width = XMax - XMin, height = YMax - YMin.
struct DetectionOutcome {
  bool object = false;   // tinted, stored in the chosen slot, offered for saving
  bool handles = false;  // big enough to be adjusted with the two 20x20 handles
};
// An object has some extent and no crossed bounds: 0 x 5 is one (stored), 0 x 0 and
// -1 x 5 are not. Handles only from 11 x 11 up: 11 x 10 and 10 x 11 get none.
DetectionOutcome judgeDetection(int width, int height);

// The two handles of the detected rectangle (Tool2_*).
enum class Handle { TopLeft, BottomRight };

// Where the handle sits: TopLeft at (Tool2_XMin - 20, Tool2_YMin - 20), BottomRight at
// (Tool2_XMax, Tool2_YMax).
TPoint handlePosition(const ToolState& s, Handle h);

// One mouse move while dragging handle h. With shift held nothing changes and false is
// returned (OldPos is kept, so the next move without shift carries the whole travel).
// Otherwise handlePos moves by newCursor - OldPos, OldPos becomes newCursor, the handle's
// corner follows (TopLeft: Tool2_XMin/YMin = handlePos + 20; BottomRight:
// Tool2_XMax/YMax = handlePos) and true is returned. Corners are not put in order.
bool applyHandleMove(ToolState& s, Handle h, TPoint& handlePos, TPoint newCursor, bool shift);

// The pixels of r (corners put in order, XMax/YMax one past the last column/row) clipped
// to the capture, made opaque (alpha 0xff). An empty raster when nothing is left.
Raster cutOut(const Raster& capture, const Type_Rectangle& r);

// Every pixel similar to `background` (alpha ignored) becomes 0x00000000, transparent
// black. Returns how many pixels were cleared.
std::size_t makeTransparent(Raster& img, TGraphicsColor background, Thresholds t);

}  // namespace tess
