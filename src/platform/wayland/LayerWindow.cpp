#include "platform/wayland/LayerWindow.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPlatformSurfaceEvent>
#include <QScreen>

#include "wlr-layer-shell-client.h"

namespace tess {

namespace {

// A compositor that does not configure a new layer surface within this is gone quiet; the
// window is then shown without waiting further.
constexpr int kConfigureTimeoutMs = 2000;

}  // namespace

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
  config_ = LayerConfig{};
  QScreen* screen = QGuiApplication::primaryScreen();
  // The window's screen, while Qt still has it (a monitor gone leaves a window on another).
  if (place_.onWindowScreen && QGuiApplication::screens().contains(window_->screen()) &&
      outputOf(window_->screen()))
    screen = window_->screen();
  layerSurface_ = zwlr_layer_shell_v1_get_layer_surface(shell_->layerShell, surface,
                                                        outputOf(screen), place_.layer, "tessaron");
  surface_ = surface;
  listenToLayerSurface(layerSurface_, &config_);
  zwlr_layer_surface_v1_set_size(layerSurface_, static_cast<std::uint32_t>(place_.width),
                                 static_cast<std::uint32_t>(place_.height));
  zwlr_layer_surface_v1_set_anchor(layerSurface_, place_.anchor);
  zwlr_layer_surface_v1_set_exclusive_zone(layerSurface_, place_.exclusiveZone);
  zwlr_layer_surface_v1_set_keyboard_interactivity(layerSurface_,
                                                   shell_->keyboardMode(place_.keyboard));
  wl_surface_commit(surface);
  shell_->dispatchUntil([this] { return config_.configured || config_.closed; },
                        kConfigureTimeoutMs);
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
  const bool up = layer > place_.layer;
  place_.layer = layer;
  place_.keyboard = keyboard;
  if (!layerSurface_ || surfaceOf(window_) != surface_) return;
  // Going down, under a dialog that takes the focus, KWin restacks the surface as it loses
  // the focus; coming up nothing does, and it is mapped anew: Qt makes a new surface at the
  // show, which gets its role, with the new layer, before its first picture. (Mapped anew
  // going down, the surface would leave the dialog without the parent it is transient for,
  // and KWin gave the focus to another program's window.)
  if (up && shell_->layerFixedAtMap && widget_ && widget_->isVisible()) {
    widget_->hide();
    widget_->show();
    return;
  }
  zwlr_layer_surface_v1_set_layer(layerSurface_, layer);
  zwlr_layer_surface_v1_set_keyboard_interactivity(layerSurface_, shell_->keyboardMode(keyboard));
  wl_surface_commit(surface_);
  wl_display_flush(shell_->display);
}

}  // namespace tess
