#include "platform/x11/X11ScreenSource.h"

#include <poll.h>
#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>
#include <xcb/shape.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>
#ifdef TESS_HAVE_XCB_DAMAGE
#include <xcb/damage.h>
#endif

#include <QEvent>
#include <QGuiApplication>
#include <QObject>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <QtMath>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform/PrimaryScreen.h"

namespace tess {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Windows we uncovered repaint on their Expose events; the read waits until nothing has
// been drawn where we were for one frame at 60 Hz, and never longer than kRepaintBound.
constexpr auto kQuietGap = milliseconds(16);
constexpr auto kRepaintBound = milliseconds(100);
// Under a compositing manager the screen changes only when the compositor repaints, and it
// may fade our window out over a few hundred milliseconds (xcompmgr -f) and draw a shadow
// around it: the wait then also covers the shadow and may last as long as a fade, and the
// gap that counts as quiet is longer (a busy machine delays a fade's steps by more than a
// frame; a read between two of them gets the window half faded).
constexpr auto kCompositedBound = milliseconds(700);
constexpr auto kCompositedQuietGap = milliseconds(50);
// A fading compositor (xcompmgr -f) fades a window out over ~400 ms after it is unmapped,
// whatever opacity it was given first, and draws its shadow meanwhile: a full-screen
// overlay's shadow darkens the whole screen. Its steps come at the compositor's pace, which
// a loaded machine stretches well past the gap above (10 ms steps were seen 60 ms apart, and
// a pause of 80 ms in the middle of a fade, while two compilers ran): once drawings follow
// one another, the gap that counts as quiet is three times the longest seen between two of
// them, and never less than kFadeQuietGap.
constexpr int kStepsPerQuietGap = 3;
constexpr auto kFadeQuietGap = milliseconds(150);
constexpr int kShadowMargin = 64;
// The window manager unmaps its frame of our window a moment after we unmap the window;
// only a stuck window manager makes us wait this long.
constexpr auto kFrameBound = milliseconds(250);
constexpr auto kFramePollInterval = std::chrono::microseconds(500);

struct Free {
  void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, Free>;

xcb_connection_t* qtConnection() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

// How the server lays out images of the root window: the pixmap format of the root's depth
// (bits per pixel, row padding), the root visual's channel masks and the server's byte
// order. A visual without channels of its own (a palette) gets no masks.
PixelLayout rootLayout(xcb_connection_t* c, const xcb_screen_t& screen) {
  const xcb_setup_t* setup = xcb_get_setup(c);
  PixelLayout l;
  l.bitsPerPixel = 0;
  l.redMask = l.greenMask = l.blueMask = 0;
  l.msbFirst = setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
  for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it)) {
    if (it.data->depth == screen.root_depth) {
      l.bitsPerPixel = it.data->bits_per_pixel;
      l.scanlinePad = it.data->scanline_pad;
    }
  }
  for (auto d = xcb_screen_allowed_depths_iterator(&screen); d.rem; xcb_depth_next(&d)) {
    for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v)) {
      if (v.data->visual_id != screen.root_visual) continue;
      if (v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR ||
          v.data->_class == XCB_VISUAL_CLASS_DIRECT_COLOR) {
        l.redMask = v.data->red_mask;
        l.greenMask = v.data->green_mask;
        l.blueMask = v.data->blue_mask;
      }
      return l;
    }
  }
  return l;
}

void roundTrip(xcb_connection_t* c) {
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

bool envOn(const char* name) {
  const char* v = std::getenv(name);
  return v && *v && std::strcmp(v, "0") != 0;
}

struct Box {
  int left, top, right, bottom;
  bool intersects(const Box& o) const {
    return left < o.right && o.left < right && top < o.bottom && o.top < bottom;
  }
};

Box boxOf(const xcb_get_geometry_reply_t& g) {
  const int border = 2 * g.border_width;
  return {g.x, g.y, g.x + g.width + border, g.y + g.height + border};
}

bool intersectsAny(const Box& b, const std::vector<Box>& boxes) {
  return std::any_of(boxes.begin(), boxes.end(), [&b](const Box& o) { return b.intersects(o); });
}

// Whether a window was made by the client of this connection: X gives each client a range
// of ids (its resource base under the resource mask).
bool madeBy(xcb_connection_t* c, xcb_window_t w) {
  const xcb_setup_t* setup = xcb_get_setup(c);
  return (w & ~setup->resource_id_mask) == setup->resource_id_base;
}

}  // namespace

// Our windows hidden since the last read, and where they were: only what they covered can
// still be repainting. A window hidden long ago (the overlay between captures, a closed
// dialog) uncovered nothing now.
class X11ScreenSource::HideWatcher : public QObject {
 public:
  struct Hidden {
    QPointer<QWindow> window;
    std::vector<int> box;  // left, top, right, bottom in device pixels
  };
  HideWatcher() {
    if (qGuiApp) qGuiApp->installEventFilter(this);
  }
  std::vector<Hidden> hidden;

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Hide && o->isWindowType()) {
      auto* w = static_cast<QWindow*>(o);
      if (w->handle()) {
        const qreal dpr = w->devicePixelRatio();
        const QRect f = w->frameGeometry();
        hidden.push_back({w,
                          {qFloor(f.left() * dpr), qFloor(f.top() * dpr),
                           qCeil((f.right() + 1) * dpr), qCeil((f.bottom() + 1) * dpr)}});
      }
    }
    return false;
  }
};

namespace {

// The child of the root that holds each window: the window manager's frame, or the window
// itself when nobody reparented it; 0 when the window is gone. A frame destroyed while we
// walk up (the window manager letting go of a hidden window) sends the walk back to the
// window, which is then a child of the root again.
std::vector<xcb_window_t> rootChildren(xcb_connection_t* c, xcb_window_t root,
                                       const std::vector<xcb_window_t>& windows) {
  std::vector<xcb_window_t> wins = windows;
  std::vector<bool> done(wins.size(), false);
  for (int step = 0; step < 8; ++step) {
    std::vector<xcb_query_tree_cookie_t> cookies(wins.size());
    for (std::size_t i = 0; i < wins.size(); ++i)
      if (!done[i]) cookies[i] = xcb_query_tree(c, wins[i]);
    bool more = false;
    for (std::size_t i = 0; i < wins.size(); ++i) {
      if (done[i]) continue;
      Reply<xcb_query_tree_reply_t> r(xcb_query_tree_reply(c, cookies[i], nullptr));
      if (!r) {
        done[i] = wins[i] == windows[i];
        wins[i] = done[i] ? 0 : windows[i];
        more = more || !done[i];
      } else if (r->parent == root || r->parent == XCB_NONE) {
        done[i] = true;
      } else {
        wins[i] = r->parent;
        more = true;
      }
    }
    if (!more) break;
  }
  return wins;
}

// Those of `wins` that are still mapped.
std::vector<xcb_window_t> stillMapped(xcb_connection_t* c, const std::vector<xcb_window_t>& wins) {
  std::vector<xcb_get_window_attributes_cookie_t> cookies;
  cookies.reserve(wins.size());
  for (xcb_window_t w : wins) cookies.push_back(xcb_get_window_attributes(c, w));
  std::vector<xcb_window_t> mapped;
  for (std::size_t i = 0; i < wins.size(); ++i) {
    Reply<xcb_get_window_attributes_reply_t> r(
        xcb_get_window_attributes_reply(c, cookies[i], nullptr));
    if (r && r->map_state != XCB_MAP_STATE_UNMAPPED) mapped.push_back(wins[i]);
  }
  return mapped;
}

}  // namespace

std::unique_ptr<X11ScreenSource> X11ScreenSource::create() {
  xcb_connection_t* qt = qtConnection();
  if (!qt) return nullptr;
  // A connection of our own (to the display Qt uses, named by DISPLAY): the events the
  // capture waits for must not end up in Qt's queue.
  int screenNumber = 0;
  xcb_connection_t* own = xcb_connect(nullptr, &screenNumber);
  if (!own || xcb_connection_has_error(own)) {
    if (own) xcb_disconnect(own);
    return nullptr;
  }
  std::unique_ptr<X11ScreenSource> s(new X11ScreenSource(qt, own));
  if (!envOn("TESSARON_X11_NO_CONCEAL")) {
    const xcb_query_extension_reply_t* shape = xcb_get_extension_data(qt, &xcb_shape_id);
    s->shape_ = shape && shape->present;
  }
  auto it = xcb_setup_roots_iterator(xcb_get_setup(own));
  for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
  if (!it.rem) return nullptr;
  s->root_ = it.data->root;
  s->rootDepth_ = it.data->root_depth;
  s->screenNumber_ = screenNumber;
  s->pixels_ = PixelConverter(rootLayout(own, *it.data));

  s->shmRefused_ = envOn("TESSARON_X11_NO_SHM");
  xcb_prefetch_extension_data(own, &xcb_shm_id);
#ifdef TESS_HAVE_XCB_DAMAGE
  xcb_prefetch_extension_data(own, &xcb_damage_id);
#endif
  if (!s->shmRefused_) {
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(own, &xcb_shm_id);
    Reply<xcb_shm_query_version_reply_t> v(
        ext && ext->present ? xcb_shm_query_version_reply(own, xcb_shm_query_version(own), nullptr)
                            : nullptr);
    s->shmRefused_ = !v;
  }
#ifdef TESS_HAVE_XCB_DAMAGE
  const xcb_query_extension_reply_t* damage = xcb_get_extension_data(own, &xcb_damage_id);
  if (damage && damage->present) {
    // The server takes no other DAMAGE request from a client before this one.
    Reply<xcb_damage_query_version_reply_t> v(
        xcb_damage_query_version_reply(own, xcb_damage_query_version(own, 1, 1), nullptr));
    if (v) s->damageEvent_ = damage->first_event;
  }
#endif
  return s;
}

X11ScreenSource::X11ScreenSource(xcb_connection_t* qt, xcb_connection_t* own)
    : qt_(qt), conn_(own), hides_(std::make_unique<HideWatcher>()) {}

X11ScreenSource::~X11ScreenSource() {
  reveal();
  restoreHiddenFrames(true);
  dropSegment();
  xcb_disconnect(conn_);
}

void X11ScreenSource::grab(Raster& out) {
  const QRect primary = primaryScreenDeviceRect();
  if (primary.isEmpty()) throw ScreenError("There is no screen to capture.");
  const int x = primary.x(), y = primary.y(), w = primary.width(), h = primary.height();

  const auto start = Clock::now();
  report_.concealed = !concealed_.empty();
  settle();
  hides_->hidden.clear();
  report_.settle = Clock::now() - start;
  if (!pixels_.supported()) {
    QtScreenSource().grab(out);  // an unusual visual (24 bits per pixel packed): Qt's turn
    return;
  }
  read(x, y, w, h, out);
}

void X11ScreenSource::read(int x, int y, int w, int h, Raster& out) {
  if (!pixels_.supported()) throw ScreenError("The screen's pixel format is not one we read.");
  const auto start = Clock::now();
  const bool shared = !shmRefused_ && readShared(x, y, w, h, out);
  if (!shared) readPlain(x, y, w, h, out);
  report_.sharedMemory = shared;
  report_.read = Clock::now() - start;
}

// Waits until the screen shows what is under our hidden windows.
//
// Three steps, each cheap when there is nothing to wait for:
//  1. a round trip on Qt's connection: the server has processed the unmap Qt sent, and has
//     painted the root background where we were;
//  2. the window manager's frames of our hidden windows are unmapped (it does that when it
//     sees our unmap; until then a frame still shows the old overlay);
//  3. if another client's window lies where our hidden windows were, it got an Expose event
//     and repaints: watch the root with DAMAGE and read once nothing has been drawn there
//     for kQuietGap, at most kRepaintBound. X has no "repaint done" to wait for, and a fixed
//     sleep would cost every capture that much; with no window under ours (the full-screen
//     overlay over a desktop background) this step costs nothing.
// A compositing manager owns the _NET_WM_CM_Sn selection of its screen.
bool X11ScreenSource::compositorRunning() {
  if (!cmAtom_) {
    const std::string name = "_NET_WM_CM_S" + std::to_string(screenNumber_);
    Reply<xcb_intern_atom_reply_t> a(xcb_intern_atom_reply(
        conn_, xcb_intern_atom(conn_, 0, static_cast<uint16_t>(name.size()), name.c_str()),
        nullptr));
    cmAtom_ = a ? a->atom : 0;
  }
  if (!cmAtom_) return false;
  Reply<xcb_get_selection_owner_reply_t> owner(
      xcb_get_selection_owner_reply(conn_, xcb_get_selection_owner(conn_, cmAtom_), nullptr));
  return owner && owner->owner != XCB_NONE;
}

// Whether the window manager keeps windows of the current desktop off the screen without
// minimising them (i3 unmaps what a full-screen window hides): taken off the screen, our
// full-screen window would uncover the desktop's background there, not those windows.
bool X11ScreenSource::windowsHiddenByManager() {
  if (!clientListAtom_) {
    const char* names[] = {"_NET_CLIENT_LIST", "_NET_CURRENT_DESKTOP", "_NET_WM_DESKTOP",
                           "WM_STATE"};
    xcb_intern_atom_cookie_t cookies[4];
    for (int i = 0; i < 4; ++i)
      cookies[i] =
          xcb_intern_atom(conn_, 0, static_cast<uint16_t>(std::strlen(names[i])), names[i]);
    std::uint32_t* atoms[] = {&clientListAtom_, &currentDesktopAtom_, &wmDesktopAtom_,
                              &wmStateAtom_};
    for (int i = 0; i < 4; ++i) {
      Reply<xcb_intern_atom_reply_t> a(xcb_intern_atom_reply(conn_, cookies[i], nullptr));
      *atoms[i] = a ? a->atom : 0;
    }
  }
  auto cardinals = [this](xcb_get_property_reply_t* r) {
    std::vector<std::uint32_t> v;
    if (r && r->format == 32) {
      const auto* d = static_cast<const std::uint32_t*>(xcb_get_property_value(r));
      v.assign(d, d + xcb_get_property_value_length(r) / 4);
    }
    return v;
  };
  const auto listCookie =
      xcb_get_property(conn_, 0, root_, clientListAtom_, XCB_ATOM_WINDOW, 0, 4096);
  const auto deskCookie =
      xcb_get_property(conn_, 0, root_, currentDesktopAtom_, XCB_ATOM_CARDINAL, 0, 1);
  Reply<xcb_get_property_reply_t> list(xcb_get_property_reply(conn_, listCookie, nullptr));
  Reply<xcb_get_property_reply_t> desk(xcb_get_property_reply(conn_, deskCookie, nullptr));
  const std::vector<std::uint32_t> clients = cardinals(list.get());
  const std::vector<std::uint32_t> current = cardinals(desk.get());
  struct Ask {
    xcb_get_window_attributes_cookie_t attrs;
    xcb_get_property_cookie_t state, desktop;
  };
  std::vector<Ask> asks;
  for (std::uint32_t w : clients)
    asks.push_back({xcb_get_window_attributes(conn_, w),
                    xcb_get_property(conn_, 0, w, wmStateAtom_, wmStateAtom_, 0, 1),
                    xcb_get_property(conn_, 0, w, wmDesktopAtom_, XCB_ATOM_CARDINAL, 0, 1)});
  bool hidden = false;
  for (std::size_t i = 0; i < asks.size(); ++i) {
    Reply<xcb_get_window_attributes_reply_t> a(
        xcb_get_window_attributes_reply(conn_, asks[i].attrs, nullptr));
    Reply<xcb_get_property_reply_t> st(xcb_get_property_reply(conn_, asks[i].state, nullptr));
    Reply<xcb_get_property_reply_t> dk(xcb_get_property_reply(conn_, asks[i].desktop, nullptr));
    if (!a || madeBy(qt_, clients[i]) || a->map_state == XCB_MAP_STATE_VIEWABLE) continue;
    const std::vector<std::uint32_t> state = cardinals(st.get());
    const std::vector<std::uint32_t> on = cardinals(dk.get());
    // (i3 marks such a window withdrawn while keeping it in the client list.)
    constexpr std::uint32_t kIconicState = 3, kAllDesktops = 0xFFFFFFFF;
    const bool minimised = !state.empty() && state[0] == kIconicState;
    const bool here = on.empty() || current.empty() || on[0] == current[0] || on[0] == kAllDesktops;
    hidden = hidden || (!minimised && here);
  }
  return hidden;
}

bool X11ScreenSource::conceal(const std::vector<QWindow*>& windows) {
  reveal();
  restoreHiddenFrames(true);  // before a frame's empty shape could be taken for its own
  if (!shape_ || windows.empty() || compositorRunning() || windowsHiddenByManager()) return false;
  std::vector<xcb_window_t> ours;
  for (QWindow* w : windows) {
    if (!w || !w->handle() || !w->isVisible()) return false;
    ours.push_back(static_cast<xcb_window_t>(w->winId()));
  }
  // The outermost window of each: the window manager's frame, which holds ours and may
  // paint where ours does not reach. Its shape is set empty, and put back as it was.
  const std::vector<xcb_window_t> tops = rootChildren(qt_, root_, ours);
  if (std::find(tops.begin(), tops.end(), xcb_window_t{0}) != tops.end()) return false;
  std::vector<xcb_get_window_attributes_cookie_t> attrs;
  std::vector<xcb_get_geometry_cookie_t> geoms;
  std::vector<xcb_shape_query_extents_cookie_t> extents;
  for (xcb_window_t t : tops) {
    attrs.push_back(xcb_get_window_attributes(qt_, t));
    geoms.push_back(xcb_get_geometry(qt_, t));
    extents.push_back(xcb_shape_query_extents(qt_, t));
  }
  std::vector<Reply<xcb_get_window_attributes_reply_t>> a;
  std::vector<Reply<xcb_get_geometry_reply_t>> g;
  std::vector<Reply<xcb_shape_query_extents_reply_t>> e;
  std::vector<xcb_shape_get_rectangles_cookie_t> shapes(tops.size());
  for (std::size_t i = 0; i < tops.size(); ++i) {
    a.emplace_back(xcb_get_window_attributes_reply(qt_, attrs[i], nullptr));
    g.emplace_back(xcb_get_geometry_reply(qt_, geoms[i], nullptr));
    e.emplace_back(xcb_shape_query_extents_reply(qt_, extents[i], nullptr));
    if (e[i] && e[i]->bounding_shaped)
      shapes[i] = xcb_shape_get_rectangles(qt_, tops[i], XCB_SHAPE_SK_BOUNDING);
  }
  std::vector<Concealed> found;
  bool gone = false;
  for (std::size_t i = 0; i < tops.size(); ++i) {
    Reply<xcb_shape_get_rectangles_reply_t> r(
        shapes[i].sequence ? xcb_shape_get_rectangles_reply(qt_, shapes[i], nullptr) : nullptr);
    gone = gone || !a[i] || !g[i] || !e[i] || (shapes[i].sequence && !r);
    // Not on the screen (a window manager may unmap what a full-screen window hides):
    // nothing to take off.
    if (gone || a[i]->map_state != XCB_MAP_STATE_VIEWABLE) continue;
    Concealed c;
    c.window = tops[i];
    c.ours = ours[i];
    c.client = windows[i];
    const Box b = boxOf(*g[i]);
    c.box = {b.left, b.top, b.right, b.bottom};
    if (r) {
      c.shaped = true;
      c.ordering = r->ordering;
      const xcb_rectangle_t* rects = xcb_shape_get_rectangles_rectangles(r.get());
      c.rectangles.assign(rects, rects + xcb_shape_get_rectangles_rectangles_length(r.get()));
    }
    found.push_back(std::move(c));
  }
  if (gone) return false;  // a window went meanwhile
  std::vector<xcb_void_cookie_t> cookies;
  for (const Concealed& c : found)
    cookies.push_back(xcb_shape_rectangles_checked(qt_, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING,
                                                   XCB_CLIP_ORDERING_UNSORTED, c.window, 0, 0, 0,
                                                   nullptr));
  bool refused = false;
  for (std::size_t i = 0; i < found.size(); ++i) {
    xcb_generic_error_t* err = xcb_request_check(qt_, cookies[i]);
    if (err)
      refused = true;  // gone meanwhile: nothing to put back
    else
      concealed_.push_back(std::move(found[i]));
    std::free(err);
  }
  if (refused) {
    reveal();
    return false;
  }
  return true;
}

void X11ScreenSource::restoreShape(const Concealed& c) {
  // On Qt's connection, after what Qt has drawn into the windows meanwhile, and sent with it
  // (reveal flushes the connection).
  const xcb_void_cookie_t done =
      c.shaped ? xcb_shape_rectangles_checked(
                     qt_, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, c.ordering, c.window, 0, 0,
                     static_cast<uint32_t>(c.rectangles.size()), c.rectangles.data())
               : xcb_shape_mask_checked(qt_, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, c.window, 0,
                                        0, XCB_NONE);
  xcb_discard_reply(qt_, done.sequence);  // a frame gone meanwhile has nothing to restore
}

void X11ScreenSource::reveal() {
  for (Concealed& c : concealed_) {
    // The frame of a window hidden while it was concealed (the strip, given up for the
    // overlay) would show the frame's own background until the window manager unmaps it:
    // its shape comes back once it has.
    if (c.window != c.ours && c.client && !c.client->isVisible()) {
      c.giveUpAt = Clock::now() + kFrameBound;
      hiddenFrames_.push_back(std::move(c));
    } else {
      restoreShape(c);
    }
  }
  if (!concealed_.empty()) xcb_flush(qt_);
  concealed_.clear();
  restoreHiddenFrames(false);
}

void X11ScreenSource::restoreHiddenFrames(bool now) {
  if (hiddenFrames_.empty()) return;
  std::vector<xcb_get_window_attributes_cookie_t> cookies;
  for (const Concealed& c : hiddenFrames_)
    cookies.push_back(xcb_get_window_attributes(qt_, c.window));
  std::vector<Concealed> waiting;
  const auto t = Clock::now();
  for (std::size_t i = 0; i < hiddenFrames_.size(); ++i) {
    Reply<xcb_get_window_attributes_reply_t> a(
        xcb_get_window_attributes_reply(qt_, cookies[i], nullptr));
    if (!a) continue;  // destroyed as the window manager let go of our window
    if (now || t >= hiddenFrames_[i].giveUpAt || a->map_state == XCB_MAP_STATE_UNMAPPED)
      restoreShape(hiddenFrames_[i]);
    else
      waiting.push_back(std::move(hiddenFrames_[i]));
  }
  xcb_flush(qt_);
  hiddenFrames_ = std::move(waiting);
  if (!hiddenFrames_.empty())
    QTimer::singleShot(10, hides_.get(), [this] { restoreHiddenFrames(false); });
}

void X11ScreenSource::settle() {
  report_.waitedForFrames = report_.waitedForRepaints = false;
  roundTrip(qt_);

  // Our windows (the window manager may be destroying the frames of hidden ones as we
  // look), and where the ones hidden since the last read were.
  std::vector<xcb_window_t> ours;
  std::vector<bool> hidden;
  std::vector<Box> uncovered;
  for (QWindow* w : QGuiApplication::topLevelWindows()) {
    if (!w->handle()) continue;  // never shown: no X window
    ours.push_back(static_cast<xcb_window_t>(w->winId()));
    hidden.push_back(!w->isVisible());
  }
  for (const HideWatcher::Hidden& h : hides_->hidden)
    if (h.window && !h.window->isVisible())
      uncovered.push_back({h.box[0], h.box[1], h.box[2], h.box[3]});
  for (const Concealed& c : concealed_)
    uncovered.push_back({c.box[0], c.box[1], c.box[2], c.box[3]});
  const std::vector<xcb_window_t> tops = rootChildren(conn_, root_, ours);

  std::vector<xcb_window_t> frames;
  for (std::size_t i = 0; i < ours.size(); ++i)
    if (hidden[i] && tops[i] && tops[i] != ours[i]) frames.push_back(tops[i]);
  frames = stillMapped(conn_, frames);
  if (!frames.empty()) {
    report_.waitedForFrames = true;
    const auto bound = Clock::now() + kFrameBound;
    while (!frames.empty() && Clock::now() < bound) {
      std::this_thread::sleep_for(kFramePollInterval);
      frames = stillMapped(conn_, frames);
    }
  }
  if (uncovered.empty()) return;
  const bool composited = compositorRunning();
  if (composited)
    for (Box& b : uncovered) {
      b.left -= kShadowMargin;
      b.top -= kShadowMargin;
      b.right += kShadowMargin;
      b.bottom += kShadowMargin;
    }

  Reply<xcb_query_tree_reply_t> tree(
      xcb_query_tree_reply(conn_, xcb_query_tree(conn_, root_), nullptr));
  if (!tree) return;
  const xcb_window_t* children = xcb_query_tree_children(tree.get());
  const int count = xcb_query_tree_children_length(tree.get());
  std::vector<xcb_window_t> others;
  for (int i = 0; i < count; ++i)
    if (std::find(tops.begin(), tops.end(), children[i]) == tops.end() && !madeBy(qt_, children[i]))
      others.push_back(children[i]);
  std::vector<xcb_get_window_attributes_cookie_t> attrs;
  std::vector<xcb_get_geometry_cookie_t> geoms;
  for (xcb_window_t w : others) {
    attrs.push_back(xcb_get_window_attributes(conn_, w));
    geoms.push_back(xcb_get_geometry(conn_, w));
  }
  std::vector<xcb_window_t> candidates;
  for (std::size_t i = 0; i < others.size(); ++i) {
    Reply<xcb_get_window_attributes_reply_t> a(
        xcb_get_window_attributes_reply(conn_, attrs[i], nullptr));
    Reply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(conn_, geoms[i], nullptr));
    if (a && g && a->map_state == XCB_MAP_STATE_VIEWABLE &&
        a->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT && intersectsAny(boxOf(*g), uncovered))
      candidates.push_back(others[i]);
  }
  // A frame the window manager made around a window of ours (the invisible window that
  // holds the struts, say) does not repaint when we hide the strip.
  std::vector<xcb_query_tree_cookie_t> inner;
  for (xcb_window_t w : candidates) inner.push_back(xcb_query_tree(conn_, w));
  bool exposed = false;
  for (xcb_query_tree_cookie_t& cookie : inner) {
    Reply<xcb_query_tree_reply_t> t(xcb_query_tree_reply(conn_, cookie, nullptr));
    const xcb_window_t* kids = t ? xcb_query_tree_children(t.get()) : nullptr;
    const int n = t ? xcb_query_tree_children_length(t.get()) : 0;
    if (!std::any_of(kids, kids + n, [this](xcb_window_t k) { return madeBy(qt_, k); }))
      exposed = true;
  }
  if (!exposed) return;
  report_.waitedForRepaints = true;

#ifdef TESS_HAVE_XCB_DAMAGE
  if (damageEvent_) {
    // Created per capture: a damage object left on the root would make the server track
    // every drawing on the desktop for as long as we run.
    const xcb_damage_damage_t damage = xcb_generate_id(conn_);
    xcb_damage_create(conn_, damage, root_, XCB_DAMAGE_REPORT_LEVEL_BOUNDING_BOX);
    xcb_flush(conn_);
    const auto bound = Clock::now() + (composited ? kCompositedBound : kRepaintBound);
    auto last = Clock::now();
    Clock::duration longestStep{};
    int drawings = 0;
    const int fd = xcb_get_file_descriptor(conn_);
    for (;;) {
      while (xcb_generic_event_t* ev = xcb_poll_for_event(conn_)) {
        if ((ev->response_type & 0x7f) == damageEvent_ + XCB_DAMAGE_NOTIFY) {
          const auto* n = reinterpret_cast<const xcb_damage_notify_event_t*>(ev);
          if (n->damage == damage) {
            const Box area{n->area.x, n->area.y, n->area.x + n->area.width,
                           n->area.y + n->area.height};
            if (intersectsAny(area, uncovered)) {
              const auto now = Clock::now();
              if (drawings++ > 0) longestStep = std::max(longestStep, now - last);
              last = now;
            }
            // Emptied, the next drawing anywhere is reported again. (BoundingBox, not
            // NonEmpty: a NonEmpty report names the whole root as its area.)
            xcb_damage_subtract(conn_, damage, XCB_NONE, XCB_NONE);
            xcb_flush(conn_);
          }
        }
        std::free(ev);  // errors and anything else: not ours to act on
      }
      Clock::duration gap = composited ? kCompositedQuietGap : kQuietGap;
      if (composited && drawings > 2)
        gap = std::max<Clock::duration>(kFadeQuietGap, kStepsPerQuietGap * longestStep);
      const auto until = std::min(last + gap, bound);
      const auto now = Clock::now();
      if (now >= until || xcb_connection_has_error(conn_)) break;
      const auto ms = std::chrono::ceil<milliseconds>(until - now).count();
      pollfd p{fd, POLLIN, 0};
      ::poll(&p, 1, static_cast<int>(ms));
    }
    xcb_damage_destroy(conn_, damage);
    xcb_flush(conn_);
    return;
  }
#endif
  std::this_thread::sleep_for(milliseconds(60));  // no DAMAGE to watch: a fixed moment
}

// The screen is read in bands of bandRows_ rows, two requests in flight: the server copies
// band k+1 while we copy band k out, and the memory for them is a few megabytes instead
// of a whole frame (at 4K a fresh 33 MB buffer costs more in page faults than the read).
namespace {

struct Bands {
  int height, rows, count;
  Bands(int h, int band) : height(h), rows(band > 0 ? std::min(band, h) : h) {
    count = rows > 0 ? (h + rows - 1) / rows : 0;
  }
  int top(int k) const { return k * rows; }
  int rowsOf(int k) const { return std::min(rows, height - k * rows); }
};

}  // namespace

bool X11ScreenSource::readShared(int x, int y, int w, int h, Raster& out) {
  const Bands bands(h, bandRows_);
  const std::size_t rowBytes = pixels_.rowBytes(w);
  const std::size_t bandBytes = rowBytes * static_cast<std::size_t>(bands.rows);
  const int buffers = bands.count > 1 ? 2 : 1;
  if (!ensureSegment(bandBytes * buffers)) return false;

  xcb_shm_get_image_cookie_t cookies[2] = {};
  auto request = [&](int k) {
    cookies[k % 2] = xcb_shm_get_image(
        conn_, root_, static_cast<int16_t>(x), static_cast<int16_t>(y + bands.top(k)),
        static_cast<uint16_t>(w), static_cast<uint16_t>(bands.rowsOf(k)), ~0u,
        XCB_IMAGE_FORMAT_Z_PIXMAP, shmSeg_, static_cast<uint32_t>((k % 2) * bandBytes));
    xcb_flush(conn_);
  };
  for (int k = 0; k < std::min(buffers, bands.count); ++k) request(k);
  for (int k = 0; k < bands.count; ++k) {
    xcb_generic_error_t* err = nullptr;
    Reply<xcb_shm_get_image_reply_t> r(xcb_shm_get_image_reply(conn_, cookies[k % 2], &err));
    const std::size_t bytes = rowBytes * static_cast<std::size_t>(bands.rowsOf(k));
    if (!r || r->depth != rootDepth_ || r->size < bytes) {
      if (k + 1 < bands.count) xcb_discard_reply(conn_, cookies[(k + 1) % 2].sequence);
      // A rectangle off the screen fails the plain read the same way, which says so; any
      // other error is the server refusing the segment.
      const bool badRectangle = err && err->error_code == XCB_MATCH;
      std::free(err);
      if (!badRectangle) refuseSharedMemory();
      if (k > 0) out.reshape(0, 0);  // not half a picture, whatever the plain read does
      return false;
    }
    if (k == 0) out.reshape(w, h);
    pixels_.convert(static_cast<const char*>(shmAddr_) + (k % 2) * bandBytes, w, bands.rowsOf(k),
                    out, bands.top(k));
    if (k + 2 < bands.count) request(k + 2);
  }
  return true;
}

void X11ScreenSource::readPlain(int x, int y, int w, int h, Raster& out) {
  const Bands bands(h, bandRows_);
  const std::size_t rowBytes = pixels_.rowBytes(w);
  xcb_get_image_cookie_t cookies[2] = {};
  auto request = [&](int k) {
    cookies[k % 2] = xcb_get_image(conn_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, static_cast<int16_t>(x),
                                   static_cast<int16_t>(y + bands.top(k)), static_cast<uint16_t>(w),
                                   static_cast<uint16_t>(bands.rowsOf(k)), ~0u);
    xcb_flush(conn_);
  };
  for (int k = 0; k < std::min(2, bands.count); ++k) request(k);
  for (int k = 0; k < bands.count; ++k) {
    xcb_generic_error_t* err = nullptr;
    Reply<xcb_get_image_reply_t> r(xcb_get_image_reply(conn_, cookies[k % 2], &err));
    const int len = r ? xcb_get_image_data_length(r.get()) : 0;
    if (!r || len < 0 ||
        static_cast<std::size_t>(len) < rowBytes * static_cast<std::size_t>(bands.rowsOf(k))) {
      if (k + 1 < bands.count) xcb_discard_reply(conn_, cookies[(k + 1) % 2].sequence);
      std::free(err);
      // Half a new picture over the old one is neither: none is left. Failing on the first
      // band leaves the previous capture as it was.
      if (k > 0) out.reshape(0, 0);
      throw ScreenError(r ? "The X server returned a short screen image."
                          : "The X server refused to give the screen's pixels.");
    }
    if (k == 0) out.reshape(w, h);
    pixels_.convert(xcb_get_image_data(r.get()), w, bands.rowsOf(k), out, bands.top(k));
    if (k + 2 < bands.count) request(k + 2);
  }
}

// One segment for two bands of the screen's width, kept from capture to capture.
bool X11ScreenSource::ensureSegment(std::size_t bytes) {
  if (shmAddr_ && shmSize_ == bytes) return true;
  dropSegment();
  const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (id < 0) {
    refuseSharedMemory();
    return false;
  }
  void* addr = shmat(id, nullptr, 0);
  if (addr == reinterpret_cast<void*>(-1)) {
    shmctl(id, IPC_RMID, nullptr);
    refuseSharedMemory();
    return false;
  }
#ifdef MADV_POPULATE_WRITE
  // Our page tables for the whole segment in one call instead of a fault per page on the
  // first copy (best effort: kernels before 5.14 refuse it).
  madvise(addr, bytes, MADV_POPULATE_WRITE);
#endif
  const xcb_shm_seg_t seg = xcb_generate_id(conn_);
  xcb_generic_error_t* err = xcb_request_check(conn_, xcb_shm_attach_checked(conn_, seg, id, 0));
  // Marked for removal as soon as the server has it (or has refused it): the segment
  // disappears with the last detach, also when we crash.
  shmctl(id, IPC_RMID, nullptr);
  if (err) {  // a remote display, or a server that may not read our memory
    std::free(err);
    shmdt(addr);
    refuseSharedMemory();
    return false;
  }
  shmSeg_ = seg;
  shmAddr_ = addr;
  shmSize_ = bytes;

  // A server in another IPC namespace (a container) can attach a different segment that
  // happens to have our id, and then writes its pixels there. Two patterns in our memory
  // that a read of four pixels leaves both unchanged mean exactly that.
  auto* p = static_cast<std::uint32_t*>(shmAddr_);
  for (std::uint32_t pattern : {0xa5a5a5a5u, 0x5a5a5a5au}) {
    std::fill(p, p + 4, pattern);
    Reply<xcb_shm_get_image_reply_t> r(xcb_shm_get_image_reply(
        conn_,
        xcb_shm_get_image(conn_, root_, 0, 0, 4, 1, ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, shmSeg_, 0),
        nullptr));
    if (!r) break;
    if (!std::all_of(p, p + 4, [pattern](std::uint32_t v) { return v == pattern; })) return true;
  }
  refuseSharedMemory();
  return false;
}

void X11ScreenSource::dropSegment() {
  if (!shmAddr_) return;
  xcb_shm_detach(conn_, shmSeg_);
  xcb_flush(conn_);
  shmdt(shmAddr_);
  shmAddr_ = nullptr;
  shmSize_ = 0;
  shmSeg_ = 0;
}

void X11ScreenSource::refuseSharedMemory() {
  shmRefused_ = true;
  dropSegment();
}

}  // namespace tess
