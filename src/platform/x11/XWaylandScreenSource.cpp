#include "platform/x11/XWaylandScreenSource.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <chrono>

#include "platform/x11/WmSync.h"
#include "platform/x11/X11Connection.h"

namespace tess {

namespace {

// A window manager that answers at all answers within a frame or two; a busy GNOME Shell in
// software rendering took up to 40 ms here.
constexpr std::chrono::milliseconds kSyncBound{1000};

}  // namespace

bool XWaylandScreenSource::onXWayland() {
  if (!x11::qtConnection()) return false;
  // XWayland names every output it shows XWAYLAND0, XWAYLAND1, ...: what its RANDR says.
  const QList<QScreen*> screens = QGuiApplication::screens();
  for (const QScreen* s : screens)
    if (!s->name().startsWith(QLatin1String("XWAYLAND"))) return false;
  return !screens.isEmpty();
}

std::unique_ptr<XWaylandScreenSource> XWaylandScreenSource::create(
    std::unique_ptr<ScreenSource> reader) {
  xcb_connection_t* qt = x11::qtConnection();
  if (!qt || !reader) return nullptr;
  std::unique_ptr<x11::Connection> own = x11::Connection::open();
  if (!own) return nullptr;
  return std::unique_ptr<XWaylandScreenSource>(
      new XWaylandScreenSource(qt, std::move(own), std::move(reader)));
}

XWaylandScreenSource::XWaylandScreenSource(xcb_connection_t* qt,
                                           std::unique_ptr<x11::Connection> own,
                                           std::unique_ptr<ScreenSource> reader)
    : qt_(qt),
      conn_(std::move(own)),
      sync_(std::make_unique<x11::WmSync>(*conn_)),
      reader_(std::move(reader)) {
  const auto opacity = conn_->atoms().get({"_NET_SUPPORTED", "_NET_WM_WINDOW_OPACITY"});
  xcb_connection_t* c = conn_->get();
  x11::Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(
      c, xcb_get_property(c, 0, conn_->root(), opacity[0], XCB_ATOM_ATOM, 0, 4096), nullptr));
  const std::vector<std::uint32_t> supported = x11::values32(r.get());
  const bool opacityKnown =
      opacity[1] && std::find(supported.begin(), supported.end(), opacity[1]) != supported.end();
  canConceal_ = opacityKnown && sync_->available() && !x11::envOn("TESSARON_X11_NO_CONCEAL");
}

XWaylandScreenSource::~XWaylandScreenSource() { reveal(); }

bool XWaylandScreenSource::canConceal() const { return canConceal_; }

void XWaylandScreenSource::setOpacity(std::uint32_t window, const QWindow* qt, bool transparent) {
  xcb_connection_t* c = conn_->get();
  const std::uint32_t atom = conn_->atoms().get("_NET_WM_WINDOW_OPACITY");
  // Back to what Qt set (it deletes the property for an opaque window).
  const double wanted = transparent ? 0.0 : (qt ? qt->opacity() : 1.0);
  if (wanted >= 1.0) {
    xcb_delete_property(c, window, atom);
    return;
  }
  const auto value = static_cast<std::uint32_t>(wanted * 0xffffffffu);
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atom, XCB_ATOM_CARDINAL, 32, 1, &value);
}

bool XWaylandScreenSource::conceal(const std::vector<QWindow*>& windows) {
  reveal();
  if (windows.empty() || !canConceal_) return false;
  for (QWindow* w : windows) {
    if (!w->handle()) continue;
    const auto id = static_cast<std::uint32_t>(w->winId());
    // On our connection, the one the window manager's answer comes back on: the server
    // takes our requests in order, and the manager sees the opacity before our question.
    setOpacity(id, w, true);
    concealed_.push_back({id, w});
  }
  xcb_flush(conn_->get());
  return true;
}

void XWaylandScreenSource::reveal() {
  if (concealed_.empty()) return;
  for (const Concealed& w : concealed_) setOpacity(w.id, w.window.data(), false);
  concealed_.clear();
  xcb_flush(conn_->get());
}

void XWaylandScreenSource::grab(QScreen* monitor, Raster& out) {
  // The unmaps Qt sent on its own connection reach the server before our question does.
  x11::roundTrip(qt_);
  synced_ = sync_->sync(kSyncBound);
  reader_->grab(monitor, out);
}

}  // namespace tess
