#pragma once
// Reading the desktop through GDI: a rectangle of the screen's device context copied into a
// 32-bit DIB section, whose bytes are already in our pixel order (blue first in memory).
// Qt-free, so that it can be built and checked with the Win32 headers alone.

#include "core/Raster.h"

namespace tess {

// Fills `out` with the desktop's rectangle at (x, y), w x h, in device pixels: the screen's
// device context spans the whole desktop, the primary monitor from (0, 0). Throws
// ScreenError when it cannot be read.
void readDesktop(int x, int y, int w, int h, Raster& out);

}  // namespace tess
