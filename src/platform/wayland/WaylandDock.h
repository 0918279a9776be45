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
// Its units: LayerShell (the connection and Qt's Wayland objects), LayerWindow (a window
// of ours given its layer role), OutputProbe (the output the compositor would choose).

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <memory>

#include "platform/Dock.h"
#include "platform/wayland/LayerShell.h"
#include "platform/wayland/LayerWindow.h"

namespace tess {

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
    c.bufferBeforeFirstPaint = false;
    c.ratioMayBeRounded = true;
    c.windowOpacity = false;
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
  LayerConfig reservationConfig_;
};

}  // namespace tess
