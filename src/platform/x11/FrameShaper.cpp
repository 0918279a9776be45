#include "platform/x11/FrameShaper.h"

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <QTimer>
#include <algorithm>

#include "platform/x11/X11Connection.h"

namespace tess::x11 {

using Clock = std::chrono::steady_clock;

struct FrameShaper::Frame {
  std::uint32_t window = 0;  // the outermost window
  std::uint32_t ours = 0;
  QPointer<QWindow> client;
  Clock::time_point giveUpAt;  // restored then even if still mapped
  Box box;
  bool shaped = false;  // false: no shape of its own (the whole window)
  std::uint8_t ordering = 0;
  std::vector<xcb_rectangle_t> rectangles;
};

FrameShaper::FrameShaper(xcb_connection_t* qt, bool enabled) : qt_(qt) {
  if (!enabled) return;
  const xcb_query_extension_reply_t* shape = xcb_get_extension_data(qt_, &xcb_shape_id);
  available_ = shape && shape->present;
}

FrameShaper::~FrameShaper() = default;

std::vector<Box> FrameShaper::framesOffBoxes() const {
  std::vector<Box> boxes;
  for (const Frame& f : off_) boxes.push_back(f.box);
  return boxes;
}

bool FrameShaper::takeFramesOff(const std::vector<QWindow*>& windows, std::uint32_t root) {
  if (!available_ || windows.empty()) return false;
  std::vector<xcb_window_t> ours;
  for (QWindow* w : windows) {
    if (!w || !w->handle() || !w->isVisible()) return false;
    ours.push_back(static_cast<xcb_window_t>(w->winId()));
  }
  // The outermost window of each: the window manager's frame, which holds ours and may
  // paint where ours does not reach. Its shape is set empty, and put back as it was.
  const std::vector<xcb_window_t> tops = rootChildren(qt_, root, ours);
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
  std::vector<Frame> found;
  bool gone = false;
  for (std::size_t i = 0; i < tops.size(); ++i) {
    Reply<xcb_shape_get_rectangles_reply_t> r(
        shapes[i].sequence ? xcb_shape_get_rectangles_reply(qt_, shapes[i], nullptr) : nullptr);
    gone = gone || !a[i] || !g[i] || !e[i] || (shapes[i].sequence && !r);
    // Not on the screen (a window manager may unmap what a full-screen window hides):
    // nothing to take off.
    if (gone || a[i]->map_state != XCB_MAP_STATE_VIEWABLE) continue;
    Frame f;
    f.window = tops[i];
    f.ours = ours[i];
    f.client = windows[i];
    f.box = boxOf(*g[i]);
    if (r) {
      f.shaped = true;
      f.ordering = r->ordering;
      const xcb_rectangle_t* rects = xcb_shape_get_rectangles_rectangles(r.get());
      f.rectangles.assign(rects, rects + xcb_shape_get_rectangles_rectangles_length(r.get()));
    }
    found.push_back(std::move(f));
  }
  if (gone) return false;  // a window went meanwhile
  std::vector<xcb_void_cookie_t> cookies;
  for (const Frame& f : found)
    cookies.push_back(xcb_shape_rectangles_checked(qt_, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING,
                                                   XCB_CLIP_ORDERING_UNSORTED, f.window, 0, 0, 0,
                                                   nullptr));
  bool refused = false;
  for (std::size_t i = 0; i < found.size(); ++i) {
    Reply<xcb_generic_error_t> err(xcb_request_check(qt_, cookies[i]));
    if (err)
      refused = true;  // gone meanwhile: nothing to put back
    else
      off_.push_back(std::move(found[i]));
  }
  if (refused) {
    putFramesBack();
    return false;
  }
  return true;
}

void FrameShaper::restoreShape(const Frame& f) {
  // After what Qt has drawn into the windows meanwhile, and sent with it (the callers flush
  // the connection).
  const xcb_void_cookie_t done =
      f.shaped ? xcb_shape_rectangles_checked(
                     qt_, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, f.ordering, f.window, 0, 0,
                     static_cast<uint32_t>(f.rectangles.size()), f.rectangles.data())
               : xcb_shape_mask_checked(qt_, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, f.window, 0,
                                        0, XCB_NONE);
  xcb_discard_reply(qt_, done.sequence);  // a frame gone meanwhile has nothing to restore
}

void FrameShaper::putFramesBack() {
  for (Frame& f : off_) {
    if (f.window != f.ours && f.client && !f.client->isVisible()) {
      f.giveUpAt = Clock::now() + kFrameBound;
      leaving_.push_back(std::move(f));
    } else {
      restoreShape(f);
    }
  }
  if (!off_.empty()) xcb_flush(qt_);
  off_.clear();
  restoreLeftFrames(false);
}

void FrameShaper::restoreLeftFrames(bool now) {
  if (leaving_.empty()) return;
  std::vector<xcb_get_window_attributes_cookie_t> cookies;
  for (const Frame& f : leaving_) cookies.push_back(xcb_get_window_attributes(qt_, f.window));
  std::vector<Frame> waiting;
  const auto t = Clock::now();
  for (std::size_t i = 0; i < leaving_.size(); ++i) {
    Reply<xcb_get_window_attributes_reply_t> a(
        xcb_get_window_attributes_reply(qt_, cookies[i], nullptr));
    if (!a) continue;  // destroyed as the window manager let go of our window
    if (now || t >= leaving_[i].giveUpAt || a->map_state == XCB_MAP_STATE_UNMAPPED)
      restoreShape(leaving_[i]);
    else
      waiting.push_back(std::move(leaving_[i]));
  }
  xcb_flush(qt_);
  leaving_ = std::move(waiting);
  if (!leaving_.empty()) QTimer::singleShot(10, &timers_, [this] { restoreLeftFrames(false); });
}

void FrameShaper::blank(std::uint32_t window) {
  for (const xcb_shape_kind_t kind : {XCB_SHAPE_SK_BOUNDING, XCB_SHAPE_SK_INPUT})
    xcb_shape_rectangles(qt_, XCB_SHAPE_SO_SET, kind, XCB_CLIP_ORDERING_UNSORTED, window, 0, 0, 0,
                         nullptr);
}

void FrameShaper::unblank(std::uint32_t window) {
  for (const xcb_shape_kind_t kind : {XCB_SHAPE_SK_BOUNDING, XCB_SHAPE_SK_INPUT})
    xcb_shape_mask(qt_, XCB_SHAPE_SO_SET, kind, window, 0, 0, XCB_NONE);  // the whole window
}

}  // namespace tess::x11
