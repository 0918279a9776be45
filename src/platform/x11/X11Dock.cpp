#include "platform/x11/X11Dock.h"

#include <xcb/xcb.h>
#ifdef TESS_HAVE_XCB_XINERAMA
#include <xcb/xinerama.h>
#endif

#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QPlatformSurfaceEvent>
#include <QScreen>
#include <QTimer>
#include <QVariant>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "platform/PrimaryScreen.h"

namespace tess {

namespace {

// Qt's xcb plugin reads this dynamic property for _NET_WM_WINDOW_TYPE whenever it sets the
// window's flags (values of its own window-type enumeration).
constexpr char kQtWindowTypeProperty[] = "_q_xcb_wm_window_type";
constexpr int kQtTypeNormal = 0x000001;
constexpr int kQtTypeDock = 0x000004;

// On a scaled screen Qt writes WM_NORMAL_HINTS with a resize increment of the scale (2 by 2
// at 2) and, beside it, the window's base size scaled too: left unset, that is (-1, -1),
// written as -2 by -2. fluxbox reads the base size unsigned and, with no minimum size
// given, takes it for the minimum: the window becomes 65534 pixels square. A base size of
// nothing is what was meant, and with it Qt writes 0 by 0 each time it writes the hints.
void mendBaseSize(QWindow* w) {
  if (w && (w->baseSize().width() < 0 || w->baseSize().height() < 0)) w->setBaseSize(QSize(0, 0));
}

}  // namespace

std::unique_ptr<X11Dock> X11Dock::create() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (!x11 || !x11->connection()) return nullptr;
  std::unique_ptr<X11Dock> dock(new X11Dock(x11->connection()));
  // The root's property changes come through Qt's connection, which asks for them (it
  // follows the work area too); asked for again here in case a Qt does not.
  xcb_connection_t* c = x11->connection();
  const std::uint32_t root = dock->root();
  if (xcb_get_window_attributes_reply_t* a =
          xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, root), nullptr)) {
    if (!(a->your_event_mask & XCB_EVENT_MASK_PROPERTY_CHANGE)) {
      const std::uint32_t mask = a->your_event_mask | XCB_EVENT_MASK_PROPERTY_CHANGE;
      xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
    }
    std::free(a);
  }
  qGuiApp->installNativeEventFilter(dock.get());
  // Whether a strut may be set depends on every monitor, not the primary alone; while the
  // monitors change, Qt passes through layouts that hold a monitor no longer there (the
  // whole root, between an `xrandr --delmonitor` and the next `--setmonitor`).
  X11Dock* const d = dock.get();
  const auto watch = [d](QScreen* s) {
    QObject::connect(s, &QScreen::geometryChanged, d, [d] { d->follow(true); });
  };
  for (QScreen* s : QGuiApplication::screens()) watch(s);
  QObject::connect(qGuiApp, &QGuiApplication::screenAdded, d, [d, watch](QScreen* s) {
    watch(s);
    d->follow(true);
  });
  QObject::connect(qGuiApp, &QGuiApplication::screenRemoved, d, [d] { d->follow(true); });
  QObject::connect(qGuiApp, &QGuiApplication::primaryScreenChanged, d, [d] { d->follow(true); });
  return dock;
}

X11Dock::X11Dock(xcb_connection_t* c) : conn_(c), atoms_(c), shaper_(c) {}

X11Dock::~X11Dock() {
  if (keeper_) {
    xcb_destroy_window(conn_, keeper_);
    xcb_flush(conn_);
  }
}

std::uint32_t X11Dock::atom(const char* name) const { return atoms_.get(name); }

std::uint32_t X11Dock::root() const {
  return xcb_setup_roots_iterator(xcb_get_setup(conn_)).data->root;
}

// An event for the window manager, which listens on the root (ICCCM, EWMH).
void X11Dock::sendToRoot(const void* event) {
  xcb_send_event(conn_, 0, root(),
                 XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                 static_cast<const char*>(event));
}

std::uint32_t X11Dock::strutWindow() const {
  if (!docked_) return 0;
  return keeperInUse() ? keeper_ : window_;
}

// Every stacking window manager of the EWMH publishes a work area, the desktop minus the
// panels' struts; a tiling one (i3) sets aside a dock area of its own instead and says
// nothing of a work area.
bool X11Dock::managerHasDockArea() const {
  return managerSupports("_NET_WM_WINDOW_TYPE_DOCK") && !managerSupports("_NET_WORKAREA");
}

bool X11Dock::blank(QWidget* window, bool on) {
  QWindow* w = window->windowHandle();
  if (!shaper_.available() || !w || !w->handle()) return false;
  const auto id = static_cast<std::uint32_t>(w->winId());
  if (on)
    shaper_.blank(id);
  else
    shaper_.unblank(id);
  xcb_flush(conn_);
  return true;
}

void X11Dock::setPanel(QWidget* window, bool panel) {
  window->winId();  // make sure the native window exists
  QWindow* w = window->windowHandle();
  if (!w) return;
  mendBaseSize(w);
  // For Qt: whenever it (re)creates the window or sets its flags it writes this type.
  w->setProperty(kQtWindowTypeProperty, panel ? kQtTypeDock : kQtTypeNormal);
  const auto id = static_cast<std::uint32_t>(w->winId());
  // ICCCM 4.1.4: a window is used again only once the manager has withdrawn it (WM_STATE
  // gone or Withdrawn). A map sent before that is taken by some managers (icewm) for the
  // window they still manage, and the window then never comes back.
  const std::uint32_t wmState = atom("WM_STATE");
  QElapsedTimer waited;
  waited.start();
  for (;;) {
    xcb_get_property_reply_t* r = xcb_get_property_reply(
        conn_, xcb_get_property(conn_, 0, id, wmState, wmState, 0, 1), nullptr);
    const bool withdrawn = !r || r->format != 32 || xcb_get_property_value_length(r) < 4 ||
                           *static_cast<const std::uint32_t*>(xcb_get_property_value(r)) == 0;
    std::free(r);
    if (withdrawn || waited.elapsed() > 500) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // For the window manager, now: it reads the type when the window is next mapped.
  std::uint32_t types[2] = {atom(panel ? "_NET_WM_WINDOW_TYPE_DOCK" : "_NET_WM_WINDOW_TYPE_NORMAL"),
                            atom("_NET_WM_WINDOW_TYPE_NORMAL")};
  xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, id, atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM,
                      32, panel ? 2 : 1, types);
  // A window last seen minimised still says so in _NET_WM_STATE, and a window manager
  // (xfwm4) maps it minimised again; Qt keeps the atoms it does not know about.
  const std::uint32_t hidden = atom("_NET_WM_STATE_HIDDEN");
  const std::uint32_t stateAtom = atom("_NET_WM_STATE");
  xcb_get_property_reply_t* r = xcb_get_property_reply(
      conn_, xcb_get_property(conn_, 0, id, stateAtom, XCB_ATOM_ATOM, 0, 64), nullptr);
  if (r && r->format == 32) {
    const auto* atoms = static_cast<const std::uint32_t*>(xcb_get_property_value(r));
    const int n = xcb_get_property_value_length(r) / 4;
    std::vector<std::uint32_t> kept;
    for (int i = 0; i < n; ++i)
      if (atoms[i] != hidden) kept.push_back(atoms[i]);
    if (static_cast<int>(kept.size()) != n)
      xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, id, stateAtom, XCB_ATOM_ATOM, 32,
                          static_cast<std::uint32_t>(kept.size()), kept.data());
  }
  std::free(r);
  // Likewise WM_HINTS still asks for the minimised state Qt requested when minimising.
  r = xcb_get_property_reply(
      conn_, xcb_get_property(conn_, 0, id, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 0, 9), nullptr);
  if (r && r->format == 32 && xcb_get_property_value_length(r) >= 12) {
    std::uint32_t hints[9] = {};
    const int n = std::min(9, xcb_get_property_value_length(r) / 4);
    std::memcpy(hints, xcb_get_property_value(r), static_cast<std::size_t>(n) * 4);
    constexpr std::uint32_t kStateHint = 1u << 1, kNormalState = 1;
    if ((hints[0] & kStateHint) && hints[2] != kNormalState) {
      hints[2] = kNormalState;
      xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS,
                          32, static_cast<std::uint32_t>(n), hints);
    }
  }
  std::free(r);
  xcb_flush(conn_);
}

bool X11Dock::managerSupports(const char* name) const {
  return x11::managerSupports(conn_, root(), atoms_, name);
}

void X11Dock::fullScreenOn(QWidget* window, QScreen* monitor) {
#ifdef TESS_HAVE_XCB_XINERAMA
  QWindow* w = window->windowHandle();
  if (!w || !w->handle() || !monitor || !managerSupports("_NET_WM_FULLSCREEN_MONITORS")) return;
  // The EWMH counts monitors as Xinerama does (which a RandR server derives from its
  // monitors, the primary first): the index of the one with the monitor's rectangle.
  const QRect want = screenDeviceRect(monitor);
  std::optional<std::uint32_t> index;
  if (xcb_xinerama_query_screens_reply_t* r =
          xcb_xinerama_query_screens_reply(conn_, xcb_xinerama_query_screens(conn_), nullptr)) {
    const xcb_xinerama_screen_info_t* info = xcb_xinerama_query_screens_screen_info(r);
    const int n = xcb_xinerama_query_screens_screen_info_length(r);
    for (int i = 0; i < n && !index; ++i)
      if (QRect(info[i].x_org, info[i].y_org, info[i].width, info[i].height) == want)
        index = static_cast<std::uint32_t>(i);
    std::free(r);
  }
  if (!index) return;
  const auto id = static_cast<xcb_window_t>(w->winId());
  const std::uint32_t edges[4] = {*index, *index, *index, *index};  // top, bottom, left, right
  // On the window for a manager that reads it when it takes the window on, and as the
  // request the EWMH asks of a client, for one that manages it already.
  xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, id, atom("_NET_WM_FULLSCREEN_MONITORS"),
                      XCB_ATOM_CARDINAL, 32, 4, edges);
  xcb_client_message_event_t ev{};
  ev.response_type = XCB_CLIENT_MESSAGE;
  ev.format = 32;
  ev.window = id;
  ev.type = atom("_NET_WM_FULLSCREEN_MONITORS");
  for (int i = 0; i < 4; ++i) ev.data.data32[i] = *index;
  ev.data.data32[4] = 1;  // a normal application
  sendToRoot(&ev);
  xcb_flush(conn_);
#else
  (void)window;
  (void)monitor;
#endif
}

bool X11Dock::minimize(QWidget* window) {
  QWindow* w = window->windowHandle();
  if (!w || !w->handle()) return false;
  // ICCCM 4.1.4: WM_CHANGE_STATE with IconicState, sent to the root. The window manager's
  // answer (WM_STATE) is what tells Qt the window is minimised; asking Qt instead makes it
  // take the window for minimised at once, and the map that the manager confirms a moment
  // later then reads as a restore.
  xcb_client_message_event_t ev{};
  ev.response_type = XCB_CLIENT_MESSAGE;
  ev.format = 32;
  ev.window = static_cast<xcb_window_t>(w->winId());
  ev.type = atom("WM_CHANGE_STATE");
  ev.data.data32[0] = 3;  // IconicState
  sendToRoot(&ev);
  xcb_flush(conn_);
  return true;
}

bool X11Dock::takeKeyboard(QWidget* window) {
  QWindow* w = window->windowHandle();
  if (!w || !w->handle() || !w->isExposed()) return false;
  // A program just started, or a strip just brought back, is what the user is about to
  // type to; a window manager gives a new window the focus but not a dock. The focus is
  // set on the window itself (ICCCM's Passive input model, which WM_HINTS declares), and
  // the manager follows the FocusIn as after a click.
  xcb_set_input_focus(conn_, XCB_INPUT_FOCUS_PARENT, static_cast<xcb_window_t>(w->winId()),
                      XCB_CURRENT_TIME);
  xcb_flush(conn_);
  return true;
}

void X11Dock::dock(QWidget* window, int height) {
  window->winId();  // make sure the native window exists
  if (widget_ != window) {
    widget_ = window;
    window->installEventFilter(this);
  }
  if (QWindow* w = window->windowHandle()) w->installEventFilter(this);
  height_ = height;
  docked_ = true;
  dockArea_ = managerHasDockArea();
  band_ = othersBand(primaryScreenDeviceRect());
  apply();
}

std::optional<int> X11Dock::bandTop() const {
  if (!docked_) return std::nullopt;
  return band_;
}

// How many rows at the primary's top the other clients' struts keep: a panel's top strut
// counts from the root's top edge and covers the columns it names (_NET_WM_STRUT alone
// covers them all). A 24-row tint2 on a primary at (0, 0) gives 24.
int X11Dock::othersBand(const QRect& primary) {
  if (dockArea_ || primary.isEmpty()) return 0;
  xcb_get_property_reply_t* list = xcb_get_property_reply(
      conn_, xcb_get_property(conn_, 0, root(), atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 0, 8192),
      nullptr);
  std::vector<std::uint32_t> clients;
  if (list && list->format == 32) {
    const auto* ids = static_cast<const std::uint32_t*>(xcb_get_property_value(list));
    clients.assign(ids, ids + xcb_get_property_value_length(list) / 4);
  }
  std::free(list);
  std::uint32_t own = 0;
  if (widget_ && widget_->windowHandle() && widget_->windowHandle()->handle())
    own = static_cast<std::uint32_t>(widget_->windowHandle()->winId());
  std::erase_if(clients, [&](std::uint32_t w) { return w == keeper_ || w == window_ || w == own; });
  // Every request first, then the replies: one round trip for all the clients.
  const std::uint32_t partialAtom = atom("_NET_WM_STRUT_PARTIAL"),
                      strutAtom = atom("_NET_WM_STRUT");
  std::vector<std::pair<xcb_get_property_cookie_t, xcb_get_property_cookie_t>> cookies;
  cookies.reserve(clients.size());
  for (const std::uint32_t w : clients)
    cookies.emplace_back(xcb_get_property(conn_, 0, w, partialAtom, XCB_ATOM_CARDINAL, 0, 12),
                         xcb_get_property(conn_, 0, w, strutAtom, XCB_ATOM_CARDINAL, 0, 4));
  int band = 0;
  for (const auto& [partialCookie, strutCookie] : cookies) {
    xcb_get_property_reply_t* partial = xcb_get_property_reply(conn_, partialCookie, nullptr);
    xcb_get_property_reply_t* strut = xcb_get_property_reply(conn_, strutCookie, nullptr);
    std::uint32_t v[12] = {};
    bool found = false;
    if (partial && partial->format == 32 && xcb_get_property_value_length(partial) >= 48) {
      std::memcpy(v, xcb_get_property_value(partial), sizeof v);
      found = true;
    } else if (strut && strut->format == 32 && xcb_get_property_value_length(strut) >= 16) {
      std::memcpy(v, xcb_get_property_value(strut), 4 * sizeof v[0]);
      v[9] = 0xffffffffu;  // the whole top edge
      found = true;
    }
    std::free(partial);
    std::free(strut);
    if (!found || v[2] == 0) continue;
    const std::int64_t top = v[2], from = v[8], to = v[9];
    if (to < primary.x() || from > primary.x() + primary.width() - 1) continue;
    // A strut ending above the primary keeps nothing of it; one past its middle is no bar
    // at the top, and the strip stays on the monitor.
    const std::int64_t below = std::min<std::int64_t>(top - primary.y(), primary.height() / 2);
    band = std::max(band, static_cast<int>(below));
  }
  return std::max(band, desktopBand(primary, band));
}

// The rows the desktop itself keeps at the primary's top without a client's strut (GNOME
// Shell's top bar, drawn by the compositor: 32 rows), which only the work area shows. The
// work area takes in our own strut too: a top edge at the bottom we last reserved is ours,
// and what the desktop keeps under it is what was seen before.
int X11Dock::desktopBand(const QRect& primary, int clientsBand) {
  xcb_get_property_reply_t* r = xcb_get_property_reply(
      conn_,
      xcb_get_property(conn_, 0, root(), atom("_NET_WORKAREA"), XCB_ATOM_CARDINAL, 0, 4 * 64),
      nullptr);
  std::vector<std::uint32_t> area;
  if (r && r->format == 32) {
    const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(r));
    area.assign(v, v + xcb_get_property_value_length(r) / 4);
  }
  std::free(r);
  // One rectangle per desktop; the first serves (our strip is on every desktop).
  if (area.size() < 4) return desktopBand_;
  const int x = static_cast<int>(area[0]), y = static_cast<int>(area[1]);
  const int w = static_cast<int>(area[2]);
  if (x > primary.x() || x + w < primary.x() + primary.width()) return desktopBand_;
  const int top = y - primary.y();
  if (top < 0 || top > primary.height() / 2) return desktopBand_;
  if (ownBottom_ >= 0 && y == ownBottom_) return desktopBand_;
  if (top > clientsBand)
    desktopBand_ = top;
  else if (ownBottom_ < 0)
    desktopBand_ = 0;
  return desktopBand_;
}

// A panel came or went (the client list changed) or changed its strut (the work area did):
// the band follows. A panel lower than the strip's band leaves the work area as it was,
// hence the client list too.
bool X11Dock::nativeEventFilter(const QByteArray& type, void* message, qintptr*) {
  if (!docked_ || type != "xcb_generic_event_t") return false;
  const auto* ev = static_cast<const xcb_generic_event_t*>(message);
  if ((ev->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
  const auto* p = reinterpret_cast<const xcb_property_notify_event_t*>(ev);
  if (p->window != root() ||
      (p->atom != atom("_NET_WORKAREA") && p->atom != atom("_NET_CLIENT_LIST")))
    return false;
  follow(false);
  return false;
}

// Once for a burst of changes. The struts are written again when the monitors changed or
// the band moved, not for every window that opens.
void X11Dock::follow(bool screens) {
  screensChanged_ = screensChanged_ || screens;
  if (followPending_) return;
  followPending_ = true;
  QTimer::singleShot(0, this, [this] {
    followPending_ = false;
    const bool screens = std::exchange(screensChanged_, false);
    if (!docked_ || !widget_) return;
    const int band = othersBand(primaryScreenDeviceRect());
    const bool moved = band != band_;
    if (!moved && !screens) return;
    band_ = band;
    apply();
    if (moved && bandMoved) bandMoved();
  });
}

bool X11Dock::eventFilter(QObject* watched, QEvent* event) {
  // A strip window Qt has just made anew, not mapped yet: sane hints before the window
  // manager reads them.
  if (watched == widget_ && event->type() == QEvent::WinIdChange)
    mendBaseSize(widget_->windowHandle());
  if (!docked_ || !widget_ || keeperInUse()) return false;
  // Struts on the toolbar's own window: Qt may replace that window (a change of the
  // stay-on-top hint re-creates it, without telling anyone), and the struts must follow.
  if (watched == widget_) {
    if (event->type() == QEvent::Show || event->type() == QEvent::WinIdChange) {
      if (QWindow* w = widget_->windowHandle()) w->installEventFilter(this);
      apply();
    }
    return false;
  }
  if (watched != widget_->windowHandle()) return false;
  if ((event->type() == QEvent::PlatformSurface &&
       static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() ==
           QPlatformSurfaceEvent::SurfaceCreated) ||
      (event->type() == QEvent::Expose && widget_->windowHandle()->handle() &&
       static_cast<std::uint32_t>(widget_->windowHandle()->winId()) != window_))
    apply();
  return false;
}

void X11Dock::apply() {
  if (!widget_) return;
  const QRect primary = primaryScreenDeviceRect();
  // In a dock area the panel itself is what is set aside, at its own height, and a second
  // window with struts would be laid out there as a second panel.
  if (keeperInUse())
    applyKeeper(primary);
  else
    applyOnWindow();
}

namespace {

// Whether rows [0, bottom) of the primary's columns hold part of another monitor: the
// upper of two stacked monitors, say, whose rows a strut down to the primary's band would
// all take away (a window maximised there would be one row high on the other monitor).
bool othersAbove(const QRect& primary, int bottom) {
  const QRect reserved(primary.x(), 0, primary.width(), bottom);
  for (QScreen* s : QGuiApplication::screens()) {
    if (s == QGuiApplication::primaryScreen()) continue;
    // Qt 6 keeps a screen's top-left corner in device pixels and scales only its size.
    const qreal dpr = s->devicePixelRatio();
    const QRect g = s->geometry();
    if (QRect(g.topLeft(), QSize(qRound(g.width() * dpr), qRound(g.height() * dpr)))
            .intersects(reserved))
      return true;
  }
  return false;
}

// left, right, top, bottom; then the start and end of each strut along its edge: the
// primary monitor's columns only, wherever that monitor is, from the root's top edge down
// to the bottom of the strip's band (`band` rows of other panels, then `height` of ours).
// All zero, reserving nothing, where that would take rows from another monitor.
void strutsFor(const QRect& primary, int band, int height, std::uint32_t out[12]) {
  std::memset(out, 0, 12 * sizeof(std::uint32_t));
  const int bottom = primary.y() + band + height;
  if (othersAbove(primary, bottom)) return;
  out[2] = static_cast<std::uint32_t>(bottom);
  out[8] = static_cast<std::uint32_t>(primary.x());
  out[9] = static_cast<std::uint32_t>(primary.x() + primary.width() - 1);
}

}  // namespace

std::uint32_t X11Dock::makeKeeper() {
  const std::uint32_t id = xcb_generate_id(conn_);
  const std::uint32_t values[] = {XCB_BACK_PIXMAP_NONE};
  xcb_create_window(conn_, XCB_COPY_FROM_PARENT, id, root(), 0, 0, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXMAP,
                    values);
  const std::uint32_t dockType = atom("_NET_WM_WINDOW_TYPE_DOCK");
  xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, id, atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM,
                      32, 1, &dockType);
  static const char name[] = "Tessaron strip reservation";
  xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                      sizeof name - 1, name);
  static const char wmClass[] = "tessaron\0Tessaron";
  xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                      sizeof wmClass, wmClass);
  // Nothing to see and nothing to click: an empty bounding and input shape.
  shaper_.blank(id);
  return id;
}

void X11Dock::applyKeeper(const QRect& primary) {
  if (!keeper_) keeper_ = makeKeeper();
  std::uint32_t partial[12];
  strutsFor(primary, band_, height_, partial);
  ownBottom_ = partial[2] ? static_cast<int>(partial[2]) : -1;
  xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, keeper_, atom("_NET_WM_STRUT_PARTIAL"),
                      XCB_ATOM_CARDINAL, 32, 12, partial);
  xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, keeper_, atom("_NET_WM_STRUT"),
                      XCB_ATOM_CARDINAL, 32, 4, partial);
  // In the middle of the strip's place, under the strip: some window managers (xfwm4)
  // ignore the struts of a window off the screen, and a compositor's shadow of one pixel
  // stays hidden behind the toolbar.
  const std::uint32_t where[] = {static_cast<std::uint32_t>(primary.x() + primary.width() / 2),
                                 static_cast<std::uint32_t>(primary.y() + band_)};
  xcb_configure_window(conn_, keeper_, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, where);
  if (!keeperMapped_) {
    // On every desktop and in no task bar. Set before each map: a window manager drops
    // both properties when a window is withdrawn.
    const std::uint32_t states[] = {atom("_NET_WM_STATE_SKIP_TASKBAR"),
                                    atom("_NET_WM_STATE_SKIP_PAGER"), atom("_NET_WM_STATE_STICKY")};
    xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, keeper_, atom("_NET_WM_STATE"), XCB_ATOM_ATOM,
                        32, 3, states);
    const std::uint32_t allDesktops = 0xffffffffu;
    xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, keeper_, atom("_NET_WM_DESKTOP"),
                        XCB_ATOM_CARDINAL, 32, 1, &allDesktops);
    xcb_map_window(conn_, keeper_);
    keeperMapped_ = true;
  }
  xcb_flush(conn_);
}

void X11Dock::applyOnWindow() {
  QWindow* w = widget_->windowHandle();
  if (!w || !w->handle()) return;
  window_ = static_cast<std::uint32_t>(w->winId());
  std::uint32_t partial[12];
  strutsFor(primaryScreenDeviceRect(), band_, height_, partial);
  ownBottom_ = partial[2] ? static_cast<int>(partial[2]) : -1;
  xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, window_, atom("_NET_WM_STRUT_PARTIAL"),
                      XCB_ATOM_CARDINAL, 32, 12, partial);
  xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, window_, atom("_NET_WM_STRUT"),
                      XCB_ATOM_CARDINAL, 32, 4, partial);
  xcb_flush(conn_);
}

void X11Dock::undock() {
  if (keeperInUse() || keeperMapped_) {
    if (keeperMapped_) {
      xcb_unmap_window(conn_, keeper_);
      // ICCCM: a client withdrawing a window tells the window manager with a synthetic
      // UnmapNotify too.
      xcb_unmap_notify_event_t ev{};
      ev.response_type = XCB_UNMAP_NOTIFY;
      ev.event = root();
      ev.window = keeper_;
      sendToRoot(&ev);
      xcb_flush(conn_);
      keeperMapped_ = false;
    }
    if (keeperInUse()) {
      docked_ = false;
      return;
    }
  }
  if (widget_ && widget_->windowHandle() && widget_->windowHandle()->handle())
    window_ = static_cast<std::uint32_t>(widget_->windowHandle()->winId());
  if (!window_) return;
  xcb_delete_property(conn_, window_, atom("_NET_WM_STRUT_PARTIAL"));
  xcb_delete_property(conn_, window_, atom("_NET_WM_STRUT"));
  xcb_flush(conn_);
  docked_ = false;
}

}  // namespace tess
