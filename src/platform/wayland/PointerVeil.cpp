#include "platform/wayland/PointerVeil.h"

#include <sys/mman.h>
#include <unistd.h>

#include <QScreen>

#include "platform/wayland/LayerShell.h"
#include "wlr-layer-shell-client.h"

namespace tess {

namespace {

// The compositor configures the surface and sends the pointer into it within a couple of
// round trips; a pointer on another monitor never comes, and the read goes on without it.
constexpr int kWaitMs = 150;

struct Veil {
  wl_surface* surface = nullptr;
  zwlr_layer_surface_v1* role = nullptr;
  wl_buffer* buffer = nullptr;
  wl_pointer* pointer = nullptr;
  LayerConfig config;
  bool pointerIn = false;
  bool cursorHidden = false;
};

void onEnter(void* data, wl_pointer* pointer, std::uint32_t serial, wl_surface* surface, wl_fixed_t,
             wl_fixed_t) {
  auto* v = static_cast<Veil*>(data);
  if (surface != v->surface) return;
  v->pointerIn = true;
  wl_pointer_set_cursor(pointer, serial, nullptr, 0, 0);
}
void onLeave(void*, wl_pointer*, std::uint32_t, wl_surface*) {}
void onMotion(void*, wl_pointer*, std::uint32_t, wl_fixed_t, wl_fixed_t) {}
void onButton(void*, wl_pointer*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {}
void onAxis(void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {}
void onFrame(void*, wl_pointer*) {}
void onAxisSource(void*, wl_pointer*, std::uint32_t) {}
void onAxisStop(void*, wl_pointer*, std::uint32_t, std::uint32_t) {}
void onAxisDiscrete(void*, wl_pointer*, std::uint32_t, std::int32_t) {}
// (Sent from seat version 8; bound at 5 or below, never.)
void onAxisValue120(void*, wl_pointer*, std::uint32_t, std::int32_t) {}
const wl_pointer_listener kPointerListener = {
    onEnter, onLeave,      onMotion,   onButton,       onAxis,
    onFrame, onAxisSource, onAxisStop, onAxisDiscrete, onAxisValue120};

// A transparent ARGB buffer of w x h (fresh shared memory reads as zero: alpha 0).
wl_buffer* clearBuffer(wl_shm* shm, int w, int h) {
  const int fd = memfd_create("tessaron-veil", MFD_CLOEXEC);
  if (fd < 0) return nullptr;
  wl_buffer* buffer = nullptr;
  const int stride = w * 4;
  if (ftruncate(fd, static_cast<off_t>(stride) * h) == 0) {
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, stride * h);
    buffer = wl_shm_pool_create_buffer(pool, 0, w, h, stride, WL_SHM_FORMAT_ARGB8888);
    wl_shm_pool_destroy(pool);
  }
  close(fd);
  return buffer;
}

void lift(WaylandLayerShell& shell, Veil& v) {
  if (v.pointer) {
    if (wl_pointer_get_version(v.pointer) >= WL_POINTER_RELEASE_SINCE_VERSION)
      wl_pointer_release(v.pointer);
    else
      wl_pointer_destroy(v.pointer);
  }
  if (v.role) zwlr_layer_surface_v1_destroy(v.role);
  if (v.surface) wl_surface_destroy(v.surface);
  if (v.buffer) wl_buffer_destroy(v.buffer);
  wl_display_flush(shell.display);
}

}  // namespace

std::unique_ptr<ScreenSource> PointerVeil::around(std::unique_ptr<ScreenSource> inner) {
  std::unique_ptr<WaylandLayerShell> shell = WaylandLayerShell::connect();
  if (!shell || !shell->seat) return inner;
  std::unique_ptr<PointerVeil> veil(new PointerVeil);
  veil->inner_ = std::move(inner);
  veil->shell_ = std::move(shell);
  return veil;
}

PointerVeil::~PointerVeil() = default;

void PointerVeil::grab(QScreen* monitor, Raster& out) {
  WaylandLayerShell& s = *shell_;
  Veil v;
  v.surface = wl_compositor_create_surface(s.compositor);
  v.role =
      zwlr_layer_shell_v1_get_layer_surface(s.layerShell, v.surface, outputOf(monitor),
                                            ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "tessaron-veil");
  listenToLayerSurface(v.role, &v.config);
  zwlr_layer_surface_v1_set_anchor(
      v.role, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                  ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
  zwlr_layer_surface_v1_set_exclusive_zone(v.role, -1);
  zwlr_layer_surface_v1_set_keyboard_interactivity(
      v.role, ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE);
  v.pointer = wl_seat_get_pointer(s.seat);
  wl_pointer_add_listener(v.pointer, &kPointerListener, &v);
  wl_surface_commit(v.surface);
  s.dispatchUntil([&] { return v.config.configured || v.config.closed; }, kWaitMs);
  if (v.config.configured && v.config.width > 0 && v.config.height > 0)
    v.buffer = clearBuffer(s.shm, v.config.width, v.config.height);
  if (v.buffer) {
    wl_surface_attach(v.surface, v.buffer, 0, 0);
    wl_surface_damage(v.surface, 0, 0, v.config.width, v.config.height);
    wl_surface_commit(v.surface);
    // The pointer's empty image is set on its entry; one more round trip has it taken.
    if (s.dispatchUntil([&] { return v.pointerIn; }, kWaitMs)) {
      wl_callback* done = wl_display_sync(static_cast<wl_display*>(s.wrapper));
      static const wl_callback_listener kDone = {[](void* data, wl_callback* cb, std::uint32_t) {
        *static_cast<bool*>(data) = true;
        wl_callback_destroy(cb);
      }};
      wl_callback_add_listener(done, &kDone, &v.cursorHidden);
      if (!s.dispatchUntil([&] { return v.cursorHidden; }, kWaitMs)) wl_callback_destroy(done);
    }
  }
  try {
    inner_->grab(monitor, out);
  } catch (...) {
    lift(s, v);
    throw;
  }
  lift(s, v);
}

}  // namespace tess
