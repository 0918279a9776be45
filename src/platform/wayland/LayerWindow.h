#pragma once
// One window of ours in the compositor's layers (the strip, the overlay).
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

#include "platform/wayland/LayerShell.h"

namespace tess {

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
  LayerConfig config_;
};

}  // namespace tess
