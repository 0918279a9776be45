#pragma once
// When the windows we uncovered count as repainted: the rule the capture's DAMAGE wait
// follows, on plain values (no X, no Qt), so that it is tested on lists of drawings.
//
// X has no "repaint done" to wait for, and a fixed sleep would cost every capture that
// much: the read waits until nothing has been drawn where we were for a quiet gap, and
// never past a bound counted from the start of the wait.
//
// Without a compositor: a gap of one frame at 60 Hz (16 ms), at most 100 ms.
//
// Under a compositing manager the screen changes only when the compositor repaints, and it
// may fade our window out over a few hundred milliseconds (xcompmgr -f) and draw a shadow
// around it: the watched area then takes in the shadow (64 pixels around each box), the
// bound is as long as a fade (700 ms), and the gap that counts as quiet is longer (50 ms: a
// busy machine delays a fade's steps by more than a frame, and a read between two of them
// gets the window half faded). A fade's steps come at the compositor's pace, which a loaded
// machine stretches well past that gap (10 ms steps were seen 60 ms apart, and a pause of
// 80 ms in the middle of a fade, while two compilers ran): once more than two drawings have
// come, the gap is three times the longest step seen between two of them, and never less
// than 150 ms.
//
// Under a compositor the screen must change where our windows were: nothing drawn yet means
// the compositor has not repainted since it learnt of the hide (a loaded machine delays it
// by more than the gap), so the read waits for the first drawing, up to the bound. Without
// a compositor the server itself has painted the background at the unmap, and a window under
// ours may rightly draw nothing.
//
// Worked example, composited, drawings at 10, 20 and 40 ms after the start: the longest
// step is 20 ms, the gap max(150, 3 x 20) = 150 ms, settled at 40 + 150 = 190 ms.

#include <algorithm>
#include <chrono>
#include <vector>

#include "platform/x11/Box.h"

namespace tess::x11 {

using RepaintClock = std::chrono::steady_clock;

inline constexpr std::chrono::milliseconds kQuietGap{16};
inline constexpr std::chrono::milliseconds kRepaintBound{100};
inline constexpr std::chrono::milliseconds kCompositedQuietGap{50};
inline constexpr std::chrono::milliseconds kCompositedBound{700};
inline constexpr std::chrono::milliseconds kFadeQuietGap{150};
inline constexpr int kStepsPerQuietGap = 3;
inline constexpr int kShadowMargin = 64;

// A drawing reported by DAMAGE, stamped when we read its event.
struct Drawing {
  RepaintClock::time_point at;
  Box area;
};

// Where drawings count: where our hidden windows were, and under a compositor their shadow.
inline std::vector<Box> watchedArea(std::vector<Box> uncovered, bool composited) {
  if (composited)
    for (Box& b : uncovered) b = b.grown(kShadowMargin);
  return uncovered;
}

// The rule, fed one drawing at a time as the events come.
class RepaintQuiet {
 public:
  RepaintQuiet(RepaintClock::time_point start, bool composited, std::vector<Box> watched)
      : composited_(composited),
        watched_(std::move(watched)),
        bound_(start + (composited ? kCompositedBound : kRepaintBound)),
        last_(start) {}

  // A drawing outside the watched area is somebody else's: it changes nothing.
  void add(const Drawing& d) {
    if (!intersectsAny(d.area, watched_)) return;
    if (drawings_++ > 0) longestStep_ = std::max(longestStep_, d.at - last_);
    last_ = d.at;
  }

  // The moment the screen counts as repainted, given the drawings so far.
  RepaintClock::time_point settledAt() const {
    if (composited_ && drawings_ == 0) return bound_;
    RepaintClock::duration gap = composited_ ? kCompositedQuietGap : kQuietGap;
    if (composited_ && drawings_ > 2)
      gap = std::max<RepaintClock::duration>(kFadeQuietGap, kStepsPerQuietGap * longestStep_);
    return std::min(last_ + gap, bound_);
  }

  // How long to wait at `now` for the next drawing; zero once settled.
  RepaintClock::duration waitAt(RepaintClock::time_point now) const {
    return std::max<RepaintClock::duration>(settledAt() - now, RepaintClock::duration::zero());
  }

 private:
  bool composited_;
  std::vector<Box> watched_;
  RepaintClock::time_point bound_;
  RepaintClock::time_point last_;  // the start, then the last drawing that counted
  RepaintClock::duration longestStep_{};
  int drawings_ = 0;
};

// The same rule on a whole list of drawings, in the order they came.
inline RepaintClock::time_point settledAt(RepaintClock::time_point start, bool composited,
                                          const std::vector<Box>& watched,
                                          const std::vector<Drawing>& drawings) {
  RepaintQuiet quiet(start, composited, watched);
  for (const Drawing& d : drawings) quiet.add(d);
  return quiet.settledAt();
}

}  // namespace tess::x11
