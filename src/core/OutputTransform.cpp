#include "core/OutputTransform.h"

#include <algorithm>

namespace tess {

OutputTransform outputTransformFrom(int value) {
  return value >= 0 && value <= 7 ? static_cast<OutputTransform>(value) : OutputTransform::Normal;
}

void copyUpright(const void* buffer, int width, int height, std::ptrdiff_t strideBytes,
                 bool yInvert, OutputTransform transform, Raster& out) {
  const bool swap = swapsSides(transform);
  const int outW = swap ? height : width;
  const int outH = swap ? width : height;
  out.reshape(outW, outH);
  if (out.isEmpty()) return;

  // Buffer pixel (bx, by), rows counted from the top of the picture, sits at
  // origin + by * rowStep + bx.
  const std::ptrdiff_t stride = strideBytes / static_cast<std::ptrdiff_t>(sizeof(Pixel));
  const std::ptrdiff_t rowStep = yInvert ? -stride : stride;
  const std::ptrdiff_t origin = yInvert ? (height - 1) * stride : 0;

  // Upright pixel (x, y) comes from buffer (bx0 + bxX x + bxY y, by0 + byX x + byY y): the
  // transform undone, the turn first (clockwise, against the compositor's), then the mirror.
  // With the buffer a b c / d e f: 90 shows d a / e b / f c, flipped c b a / f e d.
  int bx0 = 0, bxX = 1, bxY = 0, by0 = 0, byX = 0, byY = 1;
  const int W = width - 1, H = height - 1;
  switch (transform) {
    case OutputTransform::Normal:
      break;
    case OutputTransform::Rotate90:  // (y, H - x)
      bxX = 0, bxY = 1, by0 = H, byX = -1, byY = 0;
      break;
    case OutputTransform::Rotate180:  // (W - x, H - y)
      bx0 = W, bxX = -1, by0 = H, byY = -1;
      break;
    case OutputTransform::Rotate270:  // (W - y, x)
      bx0 = W, bxX = 0, bxY = -1, byX = 1, byY = 0;
      break;
    case OutputTransform::Flipped:  // (W - x, y)
      bx0 = W, bxX = -1;
      break;
    case OutputTransform::Flipped90:  // (y, x)
      bxX = 0, bxY = 1, byX = 1, byY = 0;
      break;
    case OutputTransform::Flipped180:  // (x, H - y)
      by0 = H, byY = -1;
      break;
    case OutputTransform::Flipped270:  // (W - y, H - x)
      bx0 = W, bxX = 0, bxY = -1, by0 = H, byX = -1, byY = 0;
      break;
  }
  const auto* src = static_cast<const Pixel*>(buffer) + origin + by0 * rowStep + bx0;
  const std::ptrdiff_t stepX = bxX + byX * rowStep;
  const std::ptrdiff_t stepY = bxY + byY * rowStep;

  if (stepX == 1) {  // rows stay rows
    for (int y = 0; y < outH; ++y) {
      const Pixel* s = src + y * stepY;
      Pixel* d = out.row(y);
      for (int x = 0; x < outW; ++x) d[x] = s[x] | kOpaque;
    }
    return;
  }
  // Rows become columns or run backwards: in tiles, so that the columns read stay in the
  // cache (a 4K quarter turn reads 2160 rows for every row written).
  constexpr int kTile = 64;
  for (int ty = 0; ty < outH; ty += kTile) {
    const int yEnd = std::min(outH, ty + kTile);
    for (int tx = 0; tx < outW; tx += kTile) {
      const int xEnd = std::min(outW, tx + kTile);
      for (int y = ty; y < yEnd; ++y) {
        const Pixel* s = src + y * stepY;
        Pixel* d = out.row(y);
        for (int x = tx; x < xEnd; ++x) d[x] = s[x * stepX] | kOpaque;
      }
    }
  }
}

}  // namespace tess
