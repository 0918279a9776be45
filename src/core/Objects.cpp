/*
 * Redraws the outlines of the checked rectangles over the capture, judges a detected size, ties
 * the selection's corners to its two drag handles, and cuts a picture out and clears its
 * background. The handle functions share the corner fields and OldPos of ToolState, and each move
 * is measured from the OldPos left by the last.
 */
#include "core/Objects.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/Draw.h"
#include "core/Kernels.h"

namespace tess {

void DrawObjects(MarkedPicture& ov, const Raster& capture, const ToolState& s,
                 const std::array<bool, kUsedSlotCount>& checked, Pixel pen) {
  // The outlines usually stand where the previous move drew them: their edges are not
  // copied back from the capture only to be drawn again.
  std::vector<Rect> edges;
  edges.reserve(4 * checked.size());
  for (std::size_t k = 0; k < checked.size(); ++k) {
    if (!checked[k]) continue;
    const Type_Rectangle& r = s.MyRectangle[k];
    for (const Rect& e : outlineEdges(r.XMin, r.YMin, r.XMax, r.YMax, capture.bounds())) {
      if (!e.empty()) edges.push_back(e);
    }
  }
  // Must come before the outlines are drawn: marks inside these edges stay unrestored, on the
  // promise that the loop below paints them again.
  ov.restoreExcept(capture, edges);
  for (std::size_t k = 0; k < checked.size(); ++k) {
    if (!checked[k]) continue;
    const Type_Rectangle& r = s.MyRectangle[k];
    ov.outline(r.XMin, r.YMin, r.XMax, r.YMax, pen);
  }
}

DetectionOutcome judgeDetection(int width, int height) {
  // A line counts as an object: 0 by 5 gives {true, false}, while the second flag needs at least
  // 11 by 11.
  const bool object = width >= 0 && height >= 0 && (width > 0 || height > 0);
  return {object, object && width > 10 && height > 10};
}

TPoint handlePosition(const ToolState& s, Handle h) {
  if (h == Handle::TopLeft) return {s.Tool2_XMin - 20, s.Tool2_YMin - 20};
  return {s.Tool2_XMax, s.Tool2_YMax};
}

bool applyHandleMove(ToolState& s, Handle h, TPoint& handlePos, TPoint newCursor, bool shift) {
  // OldPos stays put as well, so neither the state nor the handle changes.
  if (shift) return false;
  handlePos.X += newCursor.X - s.OldPos.X;
  handlePos.Y += newCursor.Y - s.OldPos.Y;
  s.OldPos = newCursor;
  if (h == Handle::TopLeft) {
    // Undoes the offset in handlePosition: XMin 100 puts the handle at 80; a move of +5 gives 85,
    // so XMin 105.
    s.Tool2_XMin = handlePos.X + 20;
    s.Tool2_YMin = handlePos.Y + 20;
  } else {
    s.Tool2_XMax = handlePos.X;
    s.Tool2_YMax = handlePos.Y;
  }
  return true;
}

Raster cutOut(const Raster& capture, const Type_Rectangle& r) {
  const std::int64_t l = std::max<std::int64_t>(std::min(r.XMin, r.XMax), 0);
  const std::int64_t t = std::max<std::int64_t>(std::min(r.YMin, r.YMax), 0);
  const std::int64_t rr = std::min<std::int64_t>(std::max(r.XMin, r.XMax), capture.width());
  const std::int64_t b = std::min<std::int64_t>(std::max(r.YMin, r.YMax), capture.height());
  // No overlap with the capture, or zero width or height, yields an empty raster.
  if (l >= rr || t >= b) return {};
  Raster out;
  out.reshape(static_cast<int>(rr - l), static_cast<int>(b - t));
  for (int y = 0; y < out.height(); ++y) {
    kernels::copyOpaque(out.row(y), capture.row(static_cast<int>(t) + y) + l, out.width());
  }
  return out;
}

std::size_t makeTransparent(Raster& img, TGraphicsColor background, Thresholds t) {
  const Pixel bg = toPixel(background);
  std::size_t count = 0;
  for (int y = 0; y < img.height(); ++y) {
    // Alpha plays no part in the similarity test, so pixels already cleared count again when the
    // background is close to black.
    count += kernels::clearSimilar(img.row(y), img.width(), bg, t);
  }
  return count;
}

}  // namespace tess
