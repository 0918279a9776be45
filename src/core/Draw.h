#pragma once
// Drawing primitives on a raster, with the overlay's exact rules: 1-pixel pen, no
// antialiasing. Each returns the rectangle it changed (clipped to the raster; empty when
// nothing was drawn). Nothing is ever read or written outside the rasters.

#include <array>

#include "core/Raster.h"

namespace tess {

// Line from (x0, y0) to (x1, y1) leaving out the end point (so (5,3)-(9,3) covers
// columns 5..8). Any direction; Bresenham steps for slanted lines.
Rect drawLine(Raster& dst, int x0, int y0, int x1, int y1, Pixel color);

// Outline of the rectangle with corners (x0, y0) and (x1, y1): the corners are put in
// order and the larger column and row are left out, so (10,10)-(50,30) covers columns
// 10..49 and rows 10..29. A rectangle of zero width or height draws nothing.
Rect drawRectOutline(Raster& dst, int x0, int y0, int x1, int y1, Pixel color);

// The pixels drawRectOutline covers, as up to four disjoint rectangles (top row, bottom
// row, left column, right column without the corners) clipped to `clip`; the missing
// ones are empty. The overlay records these as its marks instead of the whole box.
std::array<Rect, 4> outlineEdges(int x0, int y0, int x1, int y1, const Rect& clip);

// Blends `color` at opacity alpha/255 over every pixel of the box with corners (x0, y0)
// and (x1, y1), put in order, the larger column and row left out. Only a box at least
// 2 by 2 is tinted. out = (src * (255 - alpha) + color * alpha + 127) / 255 per channel.
Rect blendRect(Raster& dst, int x0, int y0, int x1, int y1, Pixel color, unsigned alpha = 128);

// The same box rule and formula, reading the pixels from `src` and writing the blend to
// `dst` (the box is clipped to both); `dst` may be `src`. The overlay's tint uses this to
// blend straight from the capture without copying the box back first.
Rect blendRectFrom(Raster& dst, const Raster& src, int x0, int y0, int x1, int y1, Pixel color,
                   unsigned alpha = 128);

// Copies r (clipped to both) from src to dst at the same place.
Rect copyRect(Raster& dst, const Raster& src, const Rect& r);

// The magnifier: the 20 by 20 source square of `capture` with its top-left at
// (X - 10, Y - 10) enlarged ten times onto `dst` with its top-left at (X - 100, Y - 100).
// Source pixels outside the capture show black; blocks outside dst are not drawn.
// Source pixel (X - 10 + i, Y - 10 + j) fills the 10 by 10 block with its top-left at
// (X - 100 + 10 i, Y - 100 + 10 j). `dst` and `capture` must be different rasters.
Rect magnify(Raster& dst, const Raster& capture, int X, int Y);

}  // namespace tess
