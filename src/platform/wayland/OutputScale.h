#pragma once
// The scale a Wayland compositor really gives an output: its mode in device pixels against
// its logical size. Qt 6.4 knows only wl_output's whole scale and rounds a fractional one
// up (KWin at 150 % says 2), so its device pixel ratio cannot tell a 1920x1080 output at
// 1.5 (1280x720 logical) from one at 2.

#include <optional>

class QScreen;

namespace tess {

// Device pixels per logical pixel of `screen`: its current mode (turned as the output is)
// over the logical size Qt has for it, when the two agree across and down. Empty off
// Wayland, or when the output's mode is not known.
std::optional<double> waylandOutputScale(const QScreen* screen);

}  // namespace tess
