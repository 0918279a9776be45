#include "platform/x11/RepaintWait.h"

#include <poll.h>
#include <xcb/xcb.h>
#ifdef TESS_HAVE_XCB_DAMAGE
#include <xcb/damage.h>
#endif

#include <QGuiApplication>
#include <QWindow>
#include <algorithm>
#include <thread>

#include "platform/x11/DesktopProbe.h"
#include "platform/x11/FrameShaper.h"
#include "platform/x11/RepaintQuiet.h"
#include "platform/x11/X11Connection.h"

namespace tess::x11 {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr auto kFramePollInterval = std::chrono::microseconds(500);

}  // namespace

RepaintWait::RepaintWait(Connection& conn, xcb_connection_t* qt, DesktopProbe& desktop)
    : conn_(conn), qt_(qt), desktop_(desktop) {
#ifdef TESS_HAVE_XCB_DAMAGE
  xcb_connection_t* c = conn_.get();
  const xcb_query_extension_reply_t* damage = xcb_get_extension_data(c, &xcb_damage_id);
  if (damage && damage->present) {
    // The server takes no other DAMAGE request from a client before this one.
    Reply<xcb_damage_query_version_reply_t> v(
        xcb_damage_query_version_reply(c, xcb_damage_query_version(c, 1, 1), nullptr));
    if (v) damageEvent_ = damage->first_event;
  }
#endif
}

RepaintWait::~RepaintWait() { stopWatching(); }

// Made per capture: a damage object left on the root would make the server track every
// drawing on the desktop for as long as we run.
void RepaintWait::watch() {
#ifdef TESS_HAVE_XCB_DAMAGE
  if (!damageEvent_ || damage_) return;
  xcb_connection_t* c = conn_.get();
  damage_ = xcb_generate_id(c);
  // The server reports the whole window as damaged when the damage object is made: that
  // report is no drawing, and counted as one it would end the wait before the compositor
  // has repainted. It carries the sequence number of the create request; the subtract
  // right after it empties the region, so that every later report is a drawing.
  created_ = static_cast<std::uint16_t>(
      xcb_damage_create(c, damage_, conn_.root(), XCB_DAMAGE_REPORT_LEVEL_BOUNDING_BOX).sequence);
  xcb_damage_subtract(c, damage_, XCB_NONE, XCB_NONE);
  // The object exists before Qt's unmap reaches the server on its own connection.
  roundTrip(c);
#endif
}

void RepaintWait::stopWatching() {
#ifdef TESS_HAVE_XCB_DAMAGE
  if (!damage_) return;
  xcb_damage_destroy(conn_.get(), damage_);
  xcb_flush(conn_.get());
  damage_ = 0;
#endif
}

void RepaintWait::settle(const std::vector<Box>& framesOff) {
  const auto start = Clock::now();
  report_.concealed = !framesOff.empty();
  report_.waitedForFrames = report_.waitedForRepaints = false;
  roundTrip(qt_);

  // Our windows (the window manager may be destroying the frames of hidden ones as we
  // look), and where the ones hidden since the last read were.
  std::vector<xcb_window_t> ours;
  std::vector<bool> hidden;
  for (QWindow* w : QGuiApplication::topLevelWindows()) {
    if (!w->handle()) continue;  // never shown: no X window
    ours.push_back(static_cast<xcb_window_t>(w->winId()));
    hidden.push_back(!w->isVisible());
  }
  std::vector<Box> uncovered = hides_.uncovered();
  uncovered.insert(uncovered.end(), framesOff.begin(), framesOff.end());
  const std::vector<xcb_window_t> tops = rootChildren(conn_.get(), conn_.root(), ours);

  waitForFrames(ours, hidden, tops);
  if (!uncovered.empty()) {
    const bool composited = desktop_.compositorRunning();
    const std::vector<Box> watched = watchedArea(std::move(uncovered), composited);
    if (othersExposed(tops, watched)) {
      report_.waitedForRepaints = true;
      waitForQuiet(composited, watched);
    }
  }
  stopWatching();
  hides_.clear();
  report_.settle = Clock::now() - start;
}

void RepaintWait::waitForFrames(const std::vector<std::uint32_t>& ours,
                                const std::vector<bool>& hidden,
                                const std::vector<std::uint32_t>& tops) {
  std::vector<xcb_window_t> frames;
  for (std::size_t i = 0; i < ours.size(); ++i)
    if (hidden[i] && tops[i] && tops[i] != ours[i]) frames.push_back(tops[i]);
  frames = stillMapped(conn_.get(), frames);
  if (frames.empty()) return;
  report_.waitedForFrames = true;
  const auto bound = Clock::now() + FrameShaper::kFrameBound;
  while (!frames.empty() && Clock::now() < bound) {
    std::this_thread::sleep_for(kFramePollInterval);
    frames = stillMapped(conn_.get(), frames);
  }
}

// Whether another client's window lies in `watched` and repaints there: a viewable window
// that is not one of our windows' frames, and holds no window of ours (a frame the window
// manager made around a window of ours, the invisible window that holds the struts say,
// does not repaint when we hide the strip).
bool RepaintWait::othersExposed(const std::vector<std::uint32_t>& tops,
                                const std::vector<Box>& watched) {
  xcb_connection_t* c = conn_.get();
  Reply<xcb_query_tree_reply_t> tree(
      xcb_query_tree_reply(c, xcb_query_tree(c, conn_.root()), nullptr));
  if (!tree) return false;
  const xcb_window_t* children = xcb_query_tree_children(tree.get());
  const int count = xcb_query_tree_children_length(tree.get());
  std::vector<xcb_window_t> others;
  for (int i = 0; i < count; ++i)
    if (std::find(tops.begin(), tops.end(), children[i]) == tops.end() && !madeBy(qt_, children[i]))
      others.push_back(children[i]);
  std::vector<xcb_get_window_attributes_cookie_t> attrs;
  std::vector<xcb_get_geometry_cookie_t> geoms;
  for (xcb_window_t w : others) {
    attrs.push_back(xcb_get_window_attributes(c, w));
    geoms.push_back(xcb_get_geometry(c, w));
  }
  std::vector<xcb_window_t> candidates;
  for (std::size_t i = 0; i < others.size(); ++i) {
    Reply<xcb_get_window_attributes_reply_t> a(
        xcb_get_window_attributes_reply(c, attrs[i], nullptr));
    Reply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c, geoms[i], nullptr));
    if (a && g && a->map_state == XCB_MAP_STATE_VIEWABLE &&
        a->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT && intersectsAny(boxOf(*g), watched))
      candidates.push_back(others[i]);
  }
  std::vector<xcb_query_tree_cookie_t> inner;
  for (xcb_window_t w : candidates) inner.push_back(xcb_query_tree(c, w));
  bool exposed = false;
  for (xcb_query_tree_cookie_t& cookie : inner) {
    Reply<xcb_query_tree_reply_t> t(xcb_query_tree_reply(c, cookie, nullptr));
    const xcb_window_t* kids = t ? xcb_query_tree_children(t.get()) : nullptr;
    const int n = t ? xcb_query_tree_children_length(t.get()) : 0;
    if (!std::any_of(kids, kids + n, [this](xcb_window_t k) { return madeBy(qt_, k); }))
      exposed = true;
  }
  return exposed;
}

// DAMAGE on the root until the drawings in `watched` have stopped, as RepaintQuiet decides.
void RepaintWait::waitForQuiet(bool composited, const std::vector<Box>& watched) {
#ifdef TESS_HAVE_XCB_DAMAGE
  if (damageEvent_) {
    // Watching since the windows left the screen (watch() before they were hidden), or
    // from now on where nobody said they would.
    watch();
    xcb_connection_t* c = conn_.get();
    RepaintQuiet quiet(Clock::now(), composited, watched);
    const int fd = xcb_get_file_descriptor(c);
    for (;;) {
      while (xcb_generic_event_t* ev = xcb_poll_for_event(c)) {
        Reply<xcb_generic_event_t> event(ev);  // errors and anything else: not ours to act on
        if ((ev->response_type & 0x7f) != damageEvent_ + XCB_DAMAGE_NOTIFY) continue;
        const auto* n = reinterpret_cast<const xcb_damage_notify_event_t*>(ev);
        if (n->damage != damage_ || n->sequence == created_) continue;
        quiet.add({Clock::now(),
                   {n->area.x, n->area.y, n->area.x + n->area.width, n->area.y + n->area.height}});
        // Emptied, the next drawing anywhere is reported again. (BoundingBox, not NonEmpty:
        // a NonEmpty report names the whole root as its area.)
        xcb_damage_subtract(c, damage_, XCB_NONE, XCB_NONE);
        xcb_flush(c);
      }
      const auto wait = quiet.waitAt(Clock::now());
      if (wait == Clock::duration::zero() || xcb_connection_has_error(c)) break;
      const auto ms = std::chrono::ceil<milliseconds>(wait).count();
      pollfd p{fd, POLLIN, 0};
      ::poll(&p, 1, static_cast<int>(ms));
    }
    return;
  }
#else
  (void)composited;
  (void)watched;
#endif
  std::this_thread::sleep_for(milliseconds(60));  // no DAMAGE to watch: a fixed moment
}

}  // namespace tess::x11
