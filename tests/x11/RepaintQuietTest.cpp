// The rule that tells when the windows a capture uncovered have repainted, on lists of
// drawings: times are milliseconds after the start of the wait.

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <vector>

#include "platform/x11/RepaintQuiet.h"

namespace tess::x11 {
namespace {

using std::chrono::milliseconds;

const RepaintClock::time_point kStart{std::chrono::seconds(1000)};

// Where our hidden window was, and a drawing inside it and one well away from it.
const Box kWatched{0, 0, 100, 100};
const Box kIn{10, 10, 20, 20};
const Box kAway{500, 500, 510, 510};

struct Case {
  const char* name;
  bool composited;
  std::vector<std::pair<int, Box>> drawings;  // ms after the start, area
  int settledMs;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class RepaintQuietTable : public ::testing::TestWithParam<Case> {};

TEST_P(RepaintQuietTable, SettlesWhenTheRuleSays) {
  const Case& c = GetParam();
  std::vector<Drawing> drawings;
  for (const auto& [ms, area] : c.drawings) drawings.push_back({kStart + milliseconds(ms), area});
  const auto settled = settledAt(kStart, c.composited, {kWatched}, drawings);
  EXPECT_EQ(std::chrono::duration_cast<milliseconds>(settled - kStart).count(), c.settledMs);
}

INSTANTIATE_TEST_SUITE_P(
    Drawings, RepaintQuietTable,
    ::testing::Values(
        // Nothing drawn: plain, one quiet gap from the start; composited, the compositor
        // has not repainted yet: up to the bound.
        Case{"PlainNothing", false, {}, 16}, Case{"CompositedNothing", true, {}, 700},
        Case{"CompositedOnlyElsewhere", true, {{10, kAway}}, 700},
        // Plain: a frame's gap after the last drawing, however they were spaced.
        Case{"PlainTwo", false, {{10, kIn}, {20, kIn}}, 36},
        Case{"PlainNoFadeRule", false, {{10, kIn}, {40, kIn}, {70, kIn}}, 86},
        Case{"PlainBound",
             false,
             {{10, kIn}, {25, kIn}, {40, kIn}, {55, kIn}, {70, kIn}, {85, kIn}, {99, kIn}},
             100},
        // Composited, two drawings: still the plain composited gap.
        Case{"CompositedTwo", true, {{10, kIn}, {60, kIn}}, 110},
        // Three or more: max(150, 3 x the longest step).
        Case{"FadeFloor", true, {{10, kIn}, {20, kIn}, {40, kIn}}, 190},
        Case{"FadeLongStep", true, {{10, kIn}, {70, kIn}, {150, kIn}}, 390},
        Case{"FadeBound", true, {{10, kIn}, {20, kIn}, {300, kIn}}, 700},
        // The wait before the first drawing is no step between drawings.
        Case{"FirstIsNoStep", true, {{500, kIn}, {510, kIn}, {520, kIn}}, 670},
        // Drawings elsewhere are somebody else's: not counted, and no step either.
        Case{"PlainAway", false, {{50, kAway}}, 16},
        Case{"AwayNotCounted", true, {{10, kIn}, {20, kIn}, {30, kAway}}, 70},
        Case{"StepsBetweenCountedOnly",
             true,
             {{10, kIn}, {100, kAway}, {110, kIn}, {120, kIn}},
             420},
        // Right and bottom edges are exclusive: touching is not overlapping.
        Case{"Touching", false, {{50, Box{100, 0, 110, 10}}}, 16}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

TEST(RepaintQuiet, WaitsUntilSettledThenNotAtAll) {
  RepaintQuiet quiet(kStart, true, {kWatched});
  quiet.add({kStart + milliseconds(10), kIn});
  EXPECT_EQ(quiet.waitAt(kStart + milliseconds(20)), milliseconds(40));
  EXPECT_EQ(quiet.waitAt(kStart + milliseconds(60)), RepaintClock::duration::zero());
  EXPECT_EQ(quiet.waitAt(kStart + milliseconds(900)), RepaintClock::duration::zero());
  // A new drawing starts the gap again.
  quiet.add({kStart + milliseconds(55), kIn});
  EXPECT_EQ(quiet.waitAt(kStart + milliseconds(60)), milliseconds(45));
}

TEST(RepaintQuiet, ShadowCountsOnlyUnderACompositor) {
  // 40 pixels right of the window: in its shadow, not in the window.
  const Box shadow{140, 10, 150, 20};
  const std::vector<Drawing> drawing{{kStart + milliseconds(30), shadow}};
  EXPECT_EQ(settledAt(kStart, false, watchedArea({kWatched}, false), drawing),
            kStart + milliseconds(16));
  EXPECT_EQ(settledAt(kStart, true, watchedArea({kWatched}, true), drawing),
            kStart + milliseconds(80));
  EXPECT_EQ(watchedArea({kWatched}, true), (std::vector<Box>{{-64, -64, 164, 164}}));
}

}  // namespace
}  // namespace tess::x11
