// MeasureScan on any picture, point and scan limits: the runs it reports hold only pixels
// similar to the one under the point and end where the next pixel differs or the limit is.
#include "FuzzInput.h"
#include "core/Scan.h"

using namespace tess;
using namespace tess::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  const Raster pic = in.raster(true);
  const Thresholds t = in.thresholds();
  const int X = in.coord(pic.width()), Y = in.coord(pic.height());
  const int W = in.coord(pic.width()), H = in.coord(pic.height());

  const Bounds b = MeasureScan(pic, X, Y, W, H, t);

  const int w = std::clamp(W, 0, pic.width()), h = std::clamp(H, 0, pic.height());
  if (X < 0 || Y < 0 || X >= w || Y >= h) {
    FUZZ_CHECK((b == Bounds{X, Y, X, Y}));
    return 0;
  }
  FUZZ_CHECK(0 <= b.XMin && b.XMin <= X && X < b.XMax && b.XMax <= w);
  FUZZ_CHECK(0 <= b.YMin && b.YMin <= Y && Y < b.YMax && b.YMax <= h);
  const Pixel c = pic.at(X, Y);
  for (int x = b.XMin; x < b.XMax; ++x) FUZZ_CHECK(near(pic.at(x, Y), c, t));
  for (int y = b.YMin; y < b.YMax; ++y) FUZZ_CHECK(near(pic.at(X, y), c, t));
  if (b.XMin > 0) FUZZ_CHECK(!near(pic.at(b.XMin - 1, Y), c, t));
  if (b.XMax < w) FUZZ_CHECK(!near(pic.at(b.XMax, Y), c, t));
  if (b.YMin > 0) FUZZ_CHECK(!near(pic.at(X, b.YMin - 1), c, t));
  if (b.YMax < h) FUZZ_CHECK(!near(pic.at(X, b.YMax), c, t));
  return 0;
}
