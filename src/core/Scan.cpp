#include "core/Scan.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "core/Kernels.h"

namespace tess {

namespace {
// Rows of the detection's bottom-up search are read in blocks of about this size.
constexpr std::ptrdiff_t kBlockBytes = 256 * 1024;
}  // namespace

Bounds MeasureScan(const Raster& source, int X, int Y, int W, int H, Thresholds t) {
  W = std::clamp(W, 0, source.width());
  H = std::clamp(H, 0, source.height());
  if (X < 0 || Y < 0 || X >= W || Y >= H) return {X, Y, X, Y};

  const Pixel* row = source.row(Y);
  const Pixel c = row[X];
  Bounds b{0, 0, W, H};

  // Horizontal: the row is contiguous, so the row kernels apply.
  const std::ptrdiff_t left = kernels::lastDiffering(row, X, c, t);  // in 0..X-1, or -1
  b.XMin = static_cast<std::int32_t>(left + 1);
  const std::ptrdiff_t right = kernels::firstDiffering(row + X + 1, W - X - 1, c, t);
  b.XMax = static_cast<std::int32_t>(X + 1 + right);

  // Vertical: one pixel per row, stepping by the stride.
  const std::ptrdiff_t stride = source.stride();
  const Pixel* const column = row + X;
  const Pixel* p = column;
  for (int i = Y - 1; i >= 0; --i) {
    p -= stride;
    if (!similar(*p, c, t)) {
      b.YMin = i + 1;
      break;
    }
  }
  p = column;
  for (int i = Y + 1; i < H; ++i) {
    p += stride;
    if (!similar(*p, c, t)) {
      b.YMax = i;
      break;
    }
  }
  return b;
}

Bounds DetectObjectBounds(const Raster& capture, int L, int T, int R, int B, Thresholds t) {
  if (L > R) std::swap(L, R);
  if (T > B) std::swap(T, B);
  if (capture.isEmpty()) return {L, T, L, T};
  L = std::clamp(L, 0, capture.width() - 1);
  R = std::clamp(R, 0, capture.width() - 1);
  T = std::clamp(T, 0, capture.height() - 1);
  B = std::clamp(B, 0, capture.height() - 1);

  const Pixel refTL = capture.at(L, T);
  const Pixel refBR = capture.at(R, B);
  const std::ptrdiff_t n = R - L + 1;
  const auto rowHas = [&](int y, Pixel ref) {
    return kernels::firstDiffering(capture.row(y) + L, n, ref, t) < n;
  };

  Bounds out{L, T, R, B};

  // Pass 1: YMax = one past the bottom-most row holding a pixel differing from refTL.
  // Searched from the bottom up, but in blocks of rows each read top-down: walking the
  // rows backwards defeats the hardware prefetcher (measured 3-4x slower on a 4K frame).
  int lastTL = -1;  // that row, -1 when there is none
  const int blockRows = static_cast<int>(
      std::clamp<std::ptrdiff_t>(kBlockBytes / (n * std::ptrdiff_t{sizeof(Pixel)}), 1, 1 << 20));
  for (int blockEnd = B; blockEnd >= T && lastTL < 0; blockEnd -= blockRows) {
    const int blockStart = std::max(T, blockEnd - blockRows + 1);
    for (int y = blockStart; y <= blockEnd; ++y) {
      if (rowHas(y, refTL)) lastTL = y;
    }
  }
  if (lastTL >= 0) out.YMax = lastTL + 1;

  // Pass 2: YMin = the top-most row holding a pixel differing from refBR.
  // When both references are the same colour the predicate is pass 1's: the row exists
  // only if pass 1 found one, and it is found at lastTL at the latest.
  const bool sameRefs = ((refTL ^ refBR) & 0x00ffffffu) == 0;
  int firstBR = -1;
  if (!sameRefs) {
    for (int y = T; y <= B; ++y) {
      if (rowHas(y, refBR)) {
        firstBR = y;
        break;
      }
    }
  } else if (lastTL >= 0) {
    for (int y = T; y <= lastTL; ++y) {
      if (rowHas(y, refTL)) {
        firstBR = y;
        break;
      }
    }
  }
  if (firstBR >= 0) out.YMin = firstBR;

  // Passes 3 and 4: the left-most and right-most columns holding a pixel differing from
  // refTL. Only rows up to lastTL hold one (and, with equal references, none above
  // firstBR). Per row only the columns that could still move a bound are read.
  if (lastTL >= 0) {
    int lo = R + 1;  // left-most differing column so far (R + 1: none)
    int hi = L - 1;  // right-most differing column so far (L - 1: none)
    const int yStart = sameRefs ? firstBR : T;
    for (int y = yStart; y <= lastTL; ++y) {
      const Pixel* row = capture.row(y);
      // [L, lo): a hit there is the new left-most column.
      const int oldLo = lo;
      const std::ptrdiff_t f = kernels::firstDiffering(row + L, oldLo - L, refTL, t);
      const bool foundLeft = f < oldLo - L;
      if (foundLeft) lo = L + static_cast<int>(f);
      // Columns left of `from` hold no differing pixel that could raise hi: either they
      // were just read clean, or the hit at lo is itself a candidate read below.
      const int from = std::max(hi + 1, foundLeft ? lo : oldLo);
      if (from <= R) {
        const std::ptrdiff_t g = kernels::lastDiffering(row + from, R - from + 1, refTL, t);
        if (g >= 0) hi = from + static_cast<int>(g);
      }
      if (lo == L && hi == R) break;
    }
    if (hi >= L) out.XMax = hi + 1;
    if (lo <= R) out.XMin = lo;
  }
  return out;
}

}  // namespace tess
