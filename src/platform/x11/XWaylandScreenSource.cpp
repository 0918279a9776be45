#include "platform/x11/XWaylandScreenSource.h"

#include <xcb/xcb.h>

#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QString>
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
constexpr double kQtOpacity = -1;  // whatever Qt set
// A window shown less than this long ago is hidden for the read, not made transparent (see
// conceal()). XWayland's surface reached mutter 60 ms after the Expose on an idle machine,
// and later than 250 ms under load; a window hidden for nothing costs a re-map.
constexpr std::chrono::milliseconds kFresh{2000};

}  // namespace

bool XWaylandScreenSource::onXWayland() {
  if (!x11::qtConnection()) return false;
  // XWayland names every output it shows XWAYLAND0, XWAYLAND1, ...: what its RANDR says.
  const QList<QScreen*> screens = QGuiApplication::screens();
  for (const QScreen* s : screens)
    if (!s->name().startsWith(QLatin1String("XWAYLAND"))) return false;
  return !screens.isEmpty();
}

std::string XWaylandScreenSource::resampledPicture(QSize picture, QSize xScreen) {
  return QStringLiteral(
             "The desktop gives the screen as a picture of %1x%2 pixels, while the X screen "
             "Tessaron runs on (XWayland) has %3x%4: the desktop scales the windows of X "
             "programs on this screen, and Tessaron does not measure a resampled picture."
             "\n\nGNOME shows X programs in the screen's own pixels while fractional scaling "
             "is off (\"scale-monitor-framebuffer\" not among org.gnome.mutter "
             "experimental-features).")
      .arg(picture.width())
      .arg(picture.height())
      .arg(xScreen.width())
      .arg(xScreen.height())
      .toStdString();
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
  if (qGuiApp) qGuiApp->installEventFilter(this);
  const bool opacityKnown =
      x11::managerSupports(conn_->get(), conn_->root(), conn_->atoms(), "_NET_WM_WINDOW_OPACITY");
  canConceal_ = opacityKnown && sync_->available() && !x11::envOn("TESSARON_X11_NO_CONCEAL");
}

XWaylandScreenSource::~XWaylandScreenSource() { reveal(); }

bool XWaylandScreenSource::eventFilter(QObject* o, QEvent* e) {
  // When each of our windows last came on the screen (mapped again after a Stop, too).
  if (e->type() == QEvent::Expose && o->isWindowType()) {
    auto* w = static_cast<QWindow*>(o);
    if (!w->isExposed())
      exposedAt_.remove(w);
    else if (!exposedAt_.contains(w))
      exposedAt_[w].start();
  } else if (e->type() == QEvent::Hide && o->isWindowType()) {
    exposedAt_.remove(static_cast<QWindow*>(o));
  }
  return false;
}

bool XWaylandScreenSource::canConceal() const { return canConceal_; }

void XWaylandScreenSource::setOpacity(std::uint32_t window, const QWindow* qt, double wanted) {
  xcb_connection_t* c = conn_->get();
  const std::uint32_t atom = conn_->atoms().get("_NET_WM_WINDOW_OPACITY");
  // Back to what Qt set (it deletes the property for an opaque window).
  if (wanted < 0) wanted = qt ? qt->opacity() : 1.0;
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
  // A window shown a moment ago (the strip of a start with --capture) is hidden instead.
  // mutter gives an XWayland window's picture the window's opacity only when the opacity
  // changes, and the picture comes with XWayland's surface for the window, which mutter
  // takes in some time after it mapped the window, with no event a client sees: an opacity
  // set before then stays unapplied, and the window stays in the picture. An unmap is
  // applied whenever the surface comes, and the round trip through the manager before the
  // read says it has been.
  const bool fresh = std::any_of(windows.begin(), windows.end(), [this](QWindow* w) {
    if (!w->handle()) return false;
    const auto since = exposedAt_.constFind(w);
    return !w->isExposed() || since == exposedAt_.constEnd() || since->elapsed() < kFresh.count();
  });
  if (fresh) return false;
  for (QWindow* w : windows) {
    if (!w->handle()) continue;
    const auto id = static_cast<std::uint32_t>(w->winId());
    // On our connection, the one the window manager's answer comes back on: the server
    // takes our requests in order, and the manager sees the opacity before our question.
    setOpacity(id, w, 0.0);
    concealed_.push_back({id, w});
  }
  xcb_flush(conn_->get());
  return true;
}

void XWaylandScreenSource::reveal() {
  if (concealed_.empty()) return;
  for (const Concealed& w : concealed_) setOpacity(w.id, w.window.data(), kQtOpacity);
  concealed_.clear();
  xcb_flush(conn_->get());
}

void XWaylandScreenSource::grab(QScreen* monitor, Raster& out) {
  // The maps and unmaps Qt sent on its own connection reach the server before our question
  // does; once the manager answers it, it has applied them and the opacities set before.
  x11::roundTrip(qt_);
  synced_ = sync_->sync(kSyncBound);
  reader_->grab(monitor, out);
}

}  // namespace tess
