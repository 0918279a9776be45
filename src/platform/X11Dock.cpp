#include "X11Dock.h"

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QPlatformSurfaceEvent>
#include <QScreen>
#include <QVariant>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "PrimaryScreen.h"

namespace tess {

namespace {

// Qt's xcb plugin reads this dynamic property for _NET_WM_WINDOW_TYPE whenever it sets the
// window's flags (values of its own window-type enumeration).
constexpr char kQtWindowTypeProperty[] = "_q_xcb_wm_window_type";
constexpr int kQtTypeNormal = 0x000001;
constexpr int kQtTypeDock = 0x000004;

}  // namespace

std::unique_ptr<X11Dock> X11Dock::create() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (!x11 || !x11->connection()) return nullptr;
  return std::unique_ptr<X11Dock>(new X11Dock(x11->connection()));
}

X11Dock::X11Dock(xcb_connection_t* c) : conn_(c) {
  const xcb_query_extension_reply_t* ext = xcb_get_extension_data(conn_, &xcb_shape_id);
  haveShape_ = ext && ext->present;
}

X11Dock::~X11Dock() {
  if (keeper_) {
    xcb_destroy_window(conn_, keeper_);
    xcb_flush(conn_);
  }
}

// Interned once: a capture switches the window's kind twice, and each lookup would be a
// round trip to the server.
std::uint32_t X11Dock::atom(const char* name) {
  if (const auto it = atoms_.find(name); it != atoms_.end()) return it->second;
  auto cookie = xcb_intern_atom(conn_, 0, static_cast<uint16_t>(std::strlen(name)), name);
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(conn_, cookie, nullptr);
  const std::uint32_t a = reply ? reply->atom : 0;
  std::free(reply);
  if (a) atoms_.emplace(name, a);
  return a;
}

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
bool X11Dock::managerHasDockArea() {
  xcb_get_property_reply_t* r = xcb_get_property_reply(
      conn_, xcb_get_property(conn_, 0, root(), atom("_NET_SUPPORTED"), XCB_ATOM_ATOM, 0, 1024),
      nullptr);
  bool workArea = false, docks = false;
  if (r && r->format == 32) {
    const auto* atoms = static_cast<const std::uint32_t*>(xcb_get_property_value(r));
    const int n = xcb_get_property_value_length(r) / 4;
    workArea = std::find(atoms, atoms + n, atom("_NET_WORKAREA")) != atoms + n;
    docks = std::find(atoms, atoms + n, atom("_NET_WM_WINDOW_TYPE_DOCK")) != atoms + n;
  }
  std::free(r);
  return docks && !workArea;
}

bool X11Dock::conceal(QWidget* window, bool on) {
  QWindow* w = window->windowHandle();
  if (!haveShape_ || !w || !w->handle()) return false;
  const auto id = static_cast<std::uint32_t>(w->winId());
  for (const xcb_shape_kind_t kind : {XCB_SHAPE_SK_BOUNDING, XCB_SHAPE_SK_INPUT}) {
    if (on)
      xcb_shape_rectangles(conn_, XCB_SHAPE_SO_SET, kind, XCB_CLIP_ORDERING_UNSORTED, id, 0, 0, 0,
                           nullptr);
    else
      xcb_shape_mask(conn_, XCB_SHAPE_SO_SET, kind, id, 0, 0, XCB_NONE);  // the whole window
  }
  xcb_flush(conn_);
  return true;
}

void X11Dock::setPanel(QWidget* window, bool panel) {
  window->winId();  // make sure the native window exists
  QWindow* w = window->windowHandle();
  if (!w) return;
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
  apply();
}

bool X11Dock::eventFilter(QObject* watched, QEvent* event) {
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

// left, right, top, bottom; then the start and end of each strut along its edge: the top
// `height` rows of the primary monitor's columns only, wherever that monitor is.
void strutsFor(const QRect& primary, int height, std::uint32_t out[12]) {
  std::memset(out, 0, 12 * sizeof(std::uint32_t));
  out[2] = static_cast<std::uint32_t>(primary.y() + height);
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
  xcb_shape_rectangles(conn_, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED,
                       id, 0, 0, 0, nullptr);
  xcb_shape_rectangles(conn_, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED, id,
                       0, 0, 0, nullptr);
  return id;
}

void X11Dock::applyKeeper(const QRect& primary) {
  if (!keeper_) keeper_ = makeKeeper();
  std::uint32_t partial[12];
  strutsFor(primary, height_, partial);
  xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, keeper_, atom("_NET_WM_STRUT_PARTIAL"),
                      XCB_ATOM_CARDINAL, 32, 12, partial);
  xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, keeper_, atom("_NET_WM_STRUT"),
                      XCB_ATOM_CARDINAL, 32, 4, partial);
  // In the middle of the strip's place, under the strip: some window managers (xfwm4)
  // ignore the struts of a window off the screen, and a compositor's shadow of one pixel
  // stays hidden behind the toolbar.
  const std::uint32_t where[] = {static_cast<std::uint32_t>(primary.x() + primary.width() / 2),
                                 static_cast<std::uint32_t>(primary.y())};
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
  strutsFor(primaryScreenDeviceRect(), height_, partial);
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
