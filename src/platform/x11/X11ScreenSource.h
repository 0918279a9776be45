#pragma once
// The screen read on X11, from units of this folder:
//
//   X11Connection  our own connection to Qt's display, replies owned, atoms interned once
//   DesktopProbe   a compositor running, a window manager that withdraws covered windows
//   RootReader     the root window read in bands, through MIT-SHM or plain GetImage
//   FrameShaper    SHAPE: our windows' frames taken off the screen for a read
//   RepaintWait    our hidden windows gone from the screen, what they covered repainted
//                  (its rule on plain values: RepaintQuiet.h)
//
// Before reading it makes sure our own hidden windows are off the screen and that the
// windows they uncovered have repainted, so a capture taken from the overlay shows the
// desktop and not the previous frozen picture. Qt's grabber reads a root visual the reader
// does not convert.

#include <QWindow>
#include <memory>
#include <vector>

#include "platform/ScreenSource.h"

struct xcb_connection_t;

namespace tess {

namespace x11 {
class Connection;
class DesktopProbe;
class FrameShaper;
class RepaintWait;
class RootReader;
}  // namespace x11

class X11ScreenSource : public ScreenSource {
 public:
  // Null when the application does not run on X11.
  static std::unique_ptr<X11ScreenSource> create();
  ~X11ScreenSource() override;
  X11ScreenSource(const X11ScreenSource&) = delete;
  X11ScreenSource& operator=(const X11ScreenSource&) = delete;

  // Reads the monitor's rectangle of the root window alone.
  void grab(QScreen* monitor, Raster& out) override;
  // Starts the repaint wait's watch of the screen (DAMAGE), ended by the next grab.
  void aboutToUncover() override;
  // Each window's outermost window (the window manager's frame) gets an empty shape: the
  // server shows and exposes what is under it at once, as if it were unmapped, while the
  // window manager sees nothing happen; reveal() gives the frame its shape back. Not where
  // a compositing manager runs: it would repaint the screen without the window at a moment
  // of its own choosing; the windows are hidden there, and the wait covers the compositor.
  // Not where the window manager withdraws what a full-screen window covers (i3): the
  // frame taken off would uncover the desktop's background, not those windows.
  // TESSARON_X11_NO_CONCEAL=1 (read when the reader is created) turns this off.
  bool conceal(const std::vector<QWindow*>& windows) override;
  void reveal() override;
  bool canConceal() const override;

  // The units, for the benchmarks and the probe: the reader (read alone, band rows, the
  // shared segment) and the wait before each read (how the last one went).
  x11::RootReader& reader() { return *reader_; }
  const x11::RepaintWait& repaintWait() const { return *wait_; }

 private:
  X11ScreenSource(xcb_connection_t* qt, std::unique_ptr<x11::Connection> own);

  xcb_connection_t* qt_;  // Qt's connection: only to know the server has seen our unmap
  std::unique_ptr<x11::Connection> conn_;  // ours: its events (damage) are ours to read
  std::unique_ptr<x11::DesktopProbe> desktop_;
  std::unique_ptr<x11::RootReader> reader_;
  std::unique_ptr<x11::FrameShaper> shaper_;
  std::unique_ptr<x11::RepaintWait> wait_;
};

}  // namespace tess
