#pragma once
// Where the pointer is, as the windowing system knows it.

#include <QPoint>
#include <optional>

namespace tess {

// The pointer on the desktop in device pixels (the root window on X11), when the windowing
// system can tell it exactly; nullopt elsewhere. Qt's X11 platform hands mouse positions
// over in whole logical pixels: on a display scaled by 2, the event for device pixel 431
// says 215 or 216, never 215.5.
std::optional<QPoint> pointerOnDesktop();

}  // namespace tess
