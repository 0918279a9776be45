#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <cstdint>

#include "platform/Dock.h"
#include "platform/x11/FrameShaper.h"
#include "platform/x11/X11Connection.h"

struct xcb_connection_t;

namespace tess {

// The top strip is reserved with _NET_WM_STRUT and _NET_WM_STRUT_PARTIAL, the window
// manager then leaves it out of the work area (_NET_WORKAREA).
//
// The struts live on a window of their own: a 1x1 dock window with an empty shape, mapped
// for as long as the strip is docked. Nobody sees it or clicks it, and the toolbar itself
// can be unmapped for a capture, or re-created by Qt, without the window manager ever
// seeing the reservation go: a strut on the toolbar would vanish with its unmap, and every
// maximised window would grow into the strip and repaint just as the screen is read.
// Without the SHAPE extension the keeper would be a visible pixel, so the struts then go
// on the toolbar's own window, as before.
//
// Panels already at the top of the primary monitor (tint2, lxpanel, xfce4-panel,
// mate-panel) keep their rows: the strip's band starts below the lowest of their struts
// over the primary's columns, and its strut reaches down to the band's bottom, as appbars
// stack on Windows. A strut counts from the root window's top edge, so where another
// monitor lies above the primary in its columns no strut is set at all (it would take that
// monitor's rows away): the strip is then a panel over the top of the primary that
// reserves nothing. Rows the desktop keeps without any strut (GNOME Shell's top bar, which
// its compositor draws) show only in the work area: the band starts below those too.
class X11Dock : public QObject, public QAbstractNativeEventFilter, public Dock {
 public:
  static std::unique_ptr<X11Dock> create();
  ~X11Dock() override;
  void dock(QWidget* window, int height) override;
  void undock() override;
  bool isDocked() const override { return docked_; }
  void setPanel(QWidget* window, bool panel) override;
  bool minimize(QWidget* window) override;
  // _NET_WM_FULLSCREEN_MONITORS, where the manager supports it: the monitor's index among
  // the Xinerama screens for all four edges.
  void fullScreenOn(QWidget* window, QScreen* monitor) override;
  bool takeKeyboard(QWidget* window) override;
  // A window manager that lays panels out in a dock area of its own (i3) gives the area
  // back as soon as the panel is unmapped, and the windows beside it move: the docked
  // strip must then stay mapped, made invisible instead of hidden. Such a manager has no
  // minimised state either, and ends the overlay's full-screen state when a dialog asks
  // for the focus (it focuses a new dialog by itself). Elsewhere the manager is asked to
  // minimise (ICCCM). Before the strip is docked the manager is asked now.
  DesktopCapabilities capabilities() const override {
    const bool dockArea = docked_ ? dockArea_ : managerHasDockArea();
    DesktopCapabilities c;
    c.minimise = dockArea ? MinimiseWay::Withdraw : MinimiseWay::AskManager;
    c.keepStripMapped = dockArea;
    c.activateDialogs = !dockArea;
    c.paintBeforeMap = true;
    return c;
  }
  bool blank(QWidget* window, bool on) override;
  std::optional<int> bandTop() const override;

  // The window that holds the struts while docked (for tests).
  std::uint32_t strutWindow() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;

 private:
  explicit X11Dock(xcb_connection_t* c);
  std::uint32_t atom(const char* name) const;
  std::uint32_t root() const;
  void sendToRoot(const void* event);
  void apply();
  void applyKeeper(const QRect& primary);
  void applyOnWindow();
  std::uint32_t makeKeeper();
  bool keeperInUse() const { return shaper_.available() && !dockArea_; }
  bool managerHasDockArea() const;
  bool managerSupports(const char* name) const;
  int othersBand(const QRect& primary);
  int desktopBand(const QRect& primary, int clientsBand);
  void follow(bool screens);
  QPointer<QWidget> widget_;
  int height_ = 0;

  xcb_connection_t* conn_;
  mutable x11::Atoms atoms_;  // a cache of names the server interned once
  x11::FrameShaper shaper_;   // blanks the strut keeper, and the toolbar while concealed
  std::uint32_t keeper_ = 0;
  bool keeperMapped_ = false;
  std::uint32_t window_ = 0;  // the toolbar's window, when the struts are on it
  bool docked_ = false;
  bool dockArea_ = false;
  int band_ = 0;         // the rows the other panels keep at the primary's top, device pixels
  int desktopBand_ = 0;  // of band_, the rows the desktop keeps without a strut (a top bar)
  int ownBottom_ = -1;   // the bottom of the strut we last set, root rows; -1: none
  bool followPending_ = false;
  bool screensChanged_ = false;
};

}  // namespace tess
