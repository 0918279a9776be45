#pragma once
// The program's windows are X11 windows on XWayland (GNOME, where the compositor gives a
// Wayland client no way to dock): XWayland's root window has no picture of the Wayland
// windows around ours (it reads black there), so the screen is read by the session's own
// reader on the Wayland side (the screenshot portal), and this unit makes sure our X
// windows are off the compositor's scene before that read.
//
// Taken off while they stay mapped: each gets _NET_WM_WINDOW_OPACITY 0, which the
// compositing manager applies to its window at once, with no animation; and the overlay
// is neither let go of nor managed anew. Either way (unmapped where this cannot be done,
// or with TESSARON_X11_NO_CONCEAL=1) the read waits for a round trip through the window
// manager (WmSync.h): once it answers, it has applied the opacity (or let go of the
// unmapped window). GNOME Shell's screenshot paints its scene at the moment of the request, so a
// window the manager has made transparent or let go of is not in the picture, whenever the
// compositor's next frame comes. A window that came on the screen a moment ago is unmapped
// for the read instead (see conceal()).

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QWindow>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ScreenSource.h"

struct xcb_connection_t;

namespace tess {

namespace x11 {
class Connection;
class WmSync;
}  // namespace x11

class XWaylandScreenSource : public QObject, public ScreenSource {
 public:
  // Whether the application runs on XWayland (Qt on X11, XWayland's outputs).
  static bool onXWayland();
  // Why a picture of the session's screen of `picture` pixels is not read where XWayland's
  // screen has `xScreen` (a compositor that scales X windows: GNOME with fractional scaling
  // lays its monitors out in logical pixels and gives XWayland those). For the session's
  // reader (PortalScreenSource::SizeRefusal).
  static std::string resampledPicture(QSize picture, QSize xScreen);
  // Null when the application does not run on X11; `reader` reads the screen.
  static std::unique_ptr<XWaylandScreenSource> create(std::unique_ptr<ScreenSource> reader);
  ~XWaylandScreenSource() override;
  XWaylandScreenSource(const XWaylandScreenSource&) = delete;
  XWaylandScreenSource& operator=(const XWaylandScreenSource&) = delete;

  void grab(QScreen* monitor, Raster& out) override;
  void checkReadable() const override { reader_->checkReadable(); }
  bool conceal(const std::vector<QWindow*>& windows) override;
  void reveal() override;
  bool canConceal() const override;

  ScreenSource& reader() { return *reader_; }

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;

 public:
  // Whether the window manager answered before the last read (false: the bound passed).
  bool lastSynced() const { return synced_; }

 private:
  XWaylandScreenSource(xcb_connection_t* qt, std::unique_ptr<x11::Connection> own,
                       std::unique_ptr<ScreenSource> reader);
  // `wanted` from 0 to 1, or below 0 for the opacity Qt gave the window.
  void setOpacity(std::uint32_t window, const QWindow* qt, double wanted);

  xcb_connection_t* qt_;
  std::unique_ptr<x11::Connection> conn_;
  std::unique_ptr<x11::WmSync> sync_;
  std::unique_ptr<ScreenSource> reader_;
  struct Concealed {
    std::uint32_t id;
    QPointer<QWindow> window;
  };
  std::vector<Concealed> concealed_;
  QHash<const QWindow*, QElapsedTimer> exposedAt_;  // since each window came on the screen
  bool canConceal_ = false;
  bool synced_ = false;
};

}  // namespace tess
