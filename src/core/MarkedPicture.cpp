#include "core/MarkedPicture.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "core/Draw.h"

namespace tess {

namespace {

// Lists of rectangles stay at most this long. Ten object outlines (four edges each) plus
// the crosshair fit without merging.
constexpr std::size_t kMaxRects = 64;

std::int64_t area(const Rect& r) {
  return r.empty() ? 0 : std::int64_t{r.width()} * std::int64_t{r.height()};
}
bool covers(const Rect& outer, const Rect& inner) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

// Adds r to the list. A rectangle already covered is dropped; when the list is full, r is
// merged into the entry whose bounding box with r grows the least.
void addRect(std::vector<Rect>& list, const Rect& r) {
  if (r.empty()) return;
  for (const Rect& m : list) {
    if (covers(m, r)) return;
  }
  if (list.size() < kMaxRects) {
    list.push_back(r);
    return;
  }
  std::size_t best = 0;
  std::int64_t bestGrowth = std::numeric_limits<std::int64_t>::max();
  for (std::size_t i = 0; i < list.size(); ++i) {
    const std::int64_t growth = area(list[i].united(r)) - area(list[i]);
    if (growth < bestGrowth) {
      bestGrowth = growth;
      best = i;
    }
  }
  list[best] = list[best].united(r);
}

// Copies m from src to dst except the part inside `hole`.
void copyAround(Raster& dst, const Raster& src, const Rect& m, const Rect& hole) {
  const Rect h = m.intersected(hole);
  if (h.empty()) {
    copyRect(dst, src, m);
    return;
  }
  copyRect(dst, src, {m.left, m.top, m.right, h.top});        // above
  copyRect(dst, src, {m.left, h.bottom, m.right, m.bottom});  // below
  copyRect(dst, src, {m.left, h.top, h.left, h.bottom});      // left
  copyRect(dst, src, {h.right, h.top, m.right, h.bottom});    // right
}

}  // namespace

void MarkedPicture::load(const Raster& capture) {
  shared_ = &capture;
  loadedWidth_ = capture.width();
  loadedHeight_ = capture.height();
  marks_.clear();
  dirty_.clear();
  addRect(dirty_, capture.bounds());
}

void MarkedPicture::detach() {
  if (!shared_) return;
  if (sharedResized()) load(*shared_);
  image_ = *shared_;  // keeps the allocation when the size is unchanged
  shared_ = nullptr;
}

Raster& MarkedPicture::own() {
  detach();
  return image_;
}

void MarkedPicture::restore(const Raster& capture) {
  if (shared_ == &capture) {  // nothing drawn since load()
    if (sharedResized()) load(capture);
    return;
  }
  detach();
  if (image_.width() != capture.width() || image_.height() != capture.height()) {
    load(capture);
    return;
  }
  for (const Rect& m : marks_) {
    copyRect(image_, capture, m);
    addRect(dirty_, m);
  }
  marks_.clear();
}

void MarkedPicture::restoreExcept(const Raster& capture, const std::vector<Rect>& redrawn) {
  if (shared_ == &capture) {
    if (sharedResized()) load(capture);
    return;
  }
  detach();
  if (image_.width() != capture.width() || image_.height() != capture.height()) {
    load(capture);
    return;
  }
  std::size_t kept = 0;
  for (const Rect& m : marks_) {
    const bool keep =
        std::any_of(redrawn.begin(), redrawn.end(), [&m](const Rect& r) { return covers(r, m); });
    if (keep) {
      marks_[kept++] = m;
    } else {
      copyRect(image_, capture, m);
      addRect(dirty_, m);
    }
  }
  marks_.resize(kept);
}

Rect MarkedPicture::line(int x0, int y0, int x1, int y1, Pixel color) {
  const Rect r = drawLine(own(), x0, y0, x1, y1, color);
  mark(r);
  return r;
}

Rect MarkedPicture::outline(int x0, int y0, int x1, int y1, Pixel color) {
  const Rect r = drawRectOutline(own(), x0, y0, x1, y1, color);
  for (const Rect& e : outlineEdges(x0, y0, x1, y1, image_.bounds())) mark(e);
  return r;
}

Rect MarkedPicture::tint(const Raster& capture, int x0, int y0, int x1, int y1, Pixel color) {
  if (image().width() != capture.width() || image().height() != capture.height()) load(capture);
  detach();
  // The box is written from the capture, so restoring only has to cover the marks
  // around it: every pixel is read from the capture once.
  const Rect box = blendRectFrom(image_, capture, x0, y0, x1, y1, color);
  for (const Rect& m : marks_) {
    copyAround(image_, capture, m, box);
    addRect(dirty_, m);
  }
  marks_.clear();
  mark(box);
  return box;
}

Rect MarkedPicture::magnifier(const Raster& capture, int X, int Y) {
  const Rect r = magnify(own(), capture, X, Y);
  mark(r);
  return r;
}

std::vector<Rect> MarkedPicture::takeDirty() {
  std::vector<Rect> out;
  out.swap(dirty_);
  dirty_.reserve(out.capacity());
  return out;
}

void MarkedPicture::mark(const Rect& r) {
  addRect(marks_, r);
  addRect(dirty_, r);
}

}  // namespace tess
