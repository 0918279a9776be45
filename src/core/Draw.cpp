#include "core/Draw.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>

#include "core/Kernels.h"

namespace tess {

namespace {

using i64 = std::int64_t;
__extension__ typedef __int128 i128;

constexpr Pixel kBlack = rgb(0, 0, 0);

// Floor and ceiling of a / b for b > 0.
constexpr i128 floorDiv(i128 a, i128 b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
constexpr i128 ceilDiv(i128 a, i128 b) { return a >= 0 ? (a + b - 1) / b : -((-a) / b); }

Rect makeRect(i64 l, i64 t, i64 r, i64 b) {
  return {static_cast<int>(l), static_cast<int>(t), static_cast<int>(r), static_cast<int>(b)};
}

// Columns a..b (inclusive, any 64-bit values) of row y, clipped.
Rect hspan(Raster& dst, i64 y, i64 a, i64 b, Pixel color) {
  if (y < 0 || y >= dst.height()) return {};
  a = std::max<i64>(a, 0);
  b = std::min<i64>(b, dst.width() - 1);
  if (a > b) return {};
  Pixel* row = dst.row(static_cast<int>(y));
  std::fill(row + a, row + b + 1, color);
  return makeRect(a, y, b + 1, y + 1);
}

// Rows a..b (inclusive) of column x, clipped.
Rect vspan(Raster& dst, i64 x, i64 a, i64 b, Pixel color) {
  if (x < 0 || x >= dst.width()) return {};
  a = std::max<i64>(a, 0);
  b = std::min<i64>(b, dst.height() - 1);
  if (a > b) return {};
  const std::ptrdiff_t stride = dst.stride();
  Pixel* p = dst.row(static_cast<int>(a)) + x;
  for (i64 y = a; y <= b; ++y, p += stride) *p = color;
  return makeRect(x, a, x + 1, b + 1);
}

// The box of corners (x0, y0) and (x1, y1), ordered, larger column and row left out,
// clipped to `clip`; empty unless the unclipped box is at least 2 by 2.
Rect tintBox(int x0, int y0, int x1, int y1, const Rect& clip) {
  const i64 l = std::min(x0, x1), r = std::max(x0, x1);
  const i64 t = std::min(y0, y1), b = std::max(y0, y1);
  if (r - l < 2 || b - t < 2) return {};
  const i64 cl = std::max<i64>(l, clip.left), cr = std::min<i64>(r, clip.right);
  const i64 ct = std::max<i64>(t, clip.top), cb = std::min<i64>(b, clip.bottom);
  if (cl >= cr || ct >= cb) return {};
  return makeRect(cl, ct, cr, cb);
}

}  // namespace

Rect drawLine(Raster& dst, int x0, int y0, int x1, int y1, Pixel color) {
  if (dst.isEmpty()) return {};
  if (y0 == y1) {
    if (x0 == x1) return {};
    // The end point x1 is left out.
    return x1 > x0 ? hspan(dst, y0, x0, i64{x1} - 1, color)
                   : hspan(dst, y0, i64{x1} + 1, x0, color);
  }
  if (x0 == x1) {
    return y1 > y0 ? vspan(dst, x0, y0, i64{y1} - 1, color)
                   : vspan(dst, x0, i64{y1} + 1, y0, color);
  }

  // Slanted: n steps along the major axis (the end point is step n, left out); at step i
  // the minor axis has moved floor((2 i m + n) / (2 n)) (i m / n rounded, halves away from
  // the start) - exactly what the incremental Bresenham loop produces. Only the steps
  // that land inside the raster are walked; the first one is found arithmetically.
  const i64 dx = i64{x1} - x0, dy = i64{y1} - y0;
  const bool xMajor = (dx < 0 ? -dx : dx) >= (dy < 0 ? -dy : dy);
  const i64 a0 = xMajor ? x0 : y0, b0 = xMajor ? y0 : x0;
  const i64 da = xMajor ? dx : dy, db = xMajor ? dy : dx;
  const i64 sa = da > 0 ? 1 : -1, sb = db > 0 ? 1 : -1;
  const i64 n = da * sa, m = db * sb;  // n >= m > 0
  const i64 aSize = xMajor ? dst.width() : dst.height();
  const i64 bSize = xMajor ? dst.height() : dst.width();

  // Steps whose major coordinate a0 + sa * i is inside 0..aSize-1.
  i64 lo = 0, hi = n - 1;
  if (sa > 0) {
    lo = std::max(lo, -a0);
    hi = std::min(hi, aSize - 1 - a0);
  } else {
    lo = std::max(lo, a0 - (aSize - 1));
    hi = std::min(hi, a0);
  }
  // Minor offsets o with b0 + sb * o inside 0..bSize-1.
  const i64 oLo = std::max<i64>(0, sb > 0 ? -b0 : b0 - (bSize - 1));
  const i64 oHi = sb > 0 ? bSize - 1 - b0 : b0;
  if (oHi < 0 || oLo > oHi) return {};
  // offset(i) >= oLo  <=>  2 i m + n >= 2 n oLo;  offset(i) <= oHi  <=>  2 i m + n < 2 n (oHi + 1)
  const i128 twoN = i128{2} * n, twoM = i128{2} * m;
  if (oLo > 0) lo = static_cast<i64>(std::max<i128>(lo, ceilDiv(twoN * oLo - n, twoM)));
  hi = static_cast<i64>(std::min<i128>(hi, ceilDiv(twoN * (i128{oHi} + 1) - n, twoM) - 1));
  if (lo > hi) return {};

  const i128 num = twoM * lo + n;
  i64 o = static_cast<i64>(floorDiv(num, twoN));
  i64 rem = static_cast<i64>(num - i128{o} * twoN);  // 0 <= rem < 2n
  const i64 twoN64 = 2 * n, twoM64 = 2 * m;
  i64 a = a0 + sa * lo;
  i64 minA = a, maxA = a, minB = b0 + sb * o, maxB = minB;
  const std::ptrdiff_t stride = dst.stride();
  Pixel* base = dst.data();
  for (i64 i = lo; i <= hi; ++i) {
    const i64 b = b0 + sb * o;
    assert(a >= 0 && a < aSize && b >= 0 && b < bSize);
    if (xMajor) {
      base[b * stride + a] = color;
    } else {
      base[a * stride + b] = color;
    }
    minB = std::min(minB, b);
    maxB = std::max(maxB, b);
    a += sa;
    rem += twoM64;
    if (rem >= twoN64) {
      rem -= twoN64;
      ++o;
    }
  }
  maxA = a - sa;
  if (minA > maxA) std::swap(minA, maxA);
  return xMajor ? makeRect(minA, minB, maxA + 1, maxB + 1)
                : makeRect(minB, minA, maxB + 1, maxA + 1);
}

std::array<Rect, 4> outlineEdges(int x0, int y0, int x1, int y1, const Rect& clip) {
  std::array<Rect, 4> e{};
  const i64 l = std::min(x0, x1), r = i64{std::max(x0, x1)} - 1;  // columns l..r
  const i64 t = std::min(y0, y1), b = i64{std::max(y0, y1)} - 1;  // rows t..b
  if (l > r || t > b) return e;
  const auto clipped = [&clip](i64 cl, i64 ct, i64 cr, i64 cb) {  // inclusive corners
    cl = std::max<i64>(cl, clip.left);
    ct = std::max<i64>(ct, clip.top);
    cr = std::min<i64>(cr, i64{clip.right} - 1);
    cb = std::min<i64>(cb, i64{clip.bottom} - 1);
    return cl > cr || ct > cb ? Rect{} : makeRect(cl, ct, cr + 1, cb + 1);
  };
  e[0] = clipped(l, t, r, t);
  if (b != t) e[1] = clipped(l, b, r, b);
  if (b - t >= 2) {
    e[2] = clipped(l, t + 1, l, b - 1);
    if (r != l) e[3] = clipped(r, t + 1, r, b - 1);
  }
  return e;
}

Rect drawRectOutline(Raster& dst, int x0, int y0, int x1, int y1, Pixel color) {
  Rect out;
  for (const Rect& e : outlineEdges(x0, y0, x1, y1, dst.bounds())) {
    if (e.empty()) continue;
    if (e.height() == 1) {
      hspan(dst, e.top, e.left, e.right - 1, color);
    } else {
      vspan(dst, e.left, e.top, e.bottom - 1, color);
    }
    out = out.united(e);
  }
  return out;
}

Rect blendRect(Raster& dst, int x0, int y0, int x1, int y1, Pixel color, unsigned alpha) {
  return blendRectFrom(dst, dst, x0, y0, x1, y1, color, alpha);
}

Rect blendRectFrom(Raster& dst, const Raster& src, int x0, int y0, int x1, int y1, Pixel color,
                   unsigned alpha) {
  const Rect box = tintBox(x0, y0, x1, y1, dst.bounds().intersected(src.bounds()));
  for (int y = box.top; y < box.bottom; ++y) {
    kernels::blendRow(dst.row(y) + box.left, src.row(y) + box.left, box.width(), color, alpha);
  }
  return box;
}

Rect copyRect(Raster& dst, const Raster& src, const Rect& r) {
  const Rect c = r.intersected(dst.bounds()).intersected(src.bounds());
  if (c.empty() || &dst == &src) return c;
  const std::size_t bytes = static_cast<std::size_t>(c.width()) * sizeof(Pixel);
  for (int y = c.top; y < c.bottom; ++y) {
    std::memcpy(dst.row(y) + c.left, src.row(y) + c.left, bytes);
  }
  return c;
}

Rect magnify(Raster& dst, const Raster& capture, int X, int Y) {
  constexpr int kZoom = 10;
  constexpr int kSource = 20;
  const i64 sx0 = i64{X} - kSource / 2, sy0 = i64{Y} - kSource / 2;
  const i64 dx0 = i64{X} - kZoom * kSource / 2, dy0 = i64{Y} - kZoom * kSource / 2;
  const i64 l = std::max<i64>(dx0, 0), r = std::min<i64>(dx0 + kZoom * kSource, dst.width());
  const i64 t = std::max<i64>(dy0, 0), b = std::min<i64>(dy0 + kZoom * kSource, dst.height());
  if (l >= r || t >= b) return {};

  const std::size_t bytes = static_cast<std::size_t>(r - l) * sizeof(Pixel);
  i64 filledJ = -1;  // source row of the last dst row written, to copy instead of refill
  const Pixel* filled = nullptr;
  for (i64 y = t; y < b; ++y) {
    Pixel* out = dst.row(static_cast<int>(y));
    const i64 j = (y - dy0) / kZoom;
    if (j == filledJ) {
      std::memcpy(out + l, filled + l, bytes);
      continue;
    }
    const i64 sy = sy0 + j;
    const bool rowInside = sy >= 0 && sy < capture.height();
    const Pixel* in = rowInside ? capture.row(static_cast<int>(sy)) : nullptr;
    for (i64 i = (l - dx0) / kZoom; i < kSource; ++i) {
      const i64 bl = std::max(l, dx0 + kZoom * i);
      const i64 br = std::min(r, dx0 + kZoom * (i + 1));
      if (bl >= br) break;
      const i64 sx = sx0 + i;
      const Pixel p = rowInside && sx >= 0 && sx < capture.width() ? in[sx] : kBlack;
      std::fill(out + bl, out + br, p);
    }
    filledJ = j;
    filled = out;
  }
  return makeRect(l, t, r, b);
}

}  // namespace tess
