#pragma once
// The two searches the tools run on a picture: the Measure tool's run scan and the
// object detection's bounding box.

#include <cstdint>

#include "core/Color.h"
#include "core/Raster.h"

namespace tess {

// What a scan found: a half-open box like Rect, under the names of the tools' records it
// fills (Type_Rectangle, Type_Measure).
struct Bounds {
  std::int32_t XMin = 0;
  std::int32_t YMin = 0;
  std::int32_t XMax = 0;
  std::int32_t YMax = 0;
  friend bool operator==(const Bounds&, const Bounds&) = default;
};

// Around (X, Y), the horizontal and vertical runs of pixels similar to the pixel at
// (X, Y). XMin/YMin are the first column/row of the run (0 when it reaches the left/top
// edge), XMax/YMax one past the last (W/H when it reaches the right/bottom edge).
// W and H bound the scan and are clipped to the source. A point outside the source gives
// the empty result {X, Y, X, Y}. Only reads pixels.
Bounds MeasureScan(const Raster& source, int X, int Y, int W, int H, Thresholds t);

// The four-pass object search inside the dragged rectangle L..R x T..B (inclusive,
// L <= R, T <= B expected; crossed input is put in order). The rectangle is clipped to
// the picture first; nothing outside is read. Worked example: a black block at columns
// 7..11, rows 4..6 on white, dragged (0,0)-(19,19): {7, 4, 12, 7}. A pass that finds no
// differing pixel leaves its bound on the dragged edge (a plain area gives {L, T, R, B}).
// The result may be crossed (YMin > YMax) when the corner colours are similar to each
// other; callers treat that as nothing found. An empty picture gives {L, T, L, T}.
Bounds DetectObjectBounds(const Raster& capture, int L, int T, int R, int B, Thresholds t);

}  // namespace tess
