#pragma once
// The wlr layer shell as the Wayland dock uses it: the connection (globals bound on an event
// queue of our own over Qt's wl_display, so that our objects' events are dispatched by us and
// never inside Qt's), the layer surfaces' events, and Qt's Wayland objects behind a screen
// or a window.

#include <wayland-client.h>

#include <cstdint>
#include <memory>

#include "platform/wayland/QueueDispatch.h"

class QScreen;
class QWindow;
struct zwlr_layer_shell_v1;
struct zwlr_layer_surface_v1;

namespace tess {

struct WaylandLayerShell {
  wl_display* display = nullptr;  // Qt's
  wl_event_queue* queue = nullptr;
  void* wrapper = nullptr;  // Qt's display, with our queue
  wl_registry* registry = nullptr;
  wl_compositor* compositor = nullptr;
  wl_shm* shm = nullptr;
  wl_seat* seat = nullptr;  // the first seat (the pointer veil's)
  zwlr_layer_shell_v1* layerShell = nullptr;
  std::uint32_t layerShellVersion = 0;
  // The compositor takes a layer surface's keyboard interactivity as leave to give it the
  // focus (when it is mapped, or clicked), never as a grab of the keyboard from every other
  // window: KWin, which says it is by its Plasma shell. Its layer shell (version 3) has no
  // "on demand", which this stands in for.
  bool interactivityIsFocus = false;
  // The compositor places a layer surface in its stacking by the layer it had when it was
  // mapped, and a later set_layer moves it only when something else happens to restack it
  // (KWin 5.27: a window it activates or deactivates): a surface raised to a higher layer
  // is mapped anew to be put there (see LayerWindow::setLayer).
  bool layerFixedAtMap = false;

  // Null unless the application runs on Qt's wayland platform and the compositor offers the
  // layer shell (with a compositor and shared memory).
  static std::unique_ptr<WaylandLayerShell> connect();
  // Destroys the queue: every object made from these globals (surfaces, roles, buffers) must
  // be destroyed before, or an event that comes for it later is filed into freed memory.
  ~WaylandLayerShell();
  // Dispatches our queue until done() holds or the compositor is quiet for timeoutMs;
  // false then, or when the connection broke.
  template <class Done>
  bool dispatchUntil(Done done, int timeoutMs);
  void dispatchPending();
  // The keyboard interactivity to ask for `wanted` with: on_demand came with version 4;
  // before it a strip gets none, or, where that is the compositor's way, its "exclusive".
  std::uint32_t keyboardMode(std::uint32_t wanted) const;
};

// What the compositor told a layer surface.
struct LayerConfig {
  std::uint32_t serial = 0;
  int width = 0;
  int height = 0;
  bool configured = false;
  bool closed = false;
};

// Records the surface's configure (acknowledged at once) and close events in `config`.
void listenToLayerSurface(zwlr_layer_surface_v1* surface, LayerConfig* config);

// Qt's wl_output of a screen, Qt's wl_surface of a window (while it has one); null otherwise.
wl_output* outputOf(QScreen* screen);
wl_surface* surfaceOf(QWindow* window);

// One transparent ARGB pixel in shared memory; null when none could be made.
wl_buffer* transparentPixel(wl_shm* shm);

template <class Done>
bool WaylandLayerShell::dispatchUntil(Done done, int timeoutMs) {
  return dispatchQueueUntil(display, queue, done, timeoutMs) == Dispatched::Done;
}

}  // namespace tess
