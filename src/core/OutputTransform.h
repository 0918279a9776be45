#pragma once
// A monitor's picture the right way up, from the buffer a compositor hands out for it.
//
// A compositor draws a rotated or mirrored output (a monitor turned to portrait) into a
// buffer in the monitor's own orientation: the output's content turned by its transform.
// wlr-screencopy gives that buffer as it is, so a 1080x1920 portrait output at transform 90
// arrives as 1920x1080, its top row down the buffer's left column. No Wayland headers here:
// the numbers are wl_output.transform's.

#include <cstddef>

#include "core/Raster.h"

namespace tess {

// wl_output.transform: the content turned counter-clockwise by a quarter turn per step;
// the flipped ones mirrored left to right first.
enum class OutputTransform {
  Normal = 0,
  Rotate90 = 1,
  Rotate180 = 2,
  Rotate270 = 3,
  Flipped = 4,
  Flipped90 = 5,
  Flipped180 = 6,
  Flipped270 = 7,
};

// A value off the wire; anything unknown is taken as Normal.
OutputTransform outputTransformFrom(int value);

// Whether the upright picture's width is the buffer's height.
constexpr bool swapsSides(OutputTransform t) { return static_cast<int>(t) & 1; }

// Copies `width` x `height` 32-bit pixels (0xXXRRGGBB words, rows strideBytes apart, the
// bottom row first with yInvert) into `out` as the output shows them, opaque. A quarter
// turn swaps out's sides.
void copyUpright(const void* buffer, int width, int height, std::ptrdiff_t strideBytes,
                 bool yInvert, OutputTransform transform, Raster& out);

}  // namespace tess
