#pragma once
// Where the primary monitor is.

#include <QRect>

namespace tess {

// The primary monitor in device pixels, within the whole desktop (the root window on
// X11): a monitor need not start at (0, 0), and on a scaled display Qt's sizes are
// logical. Empty when there is no screen.
QRect primaryScreenDeviceRect();

}  // namespace tess
