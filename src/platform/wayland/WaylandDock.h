#pragma once
// The strip and the overlay on a Wayland compositor with the wlr layer shell (sway and
// other wlroots compositors, KDE): windows in the desktop's layers, which ordinary windows
// can neither cover nor push around.
//
// - The strip is a surface on the top layer, anchored to the top edge of the primary output.
// - The band it reserves is held by a surface of our own (one transparent pixel on the top
//   layer), apart from the strip, as the X11 dock keeps its struts: the strip can be hidden
//   for a capture without the windows below moving up into the band.
// - The overlay is a surface on the overlay layer covering the whole output of the monitor
//   it is given (the window's screen), with the keyboard to itself. While a dialog of the program
//   is open it steps down to the bottom layer, below the ordinary windows the dialogs are, and
//   comes back when they close.
//
// Qt 6.4 gives the windows no layer role itself: with QT_WAYLAND_USE_BYPASSWINDOWMANAGERHINT
// set before the application is made and Qt::BypassWindowManagerHint on the window, Qt
// makes a bare wl_surface, and the role is given here, each time the window is shown (Qt
// destroys the surface when the window is hidden).

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <cstdint>
#include <memory>

#include "platform/Dock.h"

struct wl_display;
struct wl_event_queue;
struct wl_registry;
struct wl_compositor;
struct wl_shm;
struct wl_surface;
struct wl_buffer;
struct zwlr_layer_shell_v1;
struct zwlr_layer_surface_v1;

namespace tess {

// The connection to the layer shell: globals bound on an event queue of our own, over Qt's
// wl_display, so that our objects' events are dispatched by us and never inside Qt's.
struct WaylandLayerShell {
  wl_display* display = nullptr;  // Qt's
  wl_event_queue* queue = nullptr;
  void* wrapper = nullptr;  // Qt's display, with our queue
  wl_registry* registry = nullptr;
  wl_compositor* compositor = nullptr;
  wl_shm* shm = nullptr;
  zwlr_layer_shell_v1* layerShell = nullptr;
  std::uint32_t layerShellVersion = 0;

  ~WaylandLayerShell();
  // Dispatches our queue until done() holds or the compositor is quiet for timeoutMs;
  // false then, or when the connection broke.
  template <class Done>
  bool dispatchUntil(Done done, int timeoutMs);
  void dispatchPending();
};

// Where and how a window lives in the layers.
struct LayerPlace {
  std::uint32_t layer = 0;
  std::uint32_t anchor = 0;
  int width = 0;  // logical pixels; 0 along an axis anchored at both ends fills it
  int height = 0;
  int exclusiveZone = 0;
  std::uint32_t keyboard = 0;
  // On the output of the window's screen (the overlay, whichever monitor it freezes);
  // otherwise on the primary's (the strip).
  bool onWindowScreen = false;
};

// Gives one window its layer role each time Qt makes its surface (at the first expose
// after a show), before Qt attaches the first picture.
class LayerWindow : public QObject {
  Q_OBJECT
 public:
  // The layer surface's events.
  struct Config {
    std::uint32_t serial = 0;
    int width = 0;
    int height = 0;
    bool configured = false;
    bool closed = false;
  };

  LayerWindow(WaylandLayerShell* shell, QWidget* window, const LayerPlace& place);
  ~LayerWindow() override;
  // Moves the shown surface to another layer (and keyboard mode); kept for later shows.
  void setLayer(std::uint32_t layer, std::uint32_t keyboard);
  bool hasRole() const { return layerSurface_ != nullptr; }
  std::uint32_t layer() const { return place_.layer; }
  QWidget* widget() const { return widget_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void watchWindow();
  void followScreen(QScreen* screen);
  void makeRole();
  void dropRole();

  WaylandLayerShell* shell_;
  QPointer<QWidget> widget_;
  QPointer<QWindow> window_;
  LayerPlace place_;
  zwlr_layer_surface_v1* layerSurface_ = nullptr;
  wl_surface* surface_ = nullptr;  // Qt's, while it has our role
  Config config_;
};

class WaylandDock : public QObject, public Dock {
  Q_OBJECT
 public:
  // Null unless the application runs on Qt's wayland platform and the compositor offers
  // the layer shell.
  static std::unique_ptr<WaylandDock> create();
  ~WaylandDock() override;

  void dock(QWidget* window, int height) override;
  void undock() override;
  bool isDocked() const override { return reservation_ != nullptr; }
  void setPanel(QWidget* window, bool panel) override;
  void setAboveEverything(QWidget* window) override;
  // The output the compositor puts a surface on when the client names none (sway: the
  // focused one), found with a surface of our own that shows nothing; the primary when the
  // compositor does not say.
  QScreen* monitorForCommand() override;
  // A layer surface cannot be minimised: the windows are withdrawn, and a start of the
  // program (which sends "show" to this one) brings them back.
  DesktopCapabilities capabilities() const override {
    DesktopCapabilities c;
    c.minimise = MinimiseWay::Withdraw;
    return c;
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  WaylandDock() = default;
  void dialogsChanged();

  std::unique_ptr<WaylandLayerShell> shell_;
  std::unique_ptr<LayerWindow> strip_;
  std::unique_ptr<LayerWindow> overlay_;
  QPointer<QWidget> overlayWidget_;
  bool dialogCheckPending_ = false;

  // The reservation: a surface of our own with one transparent pixel.
  wl_surface* reservation_ = nullptr;
  zwlr_layer_surface_v1* reservationRole_ = nullptr;
  wl_buffer* pixel_ = nullptr;
  LayerWindow::Config reservationConfig_;
};

}  // namespace tess
