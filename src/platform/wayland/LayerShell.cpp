#include "platform/wayland/LayerShell.h"

#include <qpa/qplatformnativeinterface.h>
#include <sys/mman.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <cstring>

#include "wlr-layer-shell-client.h"

namespace tess {

namespace {

constexpr std::uint32_t kMaxLayerShellVersion = 4;

void onGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
              std::uint32_t version) {
  auto* s = static_cast<WaylandLayerShell*>(data);
  if (!std::strcmp(interface, wl_compositor_interface.name) && !s->compositor) {
    s->compositor = static_cast<wl_compositor*>(
        wl_registry_bind(registry, name, &wl_compositor_interface, std::min(version, 4u)));
  } else if (!std::strcmp(interface, wl_shm_interface.name) && !s->shm) {
    s->shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
  } else if (!std::strcmp(interface, zwlr_layer_shell_v1_interface.name) && !s->layerShell) {
    s->layerShellVersion = std::min(version, kMaxLayerShellVersion);
    s->layerShell = static_cast<zwlr_layer_shell_v1*>(
        wl_registry_bind(registry, name, &zwlr_layer_shell_v1_interface, s->layerShellVersion));
  } else if (!std::strcmp(interface, wl_seat_interface.name) && !s->seat) {
    s->seat = static_cast<wl_seat*>(
        wl_registry_bind(registry, name, &wl_seat_interface, std::min(version, 5u)));
  } else if (!std::strcmp(interface, "org_kde_plasma_shell")) {
    s->interactivityIsFocus = true;
    s->layerFixedAtMap = true;
  }
}

void onGlobalRemove(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener kRegistryListener = {onGlobal, onGlobalRemove};

void onConfigure(void* data, zwlr_layer_surface_v1* surface, std::uint32_t serial,
                 std::uint32_t width, std::uint32_t height) {
  auto* c = static_cast<LayerConfig*>(data);
  c->serial = serial;
  c->width = static_cast<int>(width);
  c->height = static_cast<int>(height);
  c->configured = true;
  zwlr_layer_surface_v1_ack_configure(surface, serial);
}

void onClosed(void* data, zwlr_layer_surface_v1*) {
  static_cast<LayerConfig*>(data)->closed = true;
}

const zwlr_layer_surface_v1_listener kLayerListener = {onConfigure, onClosed};

QPlatformNativeInterface* native() { return QGuiApplication::platformNativeInterface(); }

}  // namespace

std::unique_ptr<WaylandLayerShell> WaylandLayerShell::connect() {
  if (QGuiApplication::platformName() != QLatin1String("wayland") || !native()) return nullptr;
  auto* display = static_cast<wl_display*>(native()->nativeResourceForIntegration("wl_display"));
  if (!display) return nullptr;
  auto shell = std::make_unique<WaylandLayerShell>();
  shell->display = display;
  shell->queue = wl_display_create_queue(display);
  // The registry made through a wrapper lands on our queue, and so does all it binds.
  shell->wrapper = wl_proxy_create_wrapper(display);
  wl_proxy_set_queue(static_cast<wl_proxy*>(shell->wrapper), shell->queue);
  shell->registry = wl_display_get_registry(static_cast<wl_display*>(shell->wrapper));
  wl_registry_add_listener(shell->registry, &kRegistryListener, shell.get());
  wl_display_roundtrip_queue(display, shell->queue);
  if (!shell->layerShell || !shell->compositor || !shell->shm) return nullptr;
  return shell;
}

WaylandLayerShell::~WaylandLayerShell() {
  if (layerShell) {
    if (layerShellVersion >= 3)
      zwlr_layer_shell_v1_destroy(layerShell);
    else
      wl_proxy_destroy(reinterpret_cast<wl_proxy*>(layerShell));
  }
  if (shm) wl_shm_destroy(shm);
  if (seat) {
    if (wl_seat_get_version(seat) >= WL_SEAT_RELEASE_SINCE_VERSION)
      wl_seat_release(seat);
    else
      wl_seat_destroy(seat);
  }
  if (compositor) wl_compositor_destroy(compositor);
  if (registry) wl_registry_destroy(registry);
  if (wrapper) wl_proxy_wrapper_destroy(wrapper);
  if (queue) {
    wl_display_flush(display);
    wl_event_queue_destroy(queue);
  }
}

void WaylandLayerShell::dispatchPending() {
  if (display && queue) wl_display_dispatch_queue_pending(display, queue);
}

std::uint32_t WaylandLayerShell::keyboardMode(std::uint32_t wanted) const {
  if (wanted != ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_ON_DEMAND || layerShellVersion >= 4)
    return wanted;
  return interactivityIsFocus ? ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE
                              : ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE;
}

void listenToLayerSurface(zwlr_layer_surface_v1* surface, LayerConfig* config) {
  zwlr_layer_surface_v1_add_listener(surface, &kLayerListener, config);
}

wl_output* outputOf(QScreen* screen) {
  if (!screen || !native()) return nullptr;
  return static_cast<wl_output*>(native()->nativeResourceForScreen("output", screen));
}

wl_surface* surfaceOf(QWindow* window) {
  if (!window || !native()) return nullptr;
  return static_cast<wl_surface*>(native()->nativeResourceForWindow("surface", window));
}

wl_buffer* transparentPixel(wl_shm* shm) {
  const int fd = memfd_create("tessaron-pixel", MFD_CLOEXEC);
  if (fd < 0) return nullptr;
  wl_buffer* buffer = nullptr;
  if (ftruncate(fd, 4) == 0) {
    // memfd pages start zeroed: alpha 0.
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, 4);
    buffer = wl_shm_pool_create_buffer(pool, 0, 1, 1, 4, WL_SHM_FORMAT_ARGB8888);
    wl_shm_pool_destroy(pool);
  }
  close(fd);
  return buffer;
}

}  // namespace tess
