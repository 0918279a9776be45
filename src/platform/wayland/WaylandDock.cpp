#include "platform/wayland/WaylandDock.h"

#include <poll.h>
#include <qpa/qplatformnativeinterface.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPlatformSurfaceEvent>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <chrono>
#include <cmath>
#include <cstring>

#include "wlr-layer-shell-client.h"

namespace tess {

namespace {

constexpr std::uint32_t kMaxLayerShellVersion = 4;
// A compositor that does not configure a new layer surface within this is gone quiet; the
// window is then shown without waiting further.
constexpr int kTimeoutMs = 2000;
// How long the search for the compositor's output may take: it answers within a couple of
// round trips, and the capture waits on it.
constexpr int kOutputProbeTimeoutMs = 300;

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
  }
}

void onGlobalRemove(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener kRegistryListener = {onGlobal, onGlobalRemove};

void onConfigure(void* data, zwlr_layer_surface_v1* surface, std::uint32_t serial,
                 std::uint32_t width, std::uint32_t height) {
  auto* c = static_cast<LayerWindow::Config*>(data);
  c->serial = serial;
  c->width = static_cast<int>(width);
  c->height = static_cast<int>(height);
  c->configured = true;
  zwlr_layer_surface_v1_ack_configure(surface, serial);
}

void onClosed(void* data, zwlr_layer_surface_v1*) {
  static_cast<LayerWindow::Config*>(data)->closed = true;
}

const zwlr_layer_surface_v1_listener kLayerListener = {onConfigure, onClosed};

QPlatformNativeInterface* native() { return QGuiApplication::platformNativeInterface(); }

wl_output* outputOf(QScreen* screen) {
  if (!screen || !native()) return nullptr;
  return static_cast<wl_output*>(native()->nativeResourceForScreen("output", screen));
}

wl_surface* surfaceOf(QWindow* window) {
  if (!window || !native()) return nullptr;
  return static_cast<wl_surface*>(native()->nativeResourceForWindow("surface", window));
}

// One transparent ARGB pixel in shared memory.
wl_buffer* transparentPixel(wl_shm* shm) {
  const int fd = memfd_create("tessaron-reservation", MFD_CLOEXEC);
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

}  // namespace

// ---------------------------------------------------------------------------------------
// The connection

WaylandLayerShell::~WaylandLayerShell() {
  if (layerShell) {
    if (layerShellVersion >= 3)
      zwlr_layer_shell_v1_destroy(layerShell);
    else
      wl_proxy_destroy(reinterpret_cast<wl_proxy*>(layerShell));
  }
  if (shm) wl_shm_destroy(shm);
  if (compositor) wl_compositor_destroy(compositor);
  if (registry) wl_registry_destroy(registry);
  if (wrapper) wl_proxy_wrapper_destroy(wrapper);
  if (queue) {
    wl_display_flush(display);
    wl_event_queue_destroy(queue);
  }
}

// Reads the socket with prepare_read, as Qt's own reader does, so that neither steals
// the other's events.
template <class Done>
bool WaylandLayerShell::dispatchUntil(Done done, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    while (wl_display_prepare_read_queue(display, queue) != 0)
      if (wl_display_dispatch_queue_pending(display, queue) < 0) return false;
    if (done()) {
      wl_display_cancel_read(display);
      break;
    }
    wl_display_flush(display);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    pollfd p{wl_display_get_fd(display), POLLIN, 0};
    const int n = left > 0 ? poll(&p, 1, static_cast<int>(left)) : 0;
    if (n > 0) {
      if (wl_display_read_events(display) < 0) return false;
    } else {
      wl_display_cancel_read(display);
      if (n == 0) return false;
    }
    if (wl_display_dispatch_queue_pending(display, queue) < 0) return false;
  }
  return true;
}

void WaylandLayerShell::dispatchPending() {
  if (display && queue) wl_display_dispatch_queue_pending(display, queue);
}

// ---------------------------------------------------------------------------------------
// A window in a layer

LayerWindow::LayerWindow(WaylandLayerShell* shell, QWidget* window, const LayerPlace& place)
    : shell_(shell), widget_(window), place_(place) {
  window->setWindowFlag(Qt::BypassWindowManagerHint, true);
  window->installEventFilter(this);
  watchWindow();
}

LayerWindow::~LayerWindow() {
  dropRole();
  if (widget_) widget_->removeEventFilter(this);
  if (window_) window_->removeEventFilter(this);
}

// Qt makes a new QWindow when a widget's flags change: the filter follows it.
void LayerWindow::watchWindow() {
  QWindow* w = widget_ ? widget_->windowHandle() : nullptr;
  if (w == window_) return;
  if (window_) {
    window_->removeEventFilter(this);
    disconnect(window_, nullptr, this, nullptr);
  }
  window_ = w;
  if (!w) return;
  w->installEventFilter(this);
  if (place_.onWindowScreen)
    connect(w, &QWindow::screenChanged, this, [this](QScreen* s) { followScreen(s); });
}

// Qt gives a native window the scale of the screen it is made on, and takes another only
// once the compositor says the shown surface entered an output of that scale: a window
// shown on such an output would draw its first picture at the old scale, and keep it.
// Given a monitor of another scale while hidden, the window is made anew at the next show,
// with the scale of its new screen.
void LayerWindow::followScreen(QScreen* screen) {
  if (screen && window_ && window_->handle() && !window_->isVisible() &&
      window_->devicePixelRatio() != screen->devicePixelRatio())
    window_->destroy();
}

bool LayerWindow::eventFilter(QObject* watched, QEvent* e) {
  if (watched == widget_) {
    if (e->type() == QEvent::Show || e->type() == QEvent::WinIdChange) watchWindow();
    return false;
  }
  if (watched != window_) return false;
  switch (e->type()) {
    case QEvent::Expose:
      // Before Qt paints into a new surface: the role comes first.
      if (window_->isVisible() && surfaceOf(window_) && surfaceOf(window_) != surface_) {
        dropRole();
        makeRole();
      }
      break;
    case QEvent::PlatformSurface:
      // The role goes before the surface it belongs to.
      if (static_cast<QPlatformSurfaceEvent*>(e)->surfaceEventType() ==
          QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed)
        dropRole();
      break;
    case QEvent::Hide:
      // Qt has destroyed the surface on hide; our role object goes with it.
      if (surfaceOf(window_) != surface_) dropRole();
      break;
    default:
      break;
  }
  return false;
}

void LayerWindow::makeRole() {
  wl_surface* surface = surfaceOf(window_);
  if (!surface || !shell_->layerShell) return;
  config_ = Config{};
  QScreen* screen = QGuiApplication::primaryScreen();
  // The window's screen, while Qt still has it (a monitor gone leaves a window on another).
  if (place_.onWindowScreen && QGuiApplication::screens().contains(window_->screen()) &&
      outputOf(window_->screen()))
    screen = window_->screen();
  layerSurface_ = zwlr_layer_shell_v1_get_layer_surface(shell_->layerShell, surface,
                                                        outputOf(screen), place_.layer, "tessaron");
  surface_ = surface;
  zwlr_layer_surface_v1_add_listener(layerSurface_, &kLayerListener, &config_);
  zwlr_layer_surface_v1_set_size(layerSurface_, static_cast<std::uint32_t>(place_.width),
                                 static_cast<std::uint32_t>(place_.height));
  zwlr_layer_surface_v1_set_anchor(layerSurface_, place_.anchor);
  zwlr_layer_surface_v1_set_exclusive_zone(layerSurface_, place_.exclusiveZone);
  std::uint32_t keyboard = place_.keyboard;
  // on_demand came with version 4; before it, a strip gets no keyboard.
  if (keyboard == ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_ON_DEMAND &&
      shell_->layerShellVersion < 4)
    keyboard = ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE;
  zwlr_layer_surface_v1_set_keyboard_interactivity(layerSurface_, keyboard);
  wl_surface_commit(surface);
  shell_->dispatchUntil([this] { return config_.configured || config_.closed; }, kTimeoutMs);
  // The window takes the size the compositor gave (the whole output for the overlay).
  if (config_.configured && widget_ && config_.width > 0 && config_.height > 0 &&
      widget_->size() != QSize(config_.width, config_.height))
    widget_->resize(config_.width, config_.height);
}

void LayerWindow::dropRole() {
  if (layerSurface_) zwlr_layer_surface_v1_destroy(layerSurface_);
  layerSurface_ = nullptr;
  surface_ = nullptr;
}

void LayerWindow::setLayer(std::uint32_t layer, std::uint32_t keyboard) {
  if (shell_->layerShellVersion < 2) return;
  place_.layer = layer;
  place_.keyboard = keyboard;
  if (!layerSurface_ || surfaceOf(window_) != surface_) return;
  zwlr_layer_surface_v1_set_layer(layerSurface_, layer);
  zwlr_layer_surface_v1_set_keyboard_interactivity(layerSurface_, keyboard);
  wl_surface_commit(surface_);
  wl_display_flush(shell_->display);
}

// ---------------------------------------------------------------------------------------
// The dock

std::unique_ptr<WaylandDock> WaylandDock::create() {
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
  std::unique_ptr<WaylandDock> dock(new WaylandDock);
  dock->shell_ = std::move(shell);
  // Later events of our surfaces (a new configure, an output gone) are read by Qt's reader
  // into our queue; they are handled whenever the event loop wakes.
  if (QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance())
    connect(d, &QAbstractEventDispatcher::awake, dock.get(),
            [s = dock->shell_.get()] { s->dispatchPending(); });
  qApp->installEventFilter(dock.get());
  return dock;
}

WaylandDock::~WaylandDock() {
  if (qApp) qApp->removeEventFilter(this);
  undock();
  strip_.reset();
  overlay_.reset();
}

void WaylandDock::setPanel(QWidget* window, bool panel) {
  // Once a layer surface, the strip stays one: an ordinary window would be tiled among the
  // others. Minimising withdraws it instead (see capabilities()).
  if (!panel || strip_) return;
  LayerPlace place;
  place.layer = ZWLR_LAYER_SHELL_V1_LAYER_TOP;
  place.anchor = ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP;
  place.width = window->width();
  place.height = window->height();
  place.exclusiveZone = -1;  // at the very top, over the band the reservation keeps
  place.keyboard = ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_ON_DEMAND;
  strip_ = std::make_unique<LayerWindow>(shell_.get(), window, place);
}

void WaylandDock::setAboveEverything(QWidget* window) {
  if (overlay_) return;
  LayerPlace place;
  place.layer = ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY;
  place.anchor = ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                 ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT;
  place.exclusiveZone = -1;
  place.keyboard = ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE;
  place.onWindowScreen = true;
  overlay_ = std::make_unique<LayerWindow>(shell_.get(), window, place);
  overlayWidget_ = window;
}

namespace {

// What the probe's surface is told: the screen of the first output it entered that Qt
// knows, and whether its layer surface was configured or closed.
struct ProbeState {
  LayerWindow::Config config;
  QScreen* screen = nullptr;
};

void onProbeEnter(void* data, wl_surface*, wl_output* output) {
  auto* p = static_cast<ProbeState*>(data);
  // The compositor says so for each wl_output the client bound for that output (Qt's, the
  // screen reader's): Qt's names the screen.
  if (!p->screen)
    for (QScreen* s : QGuiApplication::screens())
      if (outputOf(s) == output) p->screen = s;
}

void onProbeLeave(void*, wl_surface*, wl_output*) {}

const wl_surface_listener kProbeSurfaceListener = {onProbeEnter, onProbeLeave};

}  // namespace

QScreen* WaylandDock::monitorForCommand() {
  QScreen* const primary = QGuiApplication::primaryScreen();
  if (QGuiApplication::screens().size() < 2) return primary;
  if (!pixel_) pixel_ = transparentPixel(shell_->shm);
  if (!pixel_) return primary;
  // A surface on the overlay layer with no output named, one transparent pixel that takes
  // neither the pointer nor the keyboard: nothing on the screen changes. The compositor
  // tells which output it entered once it is mapped; it is gone before the screen is read.
  ProbeState state;
  wl_surface* surface = wl_compositor_create_surface(shell_->compositor);
  wl_surface_add_listener(surface, &kProbeSurfaceListener, &state);
  wl_region* none = wl_compositor_create_region(shell_->compositor);
  wl_surface_set_input_region(surface, none);
  wl_region_destroy(none);
  zwlr_layer_surface_v1* role = zwlr_layer_shell_v1_get_layer_surface(
      shell_->layerShell, surface, nullptr, ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "tessaron-probe");
  zwlr_layer_surface_v1_add_listener(role, &kLayerListener, &state.config);
  zwlr_layer_surface_v1_set_size(role, 1, 1);
  zwlr_layer_surface_v1_set_anchor(
      role, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT);
  zwlr_layer_surface_v1_set_keyboard_interactivity(
      role, ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE);
  wl_surface_commit(surface);
  if (shell_->dispatchUntil([&] { return state.config.configured || state.config.closed; },
                            kOutputProbeTimeoutMs) &&
      state.config.configured) {
    wl_surface_attach(surface, pixel_, 0, 0);
    wl_surface_damage(surface, 0, 0, 1, 1);
    wl_surface_commit(surface);
    shell_->dispatchUntil([&] { return state.screen || state.config.closed; },
                          kOutputProbeTimeoutMs);
  }
  zwlr_layer_surface_v1_destroy(role);
  wl_surface_destroy(surface);
  wl_display_flush(shell_->display);
  return state.screen ? state.screen : primary;
}

void WaylandDock::dock(QWidget* window, int height) {
  const qreal dpr = window && window->screen() ? window->screen()->devicePixelRatio() : 1.0;
  const int zone = static_cast<int>(std::ceil(height / dpr - 1e-6));
  if (reservation_) {
    zwlr_layer_surface_v1_set_exclusive_zone(reservationRole_, zone);
    wl_surface_commit(reservation_);
    wl_display_flush(shell_->display);
    return;
  }
  if (!pixel_) pixel_ = transparentPixel(shell_->shm);
  if (!pixel_) return;
  reservation_ = wl_compositor_create_surface(shell_->compositor);
  // Clicks go through it to whatever is there (the strip).
  wl_region* none = wl_compositor_create_region(shell_->compositor);
  wl_surface_set_input_region(reservation_, none);
  wl_region_destroy(none);
  reservationConfig_ = LayerWindow::Config{};
  reservationRole_ = zwlr_layer_shell_v1_get_layer_surface(
      shell_->layerShell, reservation_, outputOf(QGuiApplication::primaryScreen()),
      ZWLR_LAYER_SHELL_V1_LAYER_TOP, "tessaron-band");
  zwlr_layer_surface_v1_add_listener(reservationRole_, &kLayerListener, &reservationConfig_);
  zwlr_layer_surface_v1_set_size(reservationRole_, 1, 1);
  zwlr_layer_surface_v1_set_anchor(reservationRole_, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP);
  zwlr_layer_surface_v1_set_exclusive_zone(reservationRole_, zone);
  wl_surface_commit(reservation_);
  shell_->dispatchUntil(
      [this] { return reservationConfig_.configured || reservationConfig_.closed; }, kTimeoutMs);
  wl_surface_attach(reservation_, pixel_, 0, 0);
  wl_surface_damage(reservation_, 0, 0, 1, 1);
  wl_surface_commit(reservation_);
  wl_display_flush(shell_->display);
}

void WaylandDock::undock() {
  if (reservationRole_) zwlr_layer_surface_v1_destroy(reservationRole_);
  if (reservation_) wl_surface_destroy(reservation_);
  reservationRole_ = nullptr;
  reservation_ = nullptr;
  if (shell_) wl_display_flush(shell_->display);
}

// The program's dialogs (Setting, About, the file dialog, message boxes) are ordinary
// windows, which the compositor keeps under the overlay layer.
bool WaylandDock::eventFilter(QObject* watched, QEvent* e) {
  if ((e->type() == QEvent::Show || e->type() == QEvent::Hide) && watched->isWidgetType()) {
    auto* w = static_cast<QWidget*>(watched);
    if (w->isWindow() && w != overlayWidget_ && (!strip_ || w != strip_->widget()) &&
        !dialogCheckPending_) {
      // Once the show or hide is through: a widget is not visible yet when told it shows.
      dialogCheckPending_ = true;
      QTimer::singleShot(0, this, [this] { dialogsChanged(); });
    }
  }
  return false;
}

void WaylandDock::dialogsChanged() {
  dialogCheckPending_ = false;
  if (!overlay_) return;
  bool dialogOpen = false;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w != overlayWidget_ && w->windowType() == Qt::Dialog) dialogOpen = true;
  const std::uint32_t layer =
      dialogOpen ? ZWLR_LAYER_SHELL_V1_LAYER_BOTTOM : ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY;
  if (layer == overlay_->layer()) return;
  overlay_->setLayer(layer, dialogOpen ? ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE
                                       : ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE);
}

}  // namespace tess
