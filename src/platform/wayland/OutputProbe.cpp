#include "platform/wayland/OutputProbe.h"

#include <QGuiApplication>
#include <QScreen>

#include "wlr-layer-shell-client.h"

namespace tess {

namespace {

// The compositor answers within a couple of round trips, and the capture waits on it.
constexpr int kProbeTimeoutMs = 300;

// What the probe's surface is told: the screen of the first output it entered that Qt
// knows, and whether its layer surface was configured or closed.
struct ProbeState {
  LayerConfig config;
  QScreen* screen = nullptr;
};

void onEnter(void* data, wl_surface*, wl_output* output) {
  auto* p = static_cast<ProbeState*>(data);
  // The compositor says so for each wl_output the client bound for that output (Qt's, the
  // screen reader's): Qt's names the screen.
  if (!p->screen)
    for (QScreen* s : QGuiApplication::screens())
      if (outputOf(s) == output) p->screen = s;
}

void onLeave(void*, wl_surface*, wl_output*) {}

const wl_surface_listener kSurfaceListener = {onEnter, onLeave};

}  // namespace

QScreen* outputForNewSurface(WaylandLayerShell& shell, wl_buffer* pixel) {
  ProbeState state;
  wl_surface* surface = wl_compositor_create_surface(shell.compositor);
  wl_surface_add_listener(surface, &kSurfaceListener, &state);
  wl_region* none = wl_compositor_create_region(shell.compositor);
  wl_surface_set_input_region(surface, none);
  wl_region_destroy(none);
  zwlr_layer_surface_v1* role = zwlr_layer_shell_v1_get_layer_surface(
      shell.layerShell, surface, nullptr, ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "tessaron-probe");
  listenToLayerSurface(role, &state.config);
  zwlr_layer_surface_v1_set_size(role, 1, 1);
  zwlr_layer_surface_v1_set_anchor(
      role, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT);
  zwlr_layer_surface_v1_set_keyboard_interactivity(
      role, ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE);
  wl_surface_commit(surface);
  if (shell.dispatchUntil([&] { return state.config.configured || state.config.closed; },
                          kProbeTimeoutMs) &&
      state.config.configured) {
    wl_surface_attach(surface, pixel, 0, 0);
    wl_surface_damage(surface, 0, 0, 1, 1);
    wl_surface_commit(surface);
    shell.dispatchUntil([&] { return state.screen || state.config.closed; }, kProbeTimeoutMs);
  }
  zwlr_layer_surface_v1_destroy(role);
  wl_surface_destroy(surface);
  wl_display_flush(shell.display);
  return state.screen;
}

}  // namespace tess
