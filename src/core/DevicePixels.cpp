#include "core/DevicePixels.h"

#include <cmath>
#include <cstdlib>

namespace tess {

double overlayScale(double dpr, Extent picture, Extent logicalScreen, bool pictureMayRule) {
  if (!pictureMayRule || picture.width <= 0 || picture.height <= 0 || logicalScreen.width <= 0 ||
      logicalScreen.height <= 0)
    return dpr;
  const double across = picture.width / static_cast<double>(logicalScreen.width);
  const double down = picture.height / static_cast<double>(logicalScreen.height);
  if (across > dpr - 1 && across < dpr - 0.01 && std::abs(across - down) < 0.01) return across;
  return dpr;
}

Rect logicalCover(const Rect& r, double s) {
  return {static_cast<int>(std::floor(r.left / s)), static_cast<int>(std::floor(r.top / s)),
          static_cast<int>(std::ceil(r.right / s)), static_cast<int>(std::ceil(r.bottom / s))};
}

TPoint devicePixel(PointF p, double s) {
  const double slack = s / 400;
  return {static_cast<int>(std::floor(p.x * s + slack)),
          static_cast<int>(std::floor(p.y * s + slack))};
}

TPoint deviceOrigin(TPoint screenTopLeft, TPoint widget, double s) {
  // Half a pixel rounds away from zero, as Qt rounds a point.
  const auto scaled = [s](int logical) { return static_cast<int>(std::round(logical * s)); };
  return {screenTopLeft.X + scaled(widget.X - screenTopLeft.X),
          screenTopLeft.Y + scaled(widget.Y - screenTopLeft.Y)};
}

TPoint reconcilePointer(TPoint fromEvent, TPoint pointer, double s) {
  const int slack = static_cast<int>(std::ceil(s));
  if (std::abs(pointer.X - fromEvent.X) <= slack && std::abs(pointer.Y - fromEvent.Y) <= slack)
    return pointer;
  return fromEvent;
}

TPoint reconcileWindowEvent(PointF widget, PointF exact, double s) {
  if (std::abs(exact.x - widget.x) <= 1.0 && std::abs(exact.y - widget.y) <= 1.0)
    return devicePixel(exact, s);
  return devicePixel(widget, s);
}

}  // namespace tess
