#pragma once
// Docking the slim toolbar at the top edge of the screen, so that maximised windows keep
// clear of it (EWMH struts on X11, the shell's appbar on Windows, the layer shell on
// Wayland compositors that offer it, nothing elsewhere), and the roles the desktop gives
// the program's windows.

#include <functional>
#include <memory>
#include <optional>

#include "core/WindowLifecycle.h"

class QScreen;

class QWidget;

namespace tess {

// The band along the top edge that the strip stands in, kept clear of other windows.
class BandReservation {
 public:
  virtual ~BandReservation() = default;
  // Reserves a strip `height` device pixels high along the top edge for `window`.
  virtual void dock(QWidget* window, int height) = 0;
  // Gives the strip back. Withdrawing a dock that is not there changes nothing.
  virtual void undock() = 0;
  virtual bool isDocked() const = 0;
  // How far below the primary monitor's top edge the desktop put the strip's band, in
  // device pixels: below a task bar or another bar already on the top edge (the Windows
  // shell stacks appbars). Empty where the desktop does not say: the top edge itself.
  virtual std::optional<int> bandTop() const { return std::nullopt; }
  // Called when the desktop moves the band on its own (another bar came or went); the
  // strip follows it.
  std::function<void()> bandMoved;
};

// What the desktop makes of the program's windows: the strip a panel, the overlay above
// everything, how they are minimised, who gets the keyboard. The order each window manager
// needs its requests in is kept here, not in the windows' code.
class WindowRoles {
 public:
  virtual ~WindowRoles() = default;
  // What the desktop does with our windows: how they are minimised, whether the docked
  // strip must stay mapped, whether our dialogs may ask for the focus. Known once docked
  // (the answer can depend on the window manager found then).
  virtual DesktopCapabilities capabilities() const { return {}; }
  // Makes `window` a panel (the strip: kept at the screen's edge, above the work area it
  // reserves) or an ordinary window (the overlay, a minimised strip in the task bar).
  // Takes effect the next time the window is shown; call it while the window is hidden.
  virtual void setPanel(QWidget* /*window*/, bool /*panel*/) {}
  // Makes `window` the full-screen overlay in a layer of its own above everything, where
  // the desktop has one (Wayland's layer shell); elsewhere its full-screen state does it.
  // Call it once, before the window is first created.
  virtual void setAboveEverything(QWidget* /*window*/) {}
  // Tells the window manager which monitor the full-screen `window` is to cover, where it
  // can be told: a manager left to choose may spread a full-screen window over every
  // monitor of a screen split in several. Call it before the window is shown full screen,
  // and again once it is shown (a manager reads the request of a window it manages).
  virtual void fullScreenOn(QWidget* /*window*/, QScreen* /*monitor*/) {}
  // Asks the window manager to minimise the mapped `window`, as its own minimise button
  // would, where capabilities() says the manager is asked; false where the toolkit's way is
  // the one to take after all (the window has no native handle).
  virtual bool minimize(QWidget* /*window*/) { return false; }
  // Minimises the docked strip as an ordinary window, which has a place in the task bar to
  // come back from (a panel has none), in the order window managers need.
  void minimizeAsWindow(QWidget* strip);
  // Gives the keyboard to the mapped, viewable `window`, a panel that the window manager
  // would not focus of itself (a dock is focused only when clicked, by most X11 managers);
  // false where the toolkit's activation is the one to use.
  virtual bool takeKeyboard(QWidget* /*window*/) { return false; }
  // Makes the mapped `window` invisible and untouchable (on) or whole again (off), without
  // unmapping it; false where that cannot be done (see keepStripMapped).
  virtual bool blank(QWidget* /*window*/, bool /*on*/) { return false; }
  // The monitor a capture asked for from outside (the capture command, a key bound to
  // it) freezes: the one under the pointer, or where the desktop does not say where the
  // pointer is, the one it would put a new full-screen window on.
  virtual QScreen* monitorForCommand();
};

// Both, as one desktop gives them.
class Dock : public BandReservation, public WindowRoles {};

// For desktops with neither struts nor an appbar: the strip is an ordinary window.
class NullDock : public Dock {
 public:
  explicit NullDock(const DesktopCapabilities& caps = {}) : caps_(caps) {}
  DesktopCapabilities capabilities() const override { return caps_; }
  void dock(QWidget*, int) override { docked_ = true; }
  void undock() override { docked_ = false; }
  bool isDocked() const override { return docked_; }

 private:
  DesktopCapabilities caps_;
  bool docked_ = false;
};

}  // namespace tess
