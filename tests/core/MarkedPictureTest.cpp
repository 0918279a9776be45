#include <gtest/gtest.h>

#include <random>
#include <utility>

#include "Pictures.h"
#include "core/Draw.h"
#include "core/MarkedPicture.h"

namespace tess {
namespace {

using test::kBlack;
using test::kWhite;

constexpr Pixel kPen = rgb(255, 0, 255);

bool insideAny(const std::vector<Rect>& rects, int x, int y) {
  for (const Rect& r : rects) {
    if (r.contains(x, y)) return true;
  }
  return false;
}

// Every pixel where a and b differ lies in one of the rectangles.
::testing::AssertionResult differencesCovered(const Raster& a, const Raster& b,
                                              const std::vector<Rect>& rects) {
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      if (a.at(x, y) != b.at(x, y) && !insideAny(rects, x, y)) {
        return ::testing::AssertionFailure() << "pixel " << x << "," << y << " not covered";
      }
    }
  }
  return ::testing::AssertionSuccess();
}

TEST(MarkedPicture, LoadShowsTheCaptureAndMarksEverythingDirty) {
  const Raster capture = test::coordinatePicture(64, 48);
  MarkedPicture ov;
  ov.load(capture);
  EXPECT_TRUE(ov.image() == capture);
  EXPECT_TRUE(ov.marks().empty());
  EXPECT_EQ(ov.takeDirty(), std::vector<Rect>{capture.bounds()});
  EXPECT_TRUE(ov.takeDirty().empty());
}

// Until the first mark the overlay shows the capture itself; every way of drawing gives it
// a picture of its own first, so the capture the tools read is never drawn on.
TEST(MarkedPicture, MarksNeverReachTheSharedCapture) {
  const Raster capture = test::coordinatePicture(64, 48);
  const Raster pristine = capture;
  const Raster other = test::coordinatePicture(40, 30);
  using Draw = void (*)(MarkedPicture&, const Raster&);
  const std::pair<const char*, Draw> draws[] = {
      {"line", [](MarkedPicture& o, const Raster&) { o.line(0, 3, 63, 3, kPen); }},
      {"outline", [](MarkedPicture& o, const Raster&) { o.outline(2, 2, 30, 20, kPen); }},
      {"tint", [](MarkedPicture& o, const Raster& c) { o.tint(c, 4, 4, 20, 20, kPen); }},
      {"magnifier", [](MarkedPicture& o, const Raster& c) { o.magnifier(c, 30, 30); }},
  };
  for (const auto& [name, draw] : draws) {
    SCOPED_TRACE(name);
    MarkedPicture ov;
    ov.load(other);  // an earlier capture of another size
    ov.detach();
    ov.load(capture);
    ASSERT_TRUE(ov.sharesCapture());
    ov.restore(capture);  // nothing to restore: stays shared
    EXPECT_TRUE(ov.sharesCapture());
    draw(ov, capture);
    EXPECT_FALSE(ov.sharesCapture());
    EXPECT_TRUE(capture == pristine);
    EXPECT_FALSE(ov.image() == capture);
    ov.restore(capture);
    EXPECT_TRUE(ov.image() == capture);
    EXPECT_TRUE(&ov.image() != &capture);
  }
}

TEST(MarkedPicture, RestoreCopiesOnlyTheMarks) {
  const Raster capture = test::coordinatePicture(64, 48);
  MarkedPicture ov;
  ov.load(capture);
  ov.takeDirty();
  EXPECT_EQ(ov.line(0, 10, 64, 10, kPen), (Rect{0, 10, 64, 11}));
  EXPECT_EQ(ov.outline(5, 5, 20, 30, kPen), (Rect{5, 5, 20, 30}));
  // A pixel changed behind the overlay's back, away from the marks, stays: restore does
  // not walk the whole picture.
  ov.pixels().set(40, 40, kBlack);
  ov.restore(capture);
  EXPECT_TRUE(ov.marks().empty());
  EXPECT_EQ(ov.image().at(40, 40), kBlack);
  ov.pixels().set(40, 40, capture.at(40, 40));
  EXPECT_TRUE(ov.image() == capture);
  // The restored places are dirty (for the repaint).
  const std::vector<Rect> dirty = ov.takeDirty();
  EXPECT_TRUE(insideAny(dirty, 30, 10));
  EXPECT_TRUE(insideAny(dirty, 5, 20));
  EXPECT_TRUE(insideAny(dirty, 19, 29));
  // Outlines mark their edges, not the box.
  EXPECT_FALSE(insideAny(dirty, 12, 20));
}

// The program reads each capture into the same raster: one read anew at another size while
// the overlay still shows it is repainted whole by whatever comes next.
TEST(MarkedPicture, ASharedCaptureReadAnewAtAnotherSizeIsRepaintedWhole) {
  using Next = void (*)(MarkedPicture&, const Raster&);
  const std::pair<const char*, Next> nexts[] = {
      {"restore", [](MarkedPicture& o, const Raster& c) { o.restore(c); }},
      {"restoreExcept", [](MarkedPicture& o, const Raster& c) { o.restoreExcept(c, {}); }},
      {"line", [](MarkedPicture& o, const Raster&) { o.line(0, 1, 5, 1, kPen); }},
      {"tint", [](MarkedPicture& o, const Raster& c) { o.tint(c, 1, 1, 4, 4, kPen); }},
  };
  for (const auto& [name, next] : nexts) {
    SCOPED_TRACE(name);
    Raster capture = test::coordinatePicture(30, 20);
    MarkedPicture ov;
    ov.load(capture);
    ov.takeDirty();
    capture = test::coordinatePicture(50, 40);
    next(ov, capture);
    const std::vector<Rect> dirty = ov.takeDirty();
    ASSERT_FALSE(dirty.empty());
    EXPECT_EQ(dirty.front(), capture.bounds());
    EXPECT_EQ(ov.image().width(), 50);
  }
}

TEST(MarkedPicture, RestoreOfAnotherSizeLoads) {
  MarkedPicture ov;
  const Raster first(30, 20, kWhite);
  ov.load(first);
  ov.takeDirty();
  const Raster bigger = test::coordinatePicture(50, 40);
  ov.restore(bigger);
  EXPECT_TRUE(ov.image() == bigger);
  EXPECT_EQ(ov.takeDirty(), std::vector<Rect>{bigger.bounds()});
  // The tint too.
  const Raster smaller(10, 10, kWhite);
  EXPECT_EQ(ov.tint(smaller, 2, 2, 6, 6, kBlack), (Rect{2, 2, 6, 6}));
  Raster expected = smaller;
  blendRect(expected, 2, 2, 6, 6, kBlack);
  EXPECT_TRUE(ov.image() == expected);
}

TEST(MarkedPicture, TintRestoresThenBlendsFromTheCapture) {
  std::mt19937 rng(4);
  const Raster capture = test::randomPicture(rng, 80, 60);
  MarkedPicture ov;
  ov.load(capture);
  ov.line(0, 30, 80, 30, kPen);
  ov.magnifier(capture, 40, 30);
  ov.tint(capture, 0, 0, 50, 50, kPen);
  // A second tint overlapping the first: the old box is restored around the new one.
  EXPECT_EQ(ov.tint(capture, 60, 40, 20, 10, kBlack), (Rect{20, 10, 60, 40}));
  Raster expected = capture;
  blendRect(expected, 20, 10, 60, 40, kBlack);
  EXPECT_TRUE(ov.image() == expected);
  EXPECT_EQ(ov.marks(), (std::vector<Rect>{Rect{20, 10, 60, 40}}));
  // A box under 2 by 2 only restores.
  EXPECT_TRUE(ov.tint(capture, 5, 5, 6, 30, kBlack).empty());
  EXPECT_TRUE(ov.image() == capture);
}

TEST(MarkedPicture, AnySequenceThenRestoreGivesTheCapture) {
  std::mt19937 rng(77);
  const Raster capture = test::randomPicture(rng, 90, 70);
  std::uniform_int_distribution<int> op(0, 8), px(-30, 120), py(-30, 100);
  MarkedPicture ov;
  ov.load(capture);
  Raster lastTaken = Raster(90, 70, kWhite);  // what the widget shows: not yet painted
  std::vector<Rect> dirty = ov.takeDirty();
  ASSERT_TRUE(differencesCovered(lastTaken, ov.image(), dirty));
  lastTaken = ov.image();
  for (int step = 0; step < 3000; ++step) {
    switch (op(rng)) {
      case 0:
      case 1:
        ov.line(px(rng), py(rng), px(rng), py(rng), kPen);
        break;
      case 2:
        ov.line(px(rng), 35, px(rng), 35, kPen);
        ov.line(45, py(rng), 45, py(rng), kPen);
        break;
      case 3:
        ov.outline(px(rng), py(rng), px(rng), py(rng), kPen);
        break;
      case 4:
        ov.magnifier(capture, px(rng), py(rng));
        break;
      case 5:
        ov.tint(capture, px(rng), py(rng), px(rng), py(rng), kPen);
        break;
      case 6:
        ov.restore(capture);
        ASSERT_TRUE(ov.image() == capture) << "step " << step;
        break;
      case 7: {
        // Keep some marks, including edges of an outline drawn before.
        const int x0 = px(rng), y0 = py(rng), x1 = px(rng), y1 = py(rng);
        ov.outline(x0, y0, x1, y1, kPen);
        std::vector<Rect> keep;
        for (const Rect& e : outlineEdges(x0, y0, x1, y1, capture.bounds())) keep.push_back(e);
        keep.push_back({px(rng), py(rng), px(rng), py(rng)});
        ov.restoreExcept(capture, keep);
        break;
      }
      default: {
        // The widget repaints the dirty rectangles: together they cover every change.
        dirty = ov.takeDirty();
        ASSERT_TRUE(differencesCovered(lastTaken, ov.image(), dirty)) << "step " << step;
        lastTaken = ov.image();
        break;
      }
    }
    ASSERT_LE(ov.marks().size(), 64u);
    ASSERT_TRUE(differencesCovered(capture, ov.image(), ov.marks())) << "step " << step;
  }
  ov.restore(capture);
  EXPECT_TRUE(ov.image() == capture);
}

TEST(MarkedPicture, RestoreExceptKeepsTheMarksAboutToBeRedrawn) {
  const Raster capture = test::coordinatePicture(64, 48);
  MarkedPicture ov;
  ov.load(capture);
  ov.outline(5, 5, 40, 30, kPen);
  ov.line(0, 20, 64, 20, kBlack);
  ov.takeDirty();
  const auto edges = outlineEdges(5, 5, 40, 30, capture.bounds());
  ov.restoreExcept(capture, {edges.begin(), edges.end()});
  // The line is restored whole, also where it crosses a kept edge; the rest of the
  // kept edges is left as drawn.
  EXPECT_EQ(ov.image().at(20, 20), capture.at(20, 20));
  EXPECT_EQ(ov.image().at(5, 20), capture.at(5, 20));
  EXPECT_EQ(ov.image().at(5, 6), kPen);
  EXPECT_EQ(ov.image().at(20, 5), kPen);
  // The kept edges are still marks, and the only ones; they were not repainted.
  EXPECT_EQ(ov.marks().size(), 4u);
  EXPECT_TRUE(differencesCovered(capture, ov.image(), ov.marks()));
  EXPECT_FALSE(insideAny(ov.takeDirty(), 5, 6));
  ov.outline(5, 5, 40, 30, kPen);
  EXPECT_EQ(ov.marks().size(), 4u);
  EXPECT_EQ(ov.image().at(5, 20), kPen);
  ov.restore(capture);
  EXPECT_TRUE(ov.image() == capture);
}

TEST(MarkedPicture, ManyMarksMergeAndStillRestore) {
  const Raster capture = test::coordinatePicture(200, 150);
  MarkedPicture ov;
  ov.load(capture);
  for (int k = 0; k < 500; ++k) ov.line(k % 200, k % 150, (k * 7) % 200, (k * 13) % 150, kPen);
  EXPECT_LE(ov.marks().size(), 64u);
  EXPECT_TRUE(differencesCovered(capture, ov.image(), ov.marks()));
  ov.restore(capture);
  EXPECT_TRUE(ov.image() == capture);
}

TEST(MarkedPicture, OutlineMarksCostThePerimeter) {
  const Raster capture(1000, 800, kWhite);
  MarkedPicture ov;
  ov.load(capture);
  ov.outline(100, 100, 900, 700, kPen);
  long long area = 0;
  for (const Rect& m : ov.marks()) area += static_cast<long long>(m.width()) * m.height();
  EXPECT_EQ(area, 2 * 800 + 2 * 598);
}

}  // namespace
}  // namespace tess
