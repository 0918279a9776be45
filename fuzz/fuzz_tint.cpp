// The tint: blendRect / blendRectFrom and MarkedPicture::tint. Exactly the ordered box (at
// least 2 by 2, larger column and row left out, clipped) gets the blend formula, read from
// the source; nothing else changes, and the reported box is that one.
#include "FuzzInput.h"
#include "core/Draw.h"
#include "core/MarkedPicture.h"

using namespace tess;
using namespace tess::fuzz;

namespace {

using i64 = std::int64_t;

Rect boxOf(int x0, int y0, int x1, int y1, const Rect& clip) {
  const i64 l = std::min(x0, x1), r = std::max(x0, x1);
  const i64 t = std::min(y0, y1), b = std::max(y0, y1);
  if (r - l < 2 || b - t < 2) return {};
  const Rect box{static_cast<int>(std::max<i64>(l, clip.left)),
                 static_cast<int>(std::max<i64>(t, clip.top)),
                 static_cast<int>(std::min<i64>(r, clip.right)),
                 static_cast<int>(std::min<i64>(b, clip.bottom))};
  return box.empty() ? Rect{} : box;
}

Pixel blend(Pixel src, Pixel colour, unsigned alpha) {
  const unsigned a = std::min(alpha, 255u);
  const auto ch = [&](int shift) {
    return ((src >> shift & 0xffu) * (255u - a) + (colour >> shift & 0xffu) * a + 127u) / 255u;
  };
  return rgb(ch(16), ch(8), ch(0));
}

// dst after blending box from src, everything else as before.
void checkBlend(const Raster& before, const Raster& after, const Raster& src, const Rect& box,
                Pixel colour, unsigned alpha) {
  FUZZ_CHECK(after.width() == before.width() && after.height() == before.height());
  for (int y = 0; y < after.height(); ++y)
    for (int x = 0; x < after.width(); ++x)
      FUZZ_CHECK(after.at(x, y) ==
                 (box.contains(x, y) ? blend(src.at(x, y), colour, alpha) : before.at(x, y)));
}

unsigned alphaOf(Input& in) { return in.flag() ? in.byte() : in.u16(); }

void blendInPlace(Input& in) {
  Raster pic = in.raster(true);
  const Raster before = pic;
  const int x0 = in.coord(pic.width()), y0 = in.coord(pic.height());
  const int x1 = in.coord(pic.width()), y1 = in.coord(pic.height());
  const Pixel colour = in.pixel();
  const unsigned alpha = alphaOf(in);
  const Rect r = blendRect(pic, x0, y0, x1, y1, colour, alpha);
  const Rect box = boxOf(x0, y0, x1, y1, pic.bounds());
  FUZZ_CHECK(r == box);
  checkBlend(before, pic, before, box, colour, alpha);
}

void blendFromAnother(Input& in) {
  Raster dst = in.raster();
  const Raster src = in.raster();
  const Raster before = dst;
  const int x0 = in.coord(dst.width()), y0 = in.coord(dst.height());
  const int x1 = in.coord(dst.width()), y1 = in.coord(dst.height());
  const Pixel colour = in.pixel();
  const unsigned alpha = alphaOf(in);
  const Rect r = blendRectFrom(dst, src, x0, y0, x1, y1, colour, alpha);
  const Rect box = boxOf(x0, y0, x1, y1, dst.bounds().intersected(src.bounds()));
  FUZZ_CHECK(r == box);
  checkBlend(before, dst, src, box, colour, alpha);
}

// Marks first, then the tint: it wipes them and blends its box from the capture, at half
// opacity; the box is its only mark, and the dirty rectangles cover everything changed.
void overlayTint(Input& in) {
  Raster capture = in.raster();
  MarkedPicture ov;
  ov.load(capture);
  for (int marks = in.byte() % 4; marks > 0; --marks) {
    const int w = capture.width(), h = capture.height();
    if (in.flag())
      ov.line(in.coord(w), in.coord(h), in.coord(w), in.coord(h), in.pixel());
    else
      ov.outline(in.coord(w), in.coord(h), in.coord(w), in.coord(h), in.pixel());
  }
  if (in.flag()) {  // a new capture: one of another size the tint loads itself
    const Raster next = in.raster();
    const bool resized = next.width() != capture.width() || next.height() != capture.height();
    capture = next;
    if (!resized) ov.load(capture);
  }
  (void)ov.takeDirty();
  const Raster before = ov.image();
  const int x0 = in.coord(capture.width()), y0 = in.coord(capture.height());
  const int x1 = in.coord(capture.width()), y1 = in.coord(capture.height());
  const Pixel colour = in.pixel();
  const Rect r = ov.tint(capture, x0, y0, x1, y1, colour);
  const Rect box = boxOf(x0, y0, x1, y1, capture.bounds());
  FUZZ_CHECK(r == box);
  checkBlend(capture, ov.image(), capture, box, colour, 128);
  for (const Rect& m : ov.marks()) FUZZ_CHECK(within(m, capture.bounds()));
  FUZZ_CHECK(changesCovered(ov.image(), capture, ov.marks()));
  const std::vector<Rect> dirty = ov.takeDirty();
  for (const Rect& d : dirty) FUZZ_CHECK(within(d, capture.bounds()));
  if (before.width() == capture.width() && before.height() == capture.height())
    FUZZ_CHECK(changesCovered(before, ov.image(), dirty));
  ov.restore(capture);
  FUZZ_CHECK(ov.image() == capture);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  switch (in.byte() % 3) {
    case 0:
      blendInPlace(in);
      break;
    case 1:
      blendFromAnother(in);
      break;
    case 2:
      overlayTint(in);
      break;
  }
  return 0;
}
