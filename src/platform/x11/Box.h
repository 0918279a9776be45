#pragma once
// A rectangle of the screen in device pixels, edges exclusive on the right and at the bottom:
// a 10x5 window at (2, 3) is {2, 3, 12, 8}. The one box the X11 code passes around (our
// hidden windows, the frames taken off the screen, other clients' windows, damaged areas).
// No X and no Qt here, so the rules built on it are tested on plain values.

#include <algorithm>
#include <vector>

namespace tess::x11 {

struct Box {
  int left = 0, top = 0, right = 0, bottom = 0;

  bool intersects(const Box& o) const {
    return left < o.right && o.left < right && top < o.bottom && o.top < bottom;
  }
  Box grown(int margin) const {
    return {left - margin, top - margin, right + margin, bottom + margin};
  }
  bool operator==(const Box&) const = default;
};

inline bool intersectsAny(const Box& b, const std::vector<Box>& boxes) {
  return std::any_of(boxes.begin(), boxes.end(), [&b](const Box& o) { return b.intersects(o); });
}

}  // namespace tess::x11
