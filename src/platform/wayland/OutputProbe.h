#pragma once
// Which output the compositor puts a surface on when the client names none (sway: the
// focused one). A Wayland client cannot ask where the pointer is; this is how the capture
// command finds the monitor the user is at.

#include "platform/wayland/LayerShell.h"

class QScreen;

namespace tess {

// Maps a surface of our own on the overlay layer with no output named, one transparent
// pixel (`pixel`) that takes neither the pointer nor the keyboard, so nothing on the screen
// changes; the compositor tells which output it entered, and it is destroyed before
// returning. Null when the compositor does not say within a short wait.
QScreen* outputForNewSurface(WaylandLayerShell& shell, wl_buffer* pixel);

}  // namespace tess
