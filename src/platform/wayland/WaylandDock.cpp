#include "platform/wayland/WaylandDock.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <cmath>

#include "platform/wayland/OutputProbe.h"
#include "wlr-layer-shell-client.h"

namespace tess {

namespace {

// A compositor that does not configure the band's surface within this is gone quiet.
constexpr int kConfigureTimeoutMs = 2000;

}  // namespace

std::unique_ptr<WaylandDock> WaylandDock::create() {
  std::unique_ptr<WaylandLayerShell> shell = WaylandLayerShell::connect();
  if (!shell) return nullptr;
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
  if (QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance())
    disconnect(d, nullptr, this, nullptr);
  // Everything made on the shell's event queue goes before the shell destroys the queue. Qt's
  // reader thread files each event for a live object into that object's queue, and an event
  // filed into a destroyed queue is written into freed memory. The pixel is the one that
  // bites: the compositor releases it when the band's surface is destroyed, and that release
  // comes in after undock() has returned.
  undock();
  strip_.reset();
  overlay_.reset();
  if (pixel_) wl_buffer_destroy(pixel_);
  pixel_ = nullptr;
  shell_.reset();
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

QScreen* WaylandDock::monitorForCommand() {
  QScreen* const primary = QGuiApplication::primaryScreen();
  if (QGuiApplication::screens().size() < 2) return primary;
  if (!pixel_) pixel_ = transparentPixel(shell_->shm);
  if (!pixel_) return primary;
  QScreen* const chosen = outputForNewSurface(*shell_, pixel_);
  return chosen ? chosen : primary;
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
  reservationConfig_ = LayerConfig{};
  reservationRole_ = zwlr_layer_shell_v1_get_layer_surface(
      shell_->layerShell, reservation_, outputOf(QGuiApplication::primaryScreen()),
      ZWLR_LAYER_SHELL_V1_LAYER_TOP, "tessaron-band");
  listenToLayerSurface(reservationRole_, &reservationConfig_);
  zwlr_layer_surface_v1_set_size(reservationRole_, 1, 1);
  zwlr_layer_surface_v1_set_anchor(reservationRole_, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP);
  zwlr_layer_surface_v1_set_exclusive_zone(reservationRole_, zone);
  wl_surface_commit(reservation_);
  shell_->dispatchUntil(
      [this] { return reservationConfig_.configured || reservationConfig_.closed; },
      kConfigureTimeoutMs);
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
