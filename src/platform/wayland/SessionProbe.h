#pragma once
// What the Wayland compositor offers, asked before the application exists (Qt's platform
// is chosen from it): our own short connection, closed again at once.

#include <optional>

namespace tess {

// Whether the compositor named by WAYLAND_DISPLAY offers the wlr layer shell; empty when
// no compositor answers.
std::optional<bool> waylandHasLayerShell();

}  // namespace tess
