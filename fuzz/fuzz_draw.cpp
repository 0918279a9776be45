// The drawing primitives and the overlay's marks: lines, outlines and copies set exactly
// the pixels their rules name and report a rectangle inside the raster that covers them;
// on the overlay every pixel that differs from the capture lies in a mark, every pixel
// that changed lies in a dirty rectangle, and restoring gives the capture back.
#include <array>

#include "FuzzInput.h"
#include "core/Draw.h"
#include "core/MarkedPicture.h"
#include "core/Objects.h"

using namespace tess;
using namespace tess::fuzz;

namespace {

using i64 = std::int64_t;
__extension__ typedef __int128 i128;

i128 floorDiv(i128 a, i128 b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// Step i of n along the major axis moves the minor one by i m / n rounded, halves away
// from the start; the end point (step n) is left out. Walked per major coordinate of the
// raster, so far-away end points cost nothing.
std::vector<std::array<int, 2>> linePixels(const Raster& r, int x0, int y0, int x1, int y1) {
  std::vector<std::array<int, 2>> out;
  const i64 dx = i64{x1} - x0, dy = i64{y1} - y0;
  if (dx == 0 && dy == 0) return out;
  const bool xMajor = (dx < 0 ? -dx : dx) >= (dy < 0 ? -dy : dy);
  const i64 a0 = xMajor ? x0 : y0, b0 = xMajor ? y0 : x0;
  const i64 da = xMajor ? dx : dy, db = xMajor ? dy : dx;
  const i64 sa = da > 0 ? 1 : -1, sb = db >= 0 ? 1 : -1;
  const i64 n = da * sa, m = db * sb;
  const int aSize = xMajor ? r.width() : r.height(), bSize = xMajor ? r.height() : r.width();
  for (int a = 0; a < aSize; ++a) {
    const i64 i = (a - a0) * sa;
    if (i < 0 || i >= n) continue;
    const i128 o = floorDiv(i128{2} * i * m + n, i128{2} * n);
    const i128 b = b0 + sb * o;
    if (b < 0 || b >= bSize) continue;
    if (xMajor)
      out.push_back({a, static_cast<int>(b)});
    else
      out.push_back({static_cast<int>(b), a});
  }
  return out;
}

bool onOutline(int x, int y, int x0, int y0, int x1, int y1) {
  const i64 l = std::min(x0, x1), r = i64{std::max(x0, x1)} - 1;
  const i64 t = std::min(y0, y1), b = i64{std::max(y0, y1)} - 1;
  return x >= l && x <= r && y >= t && y <= b && (x == l || x == r || y == t || y == b);
}

// What a drawing call must leave: `after` is `before` with exactly `drawn` set to colour,
// and the reported rectangle lies in the raster, covers `drawn`, and is empty without it.
void checkDrawn(const Raster& before, const Raster& after, const Raster& expected,
                const std::vector<std::array<int, 2>>& drawn, const Rect& reported) {
  FUZZ_CHECK(after == expected);
  FUZZ_CHECK(within(reported, after.bounds()));
  FUZZ_CHECK(reported.empty() == drawn.empty());
  for (const auto& p : drawn) FUZZ_CHECK(reported.contains(p[0], p[1]));
  FUZZ_CHECK(changesCovered(before, after, {reported}));
}

void line(Input& in) {
  Raster pic = in.raster();
  const Raster before = pic;
  const int x0 = in.coord(pic.width()), y0 = in.coord(pic.height());
  const int x1 = in.coord(pic.width()), y1 = in.coord(pic.height());
  const Pixel colour = in.pixel();
  const Rect r = drawLine(pic, x0, y0, x1, y1, colour);
  const auto drawn = linePixels(before, x0, y0, x1, y1);
  Raster expected = before;
  for (const auto& p : drawn) expected.set(p[0], p[1], colour);
  checkDrawn(before, pic, expected, drawn, r);
}

void outline(Input& in) {
  Raster pic = in.raster();
  const Raster before = pic;
  const int x0 = in.coord(pic.width()), y0 = in.coord(pic.height());
  const int x1 = in.coord(pic.width()), y1 = in.coord(pic.height());
  const Pixel colour = in.pixel();
  const Rect r = drawRectOutline(pic, x0, y0, x1, y1, colour);
  std::vector<std::array<int, 2>> drawn;
  Raster expected = before;
  for (int y = 0; y < pic.height(); ++y)
    for (int x = 0; x < pic.width(); ++x)
      if (onOutline(x, y, x0, y0, x1, y1)) {
        drawn.push_back({x, y});
        expected.set(x, y, colour);
      }
  checkDrawn(before, pic, expected, drawn, r);

  // The edges: disjoint, inside the clip, together exactly the outline's pixels in it.
  const Rect clip{in.coord(pic.width()), in.coord(pic.height()), in.coord(pic.width()),
                  in.coord(pic.height())};
  const auto edges = outlineEdges(x0, y0, x1, y1, clip);
  for (const Rect& e : edges) FUZZ_CHECK(within(e, clip));
  for (int y = 0; y < pic.height(); ++y)
    for (int x = 0; x < pic.width(); ++x) {
      int count = 0;
      for (const Rect& e : edges) count += e.contains(x, y) ? 1 : 0;
      FUZZ_CHECK(count == (onOutline(x, y, x0, y0, x1, y1) && clip.contains(x, y) ? 1 : 0));
    }
}

void copy(Input& in) {
  Raster dst = in.raster();
  const Raster src = in.raster();
  const Raster before = dst;
  const Rect r{in.coord(src.width()), in.coord(src.height()), in.coord(src.width()),
               in.coord(src.height())};
  const Rect c = copyRect(dst, src, r);
  const Rect area = r.intersected(dst.bounds()).intersected(src.bounds());
  FUZZ_CHECK(c == area);
  for (int y = 0; y < dst.height(); ++y)
    for (int x = 0; x < dst.width(); ++x)
      FUZZ_CHECK(dst.at(x, y) == (area.contains(x, y) ? src.at(x, y) : before.at(x, y)));
  copyRect(dst, dst, r);  // onto itself: nothing changes
  for (int y = 0; y < dst.height(); ++y)
    for (int x = 0; x < dst.width(); ++x)
      FUZZ_CHECK(dst.at(x, y) == (area.contains(x, y) ? src.at(x, y) : before.at(x, y)));
}

// The outlines of the checked slots in the pen, the capture everywhere else.
void checkObjects(const MarkedPicture& ov, const Raster& capture, const ToolState& s,
                  const std::array<bool, kUsedSlotCount>& checked, Pixel pen) {
  for (int y = 0; y < capture.height(); ++y)
    for (int x = 0; x < capture.width(); ++x) {
      bool on = false;
      for (int k = 0; k < kUsedSlotCount; ++k) {
        const Type_Rectangle& r = s.MyRectangle[static_cast<std::size_t>(k)];
        on = on || (checked[static_cast<std::size_t>(k)] &&
                    onOutline(x, y, r.XMin, r.YMin, r.XMax, r.YMax));
      }
      FUZZ_CHECK(ov.image().at(x, y) == (on ? pen : capture.at(x, y)));
    }
}

void overlay(Input& in) {
  Raster capture = in.raster();
  MarkedPicture ov;
  ov.load(capture);
  Raster shown;  // the picture as the widget last repainted it
  for (int step = 0; step < 32 && !in.exhausted(); ++step) {
    const Raster before = ov.image();
    const int w = capture.width(), h = capture.height();
    switch (in.byte() % 6) {
      case 0: {
        const Rect r = ov.line(in.coord(w), in.coord(h), in.coord(w), in.coord(h), in.pixel());
        FUZZ_CHECK(changesCovered(before, ov.image(), {r}));
        break;
      }
      case 1: {
        const Rect r = ov.outline(in.coord(w), in.coord(h), in.coord(w), in.coord(h), in.pixel());
        FUZZ_CHECK(changesCovered(before, ov.image(), {r}));
        break;
      }
      case 2:
        ov.restore(capture);
        FUZZ_CHECK(ov.image() == capture);
        FUZZ_CHECK(ov.marks().empty());
        break;
      case 3: {
        std::vector<Rect> redrawn(in.byte() % 4);
        for (Rect& r : redrawn) r = {in.coord(w), in.coord(h), in.coord(w), in.coord(h)};
        ov.restoreExcept(capture, redrawn);
        FUZZ_CHECK(changesCovered(ov.image(), capture, redrawn));
        break;
      }
      case 4: {
        ToolState s;
        std::array<bool, kUsedSlotCount> checked{};
        for (int k = 0; k < kUsedSlotCount; ++k) {
          checked[static_cast<std::size_t>(k)] = in.flag();
          StoreObject(s, k, in.coord(w), in.coord(h), in.coord(w), in.coord(h), 0);
        }
        const Pixel pen = in.pixel();
        DrawObjects(ov, capture, s, checked, pen);
        checkObjects(ov, capture, s, checked, pen);
        break;
      }
      case 5: {  // a new capture; restoring from one of another size starts over from it
        const Raster next = in.raster();
        const bool resized = next.width() != w || next.height() != h;
        capture = next;
        if (resized)
          ov.restore(capture);
        else
          ov.load(capture);
        FUZZ_CHECK(ov.image() == capture);
        break;
      }
    }
    FUZZ_CHECK(ov.image().width() == capture.width() && ov.image().height() == capture.height());
    for (const Rect& m : ov.marks()) FUZZ_CHECK(!m.empty() && within(m, capture.bounds()));
    FUZZ_CHECK(changesCovered(ov.image(), capture, ov.marks()));
    const std::vector<Rect> dirty = ov.takeDirty();
    for (const Rect& d : dirty) FUZZ_CHECK(!d.empty() && within(d, capture.bounds()));
    if (shown.width() == capture.width() && shown.height() == capture.height()) {
      FUZZ_CHECK(changesCovered(shown, ov.image(), dirty));
    } else {  // a new size repaints everything
      FUZZ_CHECK(capture.isEmpty() || (dirty.size() == 1 && dirty[0] == capture.bounds()));
    }
    shown = ov.image();
  }
  ov.restore(capture);
  FUZZ_CHECK(ov.image() == capture);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  switch (in.byte() % 4) {
    case 0:
      line(in);
      break;
    case 1:
      outline(in);
      break;
    case 2:
      copy(in);
      break;
    case 3:
      overlay(in);
      break;
  }
  return 0;
}
