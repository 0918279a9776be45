// The magnifier: every destination pixel of the 200 by 200 square around (X, Y) shows the
// capture pixel it enlarges (black outside the capture), nothing else changes, and the
// reported rectangle is that square clipped. On the overlay it is a mark that restores.
#include "FuzzInput.h"
#include "core/Draw.h"
#include "core/MarkedPicture.h"

using namespace tess;
using namespace tess::fuzz;

namespace {

using i64 = std::int64_t;

Pixel enlarged(const Raster& capture, int X, int Y, int x, int y) {
  const i64 i = (x - (i64{X} - 100)) / 10, j = (y - (i64{Y} - 100)) / 10;
  const i64 sx = i64{X} - 10 + i, sy = i64{Y} - 10 + j;
  if (sx < 0 || sy < 0 || sx >= capture.width() || sy >= capture.height()) return rgb(0, 0, 0);
  return capture.at(static_cast<int>(sx), static_cast<int>(sy));
}

Rect square(int X, int Y, const Rect& clip) {
  const Rect r{static_cast<int>(std::max<i64>(i64{X} - 100, clip.left)),
               static_cast<int>(std::max<i64>(i64{Y} - 100, clip.top)),
               static_cast<int>(std::min<i64>(i64{X} + 100, clip.right)),
               static_cast<int>(std::min<i64>(i64{Y} + 100, clip.bottom))};
  return r.empty() ? Rect{} : r;
}

void checkMagnified(const Raster& before, const Raster& after, const Raster& capture, int X, int Y,
                    const Rect& reported) {
  const Rect sq = square(X, Y, after.bounds());
  FUZZ_CHECK(reported == sq);
  for (int y = 0; y < after.height(); ++y)
    for (int x = 0; x < after.width(); ++x)
      FUZZ_CHECK(after.at(x, y) ==
                 (sq.contains(x, y) ? enlarged(capture, X, Y, x, y) : before.at(x, y)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  const Raster capture = in.raster();
  // The destination need not have the capture's size; a plain one up to 400 by 400 has
  // room for the whole square.
  Raster dst;
  switch (in.byte() % 3) {
    case 0:
      dst = capture;
      break;
    case 1:
      dst = in.raster();
      break;
    default:
      dst = Raster(in.u16() % 400, in.u16() % 400, in.pixel());
      break;
  }
  const int X = in.coord(capture.width()), Y = in.coord(capture.height());

  const Raster before = dst;
  const Rect r = magnify(dst, capture, X, Y);
  checkMagnified(before, dst, capture, X, Y, r);

  MarkedPicture ov;
  ov.load(capture);
  for (int marks = in.byte() % 3; marks > 0; --marks)
    ov.line(in.coord(capture.width()), in.coord(capture.height()), in.coord(capture.width()),
            in.coord(capture.height()), in.pixel());
  const Raster marked = ov.image();
  const Rect m = ov.magnifier(capture, X, Y);
  checkMagnified(marked, ov.image(), capture, X, Y, m);
  FUZZ_CHECK(changesCovered(ov.image(), capture, ov.marks()));
  ov.restore(capture);
  FUZZ_CHECK(ov.image() == capture);
  return 0;
}
