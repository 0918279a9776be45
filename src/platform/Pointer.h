#pragma once
// Where the pointer is, as the windowing system knows it.

#include <QPoint>
#include <optional>

class QScreen;

namespace tess {

// The pointer on the desktop in device pixels (the root window on X11), when the windowing
// system can tell it exactly; nullopt elsewhere. Qt's X11 platform hands mouse positions
// over in whole logical pixels: on a display scaled by 2, the event for device pixel 431
// says 215 or 216, never 215.5.
std::optional<QPoint> pointerOnDesktop();

// The monitor the pointer is on: the windowing system's own pointer where it tells it
// (X11), Qt's idea of the cursor elsewhere, the primary where neither finds one.
QScreen* monitorUnderPointer();

}  // namespace tess
