// DetectObjectBounds on any picture, dragged rectangle and thresholds: the same bounds as
// the four passes walked pixel by pixel, inside the rectangle clipped to the picture.
#include <utility>

#include "FuzzInput.h"
#include "core/Scan.h"

using namespace tess;
using namespace tess::fuzz;

namespace {

// Each pass keeps its last hit: rows top-down against the top-left corner's colour,
// rows bottom-up against the bottom-right's, columns both ways against the top-left's.
Bounds passes(const Raster& c, int L, int T, int R, int B, Thresholds t) {
  const Pixel tl = c.at(L, T), br = c.at(R, B);
  Bounds b{L, T, R, B};
  for (int y = T; y <= B; ++y)
    for (int x = L; x <= R; ++x)
      if (!near(c.at(x, y), tl, t)) b.YMax = y + 1;
  for (int y = B; y >= T; --y)
    for (int x = L; x <= R; ++x)
      if (!near(c.at(x, y), br, t)) b.YMin = y;
  for (int x = L; x <= R; ++x)
    for (int y = T; y <= B; ++y)
      if (!near(c.at(x, y), tl, t)) b.XMax = x + 1;
  for (int x = R; x >= L; --x)
    for (int y = T; y <= B; ++y)
      if (!near(c.at(x, y), tl, t)) b.XMin = x;
  return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  const Raster pic = in.raster(true);
  const Thresholds t = in.thresholds();
  int L = in.coord(pic.width()), T = in.coord(pic.height());
  int R = in.coord(pic.width()), B = in.coord(pic.height());

  const Bounds b = DetectObjectBounds(pic, L, T, R, B, t);

  if (L > R) std::swap(L, R);
  if (T > B) std::swap(T, B);
  if (pic.isEmpty()) {
    FUZZ_CHECK((b == Bounds{L, T, L, T}));
    return 0;
  }
  L = std::clamp(L, 0, pic.width() - 1);
  R = std::clamp(R, 0, pic.width() - 1);
  T = std::clamp(T, 0, pic.height() - 1);
  B = std::clamp(B, 0, pic.height() - 1);
  FUZZ_CHECK(L <= b.XMin && b.XMin <= R && L <= b.XMax && b.XMax <= R + 1);
  FUZZ_CHECK(T <= b.YMin && b.YMin <= B && T <= b.YMax && b.YMax <= B + 1);
  FUZZ_CHECK(b == passes(pic, L, T, R, B, t));
  return 0;
}
